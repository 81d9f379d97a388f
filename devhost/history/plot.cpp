#include "plot.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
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
  if (count == 0) {
    return "";
  }
  return "array " + name + "[" + std::to_string(count) + "]\nrest = " + arg +
         "\ndo for [i=1:" + std::to_string(count) + "] { cut = strstrt(rest, \"\\n\"); " + name +
         "[i] = rest[1:cut-1]; rest = rest[cut+1:] }\n";
}

// gnuplot reads times as UTC seconds; shifting them by the local offset
// makes its axis show local time.
double AxisTime(std::chrono::milliseconds unix_time, std::int64_t utc_offset) {
  return static_cast<double>(unix_time.count()) / 1000.0 + static_cast<double>(utc_offset);
}

double AxisTime(std::chrono::milliseconds unix_time) {
  return AxisTime(unix_time, UtcOffset(UnixSeconds(unix_time)));
}

// Slivers of the time axis a plot's points are thinned in: at least two
// for each pixel of the image's width.
constexpr std::int64_t kSlivers = 2400;

std::string PointsFile(std::size_t series) { return "points" + std::to_string(series + 1); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}

// For a double-quoted gnuplot string: a span of days puts the date above the
// time.
std::string TimeFormat(std::chrono::milliseconds span) {
  if (span > std::chrono::hours(48)) return "%m-%d\\n%H:%M";
  if (span > std::chrono::minutes(10)) return "%H:%M";
  return "%H:%M:%S";
}

// Line colours that stand apart on white (no yellow), and the alarms' own,
// drawn light over the white; alarms beyond them share grey.
constexpr const char* kLineColours[] = {"#0072b2", "#d55e00", "#009e73", "#cc79a7",
                                        "#000000", "#56b4e9", "#e69f00", "#8c564b"};
constexpr const char* kAlarmColours[] = {"#e41a1c", "#377eb8", "#4daf4a",
                                         "#984ea3", "#ff7f00", "#a65628"};
constexpr std::size_t kNamedAlarms = sizeof kAlarmColours / sizeof kAlarmColours[0];
constexpr char kOtherAlarms[] = "#808080";

std::string AlarmFill(std::size_t alarm) {
  return std::string("fillcolor rgb '") +
         (alarm < kNamedAlarms ? kAlarmColours[alarm] : kOtherAlarms) +
         "' fillstyle transparent solid 0.3 noborder";
}

// Pixels of a panel: measurements get room for their curves, states less.
std::size_t PanelHeight(const PlotPanel& panel) { return panel.states.empty() ? 260 : 130; }

// The last line gnuplot wrote that says something: its error, after the
// echoed command and the caret under it.
std::string LastWords(const std::string& text) {
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);) {
    if (line.find_first_not_of(" \t^") != std::string::npos) {
      last = line;
    }
  }
  return last;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Runs gnuplot on the script in dir, from dir, with the arguments as ARG1,
