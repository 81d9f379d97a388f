#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plot_points.h"
#include "time_text.h"

namespace history {

// One panel of the plot: series that share a unit, or one state.
struct PlotPanel {
  std::string unit;
  std::vector<std::size_t> series;  // indices into the series
  // A state's words by its stored number, as the panel's tics; empty for
  // measurements.
  std::map<std::int64_t, std::string> states;
};

struct PlotSeries {
  std::string title;
  bool steps = false;  // a state: held from one record to the next
};

// A time an alarm was raised, since 1970-01-01 UTC.
struct Period {
  std::chrono::milliseconds from;
  std::chrono::milliseconds to;
  std::size_t alarm;  // index into the alarm names
};

// Fields over time drawn by gnuplot (run as a subprocess) into a PNG or SVG
// file, chosen by its name: panels stacked over one local time axis, each
// labelled with its unit, the legends right of the panels, and each alarm's
// periods shaded in a colour of its own behind every panel. Points are
// kept in a temporary binary file for each series while they come, thinned
// to what the image can show (PlotPoints). gnuplot gets the texts as
// arguments, never in its script, and the image back on a pipe; the file is
// written here, so its name is only ever a name.
class Plot {
 public:
  // Throws InputError when the file name ends in neither .png nor .svg.
  // The points will lie from `from` to `to`.
  Plot(std::string path, std::string title, std::vector<PlotSeries> series,
       std::vector<PlotPanel> panels, std::chrono::milliseconds from, std::chrono::milliseconds to);
  ~Plot();
  Plot(const Plot&) = delete;
  Plot& operator=(const Plot&) = delete;

  // One point of every series.
  void Add(std::chrono::milliseconds unix_time, const std::vector<double>& values);

  // Draws what was added with the alarms' periods; throws std::runtime_error
  // when gnuplot cannot be run or fails (one line, and gnuplot's own last
  // line after "gnuplot said: "), or the file cannot be written.
  void Draw(const std::vector<std::string>& alarms, const std::vector<Period>& shaded);

 private:
  std::string Script(std::size_t alarms, const std::vector<Period>& shaded) const;

  std::string path_;
  bool svg_;
  std::string title_;
  std::vector<PlotSeries> series_;
  std::vector<PlotPanel> panels_;
  std::string dir_;
  std::vector<PlotPoints> points_;  // of each series
  std::chrono::milliseconds from_;
  std::chrono::milliseconds to_;
  LocalTimes times_;
  std::chrono::milliseconds first_{0};
  std::chrono::milliseconds last_{0};
  std::size_t points_added_ = 0;
};

}  // namespace history
