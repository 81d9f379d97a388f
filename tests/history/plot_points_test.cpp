#include "history/plot_points.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace {

using Points = std::vector<std::pair<double, double>>;  // time, value

// Each point as (sliver, time, value), then what the file holds.
Points Kept(const std::vector<std::pair<std::int64_t, std::pair<double, double>>>& added) {
  const std::string path = TempPath("points");
  history::PlotPoints points(path);
  for (const auto& [sliver, point] : added) {
    points.Add(sliver, point.first, point.second);
  }
  points.Close();
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<double> numbers(bytes.size() / sizeof(double));
  if (!numbers.empty()) {
    std::memcpy(numbers.data(), bytes.data(), numbers.size() * sizeof(double));
  }
  Points kept;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    kept.emplace_back(numbers[i], numbers[i + 1]);
  }
  std::remove(path.c_str());
  return kept;
}

TEST(PlotPoints, EachSliverKeepsItsFirstLeastGreatestAndLastInOrder) {
  // Sliver 0: the least comes after the greatest; sliver 1: four points, all
  // kept; sliver 3: one; sliver 4: the first is the least and the last the
  // greatest; sliver 5: one value throughout.
  EXPECT_EQ(Kept({{0, {1, 5}},
                  {0, {2, 9}},
                  {0, {3, 7}},
                  {0, {4, 1}},
                  {0, {5, 4}},
                  {0, {6, 6}},
                  {1, {7, 3}},
                  {1, {8, 2}},
                  {1, {9, 8}},
                  {1, {10, 3}},
                  {3, {11, 0}},
                  {4, {12, -1}},
                  {4, {13, 0}},
                  {4, {14, 2}},
                  {5, {15, 4}},
                  {5, {16, 4}},
                  {5, {17, 4}}}),
            (Points{{1, 5},
                    {2, 9},
                    {4, 1},
                    {6, 6},
                    {7, 3},
                    {8, 2},
                    {9, 8},
                    {10, 3},
                    {11, 0},
                    {12, -1},
                    {14, 2},
                    {15, 4},
                    {17, 4}}));
  EXPECT_EQ(Kept({}), Points{});
}

}  // namespace