// ARG2, ...; returns what it writes to standard output, the image. What it
// writes to standard error goes to dir/messages: its warnings are not ours to
// show, its last line tells why it failed.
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
    const int messages = chdir(dir.c_str()) == 0
                             ? open("messages", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                             : -1;
    if (messages < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(messages, STDERR_FILENO) < 0) {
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
    const std::string said = LastWords(ReadFile(dir + "/messages"));
    throw std::runtime_error("gnuplot failed drawing the plot" +
                             (said.empty() ? std::string() : "\ngnuplot said: " + said));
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

Plot::Plot(std::string path, std::string title, std::vector<PlotSeries> series,
           std::vector<PlotPanel> panels, std::chrono::milliseconds from,
           std::chrono::milliseconds to)
    : path_(std::move(path)),
      svg_(EndsWith(path_, ".svg")),
      title_(std::move(title)),
      series_(std::move(series)),
      panels_(std::move(panels)),
      from_(from),
      to_(std::max(to, from)) {
  if (!svg_ && !EndsWith(path_, ".png")) {
    throw InputError("--plot wants a file name ending in .png or .svg, not '" + path_ + "'");
  }
  const char* tmp = std::getenv("TMPDIR");
  dir_ = std::string(tmp != nullptr ? tmp : "/tmp") + "/igntc-history-XXXXXX";
  if (mkdtemp(dir_.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary directory: " +
                             std::string(std::strerror(errno)));
  }
  for (std::size_t i = 0; i < series_.size(); ++i) {
    points_.emplace_back(dir_ + "/" + PointsFile(i));
  }
}

Plot::~Plot() {
  points_.clear();
  for (std::size_t i = 0; i < series_.size(); ++i) {
    std::remove((dir_ + "/" + PointsFile(i)).c_str());
  }
  for (const char* name : {"/plot.gp", "/messages"}) {
    std::remove((dir_ + name).c_str());
  }
  rmdir(dir_.c_str());
}

void Plot::Add(std::chrono::milliseconds unix_time, const std::vector<double>& values) {
  if (points_added_++ == 0) {
    first_ = unix_time;
  }
  last_ = unix_time;
  const double time = AxisTime(unix_time, times_.UtcOffset(UnixSeconds(unix_time)));
  const std::int64_t sliver = std::clamp<std::int64_t>(
      (unix_time - from_).count() * kSlivers / ((to_ - from_).count() + 1), 0, kSlivers - 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    points_[i].Add(sliver, time, values[i]);
  }
}

// Every text of the plot (titles, units, labels) comes as an argument, so
// none of it is read as a command: ARG1 the title, ARG2 the x label, ARG3 the
// panels' units, ARG4 the series' titles, ARG5 the alarms' names and ARG6 the
// states' words, one a line. The image goes to standard output.
std::string Plot::Script(std::size_t alarms, const std::vector<Period>& shaded) const {
  std::size_t height = 60;
  std::size_t words = 0;
  for (const PlotPanel& panel : panels_) {
    height += PanelHeight(panel);
    words += panel.states.size();
  }
  std::string script;
  script += svg_ ? "set terminal svg size 1200," + std::to_string(height) +
                       " dynamic noenhanced font 'DejaVu Sans,11'\n"
                 : "set terminal pngcairo size 1200," + std::to_string(height) +
                       " noenhanced font 'DejaVu Sans,10'\n";
  script += SplitInto("units", panels_.size(), "ARG3");
  script += SplitInto("titles", series_.size(), "ARG4");
  script += SplitInto("alarms", std::min(alarms, kNamedAlarms), "ARG5");
  script += SplitInto("words", words, "ARG6");
  const std::size_t colours = sizeof kLineColours / sizeof kLineColours[0];
  for (std::size_t i = 0; i < colours; ++i) {
    script += "set linetype " + std::to_string(i + 1) + " linecolor rgb '" + kLineColours[i] +
              "' linewidth 1.5\n";
  }
  script += "set linetype cycle " + std::to_string(colours) + "\n";
  script +=
      "set xdata time\nset timefmt '%s'\nset format x \"" + TimeFormat(last_ - first_) + "\"\n";
  const std::chrono::milliseconds end = last_ > first_ ? last_ : first_ + std::chrono::seconds(1);
  script += "set xrange [" + Number(AxisTime(first_)) + ":" + Number(AxisTime(end)) + "]\n";
  script +=
      "set grid\nset key outside right top Left reverse width 2\nset lmargin 15\n"
      "set rmargin 44\n";
  // A period shorter than a pixel or two is widened to that, so that it shows.
  const std::chrono::milliseconds least = (end - first_) / 600;
  for (std::size_t i = 0; i < shaded.size(); ++i) {
    const std::chrono::milliseconds to = std::max(shaded[i].to, shaded[i].from + least);
    script += "set object " + std::to_string(i + 1) + " rect from " +
              Number(AxisTime(shaded[i].from)) + ", graph 0 to " + Number(AxisTime(to)) +
              ", graph 1 behind " + AlarmFill(shaded[i].alarm) + "\n";
  }
  script += "set multiplot title ARG1\n";
  std::size_t top = height - 40;
  std::size_t word = 0;
  for (std::size_t p = 0; p < panels_.size(); ++p) {
    const PlotPanel& panel = panels_[p];
    const std::size_t bottom = top - PanelHeight(panel);
    const double screen = static_cast<double>(height);
    script += "set origin 0," + Number(static_cast<double>(bottom) / screen) + "\nset size 1," +
              Number(static_cast<double>(top - bottom) / screen) + "\n";
    top = bottom;
    script += "set ylabel units[" + std::to_string(p + 1) + "]\n";
    if (panel.states.empty()) {
      script += "set ytics autofreq\nset offsets 0, 0, 0, 0\n";
    } else {
      std::string tics;
      for (const auto& state : panel.states) {
        tics += (tics.empty() ? "" : ", ") + std::string("words[") + std::to_string(++word) + "] " +
                std::to_string(state.first);
      }
      script += "set ytics (" + tics + ")\nset offsets 0, 0, 0.5, 0.5\n";
    }
    script += p + 1 == panels_.size() ? "set xlabel ARG2" : "unset xlabel";
    script += "\nplot ";
    for (std::size_t s = 0; s < panel.series.size(); ++s) {
      script += std::string(s > 0 ? ", '" : "'") + PointsFile(panel.series[s]) +
                "' binary format='%float64%float64' using 1:2" +
                (series_[panel.series[s]].steps ? " with steps" : " with lines") + " linetype " +
                std::to_string(panel.series[s] % colours + 1) + " title titles[" +
                std::to_string(panel.series[s] + 1) + "]";
    }
    if (p == 0) {
      for (std::size_t a = 0; a < std::min(alarms, kNamedAlarms); ++a) {
        script +=
            ", NaN with boxes " + AlarmFill(a) + " title alarms[" + std::to_string(a + 1) + "]";
      }
      if (alarms > kNamedAlarms) {
        script += ", NaN with boxes " + AlarmFill(kNamedAlarms) + " title 'other alarms'";
      }
    }
    script += "\n";
  }
  return script + "unset multiplot\n";
}

void Plot::Draw(const std::vector<std::string>& alarms, const std::vector<Period>& shaded) {
  for (PlotPoints& points : points_) {
    points.Close();
  }
  std::ofstream(dir_ + "/plot.gp") << Script(alarms.size(), shaded);
  std::vector<std::string> units;
  std::vector<std::string> titles;
  std::vector<std::string> words;
  for (const PlotPanel& panel : panels_) {
    units.push_back(panel.unit.empty() ? "value" : panel.unit);
    for (const auto& [number, text] : panel.states) {
      words.push_back(text);
    }
  }
  for (const PlotSeries& series : series_) {
    titles.push_back(series.title);
  }
  const std::vector<std::string> named(
      alarms.begin(),
      alarms.begin() + static_cast<std::ptrdiff_t>(std::min(alarms.size(), kNamedAlarms)));
  WriteFile(path_, RunGnuplot(dir_, {title_, "local time, " + LocalTimeText(first_).substr(0, 10),
                                     Lines(units), Lines(titles), Lines(named), Lines(words)}));
}

}  // namespace history
