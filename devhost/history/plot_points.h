#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace history {

// The points of one series in a binary file for gnuplot (time and value,
// two float64 each), thinned where more of them fall into one sliver of the
// time axis than the plot can tell apart: of each sliver's points the first,
// the least, the greatest and the last are kept, in the order they came, so
// the line still covers every value it passes through there. A plot makes
// its slivers half a pixel wide or less.
class PlotPoints {
 public:
  // Throws std::runtime_error when the file cannot be written.
  explicit PlotPoints(const std::string& path);
  ~PlotPoints();
  PlotPoints(const PlotPoints&) = delete;
  PlotPoints& operator=(const PlotPoints&) = delete;
  PlotPoints(PlotPoints&& other) noexcept;
  PlotPoints& operator=(PlotPoints&&) = delete;

  // Points come in time order; sliver numbers never go down.
  void Add(std::int64_t sliver, double time, double value);
  // Writes what is held and closes the file.
  void Close();

 private:
  struct Point {
    double time = 0.0;
    double value = 0.0;
    std::uint64_t order = 0;
  };

  // Writes the points kept of the sliver.
  void WriteSliver();
  void Write(const Point& point);

  std::FILE* file_;
  std::int64_t sliver_ = -1;
  std::uint64_t count_ = 0;  // points added
  Point first_;
  Point least_;
  Point greatest_;
  Point last_;
};

}  // namespace history
