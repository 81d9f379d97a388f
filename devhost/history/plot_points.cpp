/*
 * Reduces a stream of points to at most four per sliver and writes them as raw doubles. Add
 * gathers the current sliver in memory, a new sliver number writes out the one before it, and
 * Close writes the final one, which the destructor does not do.
 */
#include "plot_points.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace history {

PlotPoints::PlotPoints(const std::string& path) : file_(std::fopen(path.c_str(), "wb")) {
  if (file_ == nullptr) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
  }
}

PlotPoints::~PlotPoints() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

// The source gives up its file, so just one of the two objects closes it.
PlotPoints::PlotPoints(PlotPoints&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)),
      sliver_(other.sliver_),
      count_(other.count_),
      first_(other.first_),
      least_(other.least_),
      greatest_(other.greatest_),
      last_(other.last_) {}

void PlotPoints::Add(std::int64_t sliver, double time, double value) {
  const Point point{time, value, count_++};
  if (sliver != sliver_) {
    WriteSliver();
    sliver_ = sliver;
    first_ = least_ = greatest_ = point;
  }
  if (value < least_.value) {
    least_ = point;
  }
  if (value > greatest_.value) {
    greatest_ = point;
  }
  last_ = point;
}

void PlotPoints::WriteSliver() {
  // Before the first Add, and after Close, sliver_ is -1 and no points are held.
  if (sliver_ < 0) {
    return;
  }
  Point kept[] = {first_, least_, greatest_, last_};
  std::sort(std::begin(kept), std::end(kept),
            [](const Point& a, const Point& b) { return a.order < b.order; });
  // One point can fill several roles: with just 2 then 7, the sorted orders are 0, 0, 1, 1 and two
  // points are written.
  for (std::size_t i = 0; i < 4; ++i) {
    if (i == 0 || kept[i].order != kept[i - 1].order) {
      Write(kept[i]);
    }
  }
}

void PlotPoints::Write(const Point& point) {
  const double pair[2] = {point.time, point.value};
  std::fwrite(pair, sizeof pair[0], 2, file_);
}

void PlotPoints::Close() {
  WriteSliver();
  sliver_ = -1;
  std::fclose(file_);
  file_ = nullptr;
}

}  // namespace history
