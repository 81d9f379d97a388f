#include "plot.h"

#include <fcntl.h>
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

// The texts as one gnuplot argument, each ended by a line break (one inside
// a text becomes a space); the script splits them into an array.
std::string Lines(const std::vector<std::string>& texts) {
  std::string lines;
  for (const std::string& text : texts) {
    for (const char c : text) {
      lines += c == '\n' ? ' ' : c;
    }
    lines += '\n';
  }
  return lines;
}

// Gnuplot commands that fill array `name` from the lines of argument `arg`.
std::string SplitInto(const std::string& name, std::size_t count, const std::string& arg) {
  return "array " + name + "[" + std::to_string(count) + "]\nrest = " + arg +
         "\ndo for [i=1:" + std::to_string(count) + "] { cut = strstrt(rest, \"\\n\"); " + name +
         "[i] = rest[1:cut-1]; rest = rest[cut+1:] }\n";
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

// Runs gnuplot on the script in dir, from dir, with the arguments as ARG1,
// ARG2, ...; returns what it writes to standard output, the image.
std::string RunGnuplot(const std::string& dir, const std::vector<std::string>& args) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    throw std::runtime_error("cannot start gnuplot: " + std::string(std::strerror(errno)));
  }
  std::vector<const char*> argv{"gnuplot", "-c", "plot.gp"};
  for (const std::string& arg : args) {
    argv.push_back(arg.c_str());
  }
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("cannot start gnuplot: " + std::string(std::strerror(errno)));
  }
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || dup2(out[1], STDOUT_FILENO) < 0) {
      _exit(126);
    }
    execvp("gnuplot", const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(out[1]);
  std::string image;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      image.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
    throw std::runtime_error("cannot run gnuplot (install the gnuplot-nox package)");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || image.empty()) {
    throw std::runtime_error("gnuplot failed drawing the plot");
  }
  return image;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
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

// Every text of the plot (titles, units, labels) comes as an argument, so
// none of it is read as a command: ARG1 the title, ARG2 the x label, ARG3 the
// panels' units and ARG4 the series' titles, one a line. The image goes to
// standard output.
std::string Plot::Script(const std::vector<Period>& shaded) const {
  const std::size_t height = 60 + 260 * panels_.size();
  std::string script;
  script += svg_ ? "set terminal svg size 1200," + std::to_string(height) +
                       " dynamic noenhanced font 'DejaVu Sans,11'\n"
                 : "set terminal pngcairo size 1200," + std::to_string(height) +
                       " noenhanced font 'DejaVu Sans,10'\n";
  script += SplitInto("units", panels_.size(), "ARG3");
  script += SplitInto("titles", titles_.size(), "ARG4");
  script += "set xdata time\nset timefmt '%s'\nset format x '" + TimeFormat(last_ - first_) + "'\n";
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
  script += "set multiplot layout " + std::to_string(panels_.size()) + ",1 title ARG1\n";
  std::string format = "%float64";
  for (std::size_t i = 0; i < titles_.size(); ++i) {
    format += "%float64";
  }
  const std::string data = "'points' binary format='" + format + "'";
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    const PlotPanel& panel = panels_[p];
    script += "set ylabel units[" + std::to_string(p + 1) + "]\n";
    script += p + 1 == panels_.size() ? "set xlabel ARG2" : "unset xlabel";
    script += "\nplot ";
    for (std::size_t s = 0; s < panel.series.size(); ++s) {
      const std::size_t column = panel.series[s] + 2;
      script += (s > 0 ? ", " : "") + data + " using 1:" + std::to_string(column) +
                " with lines linewidth 1.5 title titles[" + std::to_string(panel.series[s] + 1) +
                "]";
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
  std::ofstream(dir_ + "/plot.gp") << Script(shaded);
  std::vector<std::string> units;
  for (const PlotPanel& panel : panels_) {
    units.push_back(panel.unit.empty() ? "value" : panel.unit);
  }
  WriteFile(path_, RunGnuplot(dir_, {title_, "local time, " + LocalTimeText(first_).substr(0, 10),
                                     Lines(units), Lines(titles_)}));
}

}  // namespace history
