#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace history {

// One panel of the plot: series that share a unit.
struct PlotPanel {
  std::string unit;
  std::vector<std::size_t> series;  // indices into the series titles
};

// A time span to shade, Unix seconds.
struct Period {
  std::int64_t from;
  std::int64_t to;
};

// Fields over time drawn by gnuplot (run as a subprocess) into a PNG or SVG
// file, chosen by its name: panels stacked over one local time axis, each
// labelled with its unit, and shaded periods behind every panel. Points are
// kept in a temporary binary file while they come. gnuplot gets the texts as
// arguments, never in its script, and the image back on a pipe; the file is
// written here, so its name is only ever a name.
class Plot {
 public:
  // Throws InputError when the file name ends in neither .png nor .svg.
  Plot(std::string path, std::string title, std::vector<std::string> series_titles,
       std::vector<PlotPanel> panels);
  ~Plot();
  Plot(const Plot&) = delete;
  Plot& operator=(const Plot&) = delete;

  // One point of every series.
  void Add(std::int64_t unix_time, const std::vector<double>& values);

  // Draws what was added; throws std::runtime_error when gnuplot cannot be
  // run or fails, or the file cannot be written.
  void Draw(const std::vector<Period>& shaded);

 private:
  std::string Script(const std::vector<Period>& shaded) const;

  std::string path_;
  bool svg_;
  std::string title_;
  std::vector<std::string> titles_;
  std::vector<PlotPanel> panels_;
  std::string dir_;
  std::FILE* data_ = nullptr;
  std::int64_t first_ = 0;
  std::int64_t last_ = 0;
  std::size_t points_ = 0;
};

}  // namespace history
