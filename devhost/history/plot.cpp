#include "plot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "reader.h"
#include "time_text.h"

namespace history {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A gnuplot string in single quotes, where a quote is written twice.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    quoted += c == '\'' ? "''" : std::string(1, c);
  }
  return quoted + "'";
}

// gnuplot reads times as UTC; shifting them by the local offset makes its
// axis show local time.
double AxisTime(std::int64_t unix_time) {
  return static_cast<double>(unix_time + UtcOffset(unix_time));
}

std::string TimeFormat(std::int64_t span) {
  if (span > 2 * 86400) return "%m-%d\\n%H:%M";
  if (span > 600) return "%H:%M";
  return "%H:%M:%S";
}

void RunGnuplot(const std::string& script) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("cannot start gnuplot: " + std::string(std::strerror(errno)));
  }
  if (pid == 0) {
    execlp("gnuplot", "gnuplot", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error("cannot run gnuplot (install the gnuplot-nox package)");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("gnuplot failed drawing the plot");
  }
}

}  // namespace

Plot::Plot(std::string path, std::string title, std::vector<std::string> series_titles,
           std::vector<PlotPanel> panels)
    : path_(std::move(path)),
      svg_(EndsWith(path_, ".svg")),
      title_(std::move(title)),
      titles_(std::move(series_titles)),
      panels_(std::move(panels)) {
  if (!svg_ && !EndsWith(path_, ".png")) {
    throw InputError("--plot wants a file name ending in .png or .svg, not '" + path_ + "'");
  }
  const char* tmp = std::getenv("TMPDIR");
  dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/igntc-history-XXXXXX";
  if (mkdtemp(dir_.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory: " +
                             std::string(std::strerror(errno)));
  }
  data_ = std::fopen((dir_ + "/points").c_str(), "wb");
  if (data_ == nullptr) {
    throw std::runtime_error("cannot write " + dir_ + "/points");
  }
}

Plot::~Plot() {
  if (data_ != nullptr) {
    std::fclose(data_);
  }
  for (const char* name : {"/points", "/plot.gp"}) {
    std::remove((dir_ + name).c_str());
  }
  rmdir(dir_.c_str());
}

void Plot::Add(std::int64_t unix_time, const std::vector<double>& values) {
  if (points_++ == 0) {
    first_ = unix_time;
  }
  last_ = unix_time;
  const double time = AxisTime(unix_time);
  std::fwrite(&time, sizeof time, 1, data_);
  std::fwrite(values.data(), sizeof(double), values.size(), data_);
}

std::string Plot::Script(const std::vector<Period>& shaded) const {
  const std::size_t height = 60 + 260 * panels_.size();
  std::string script;
  script += svg_ ? "set terminal svg size 1200," + std::to_string(height) +
                       " dynamic noenhanced font 'DejaVu Sans,11'\n"
                 : "set terminal pngcairo size 1200," + std::to_string(height) +
                       " noenhanced font 'DejaVu Sans,10'\n";
  script += "set output " + Quoted(path_) + "\n";
  script +=
      "set xdata time\nset timefmt '%s'\nset format x " + Quoted(TimeFormat(last_ - first_)) + "\n";
  const double from = AxisTime(first_);
  const double to = AxisTime(last_ > first_ ? last_ : first_ + 1);
  script += "set xrange [" + std::to_string(from) + ":" + std::to_string(to) + "]\n";
  script +=
      "set grid\nset key outside right top Left reverse width 2\nset lmargin 10\n"
      "set rmargin 42\n";
  for (std::size_t i = 0; i < shaded.size(); ++i) {
    script += "set object " + std::to_string(i + 1) + " rect from " +
              std::to_string(AxisTime(shaded[i].from)) + ", graph 0 to " +
              std::to_string(AxisTime(shaded[i].to)) +
              ", graph 1 behind fillcolor rgb '#f6c3c3' fillstyle solid 1.0 noborder\n";
  }
  script += "set multiplot layout " + std::to_string(panels_.size()) + ",1 title " +
            Quoted(title_) + "\n";
  std::string format = "%float64";
  for (std::size_t i = 0; i < titles_.size(); ++i) {
    format += "%float64";
  }
  const std::string data = Quoted(dir_ + "/points") + " binary format=" + Quoted(format);
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    const PlotPanel& panel = panels_[p];
    script += "set ylabel " + Quoted(panel.unit.empty() ? "value" : panel.unit) + "\n";
    script += p + 1 == panels_.size()
                  ? "set xlabel " + Quoted("local time, " + LocalTimeText(first_).substr(0, 10))
                  : std::string("unset xlabel");
    script += "\nplot ";
    for (std::size_t s = 0; s < panel.series.size(); ++s) {
      const std::size_t column = panel.series[s] + 2;
      script += (s > 0 ? ", " : "") + data + " using 1:" + std::to_string(column) +
                " with lines linewidth 1.5 title " + Quoted(titles_[panel.series[s]]);
    }
    if (p == 0 && !shaded.empty()) {
      script += ", NaN with boxes fillstyle solid 1.0 fillcolor rgb '#f6c3c3' title 'alarm raised'";
    }
    script += "\n";
  }
  return script + "unset multiplot\n";
}

void Plot::Draw(const std::vector<Period>& shaded) {
  std::fclose(data_);
  data_ = nullptr;
  const std::string script_path = dir_ + "/plot.gp";
  std::ofstream(script_path) << Script(shaded);
  RunGnuplot(script_path);
}

}  // namespace history
