/*
 * Runs one command over a history database: list its devices, write records, write alarm changes
 * or draw a plot. RunCommand turns the time options into a range and passes it to the function for
 * that output. Apart from the listing, these pick one device, load the plug-in and its profile as
 * a DeviceKind, and go through the records with the reader. Alarm changes are found by Replay,
 * which runs the plug-in over the stored records again; the plot takes its values in that same
 * pass. Options that cannot be met are refused with InputError.
 */
#include "commands.h"

#include <json/value.h>
#include <unistd.h>

#include <fcntl.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>

#include "alarm_replay.h"
#include "cli/json_reader.h"
#include "hosting/plugin_library.h"
#include "plot.h"
#include "profile/installed_paths.h"
#include "profile/profile_reader.h"
#include "profile/record_columns.h"
#include "profile/record_decoder.h"
#include "table_writer.h"
#include "time_text.h"

namespace history {
namespace {

Json::Value ReadJsonFile(const std::string& path, const std::string& what) {
  try {
    return cli::ReadJsonFile(path);
  } catch (const cli::JsonError& error) {
    throw InputError(what + " " + error.what());
  }
}

std::string RangeText(const TimeRange& range) {
  // LLONG_MIN and LLONG_MAX stand for an end the user left open, so they are put in words and not
  // formatted as times.
  const std::string since =
      range.since == LLONG_MIN ? "the first record" : LocalTimeText(range.since);
  const std::string until = range.until == LLONG_MAX ? "the last" : LocalTimeText(range.until);
  return "between " + since + " and " + until;
}

std::string DeviceList(const std::vector<DeviceSpan>& spans) {
  std::string list;
  for (const DeviceSpan& span : spans) {
    list += (list.empty() ? "" : ", ") + std::to_string(span.device_id);
  }
  return list;
}

// The device the command reads: the one asked for, else the only one.
DeviceSpan PickDevice(const HistoryOptions& options, HistoryReader& reader,
                      const TimeRange& range) {
  const std::vector<DeviceSpan> spans = reader.Devices(range);
  if (!options.device) {
    if (spans.empty()) {
      throw InputError("no records " + RangeText(range) + " in " + options.database);
    }
    if (spans.size() > 1) {
      throw InputError(options.database + " holds devices " + DeviceList(spans) +
                       " in that range: pick one with --device");
    }
    return spans.front();
  }
  for (const DeviceSpan& span : spans) {
    if (span.device_id == *options.device) {
      return span;
    }
  }
  // The device is not in this range, so all times are searched to tell a wrong device number from
  // a range without records of it.
  const std::vector<DeviceSpan> all = reader.Devices({LLONG_MIN, LLONG_MAX});
  const bool known = std::any_of(all.begin(), all.end(), [&](const DeviceSpan& span) {
    return span.device_id == *options.device;
  });
  throw InputError(
      known ? "device " + std::to_string(*options.device) + " has no records " + RangeText(range)
            : "no device " + std::to_string(*options.device) + " in " + options.database +
                  " (it holds " + (all.empty() ? std::string("none") : DeviceList(all)) + ")");
}

// The plug-in, the device type it makes and that type's profile beside it.
struct DeviceKind {
  // Members are initialized in the order they are declared below, and that order matters: the
  // plug-in needs path, the profile needs the plug-in, and columns needs the profile. The device
  // made here is asked for its type and destroyed at once.
  explicit DeviceKind(const std::string& plugin_path)
      : path(plugin_path.empty() ? profile::DefaultPluginPath() : plugin_path),
        plugin(path),
        profile(profile::LoadProfile(
            profile::ProfilePathBeside(path, plugin.CreateDevice()->DeviceType()))),
        columns(profile::RecordColumns(profile)) {}

  std::string path;
  hosting::PluginLibrary plugin;
  profile::DeviceProfile profile;
  std::vector<profile::RecordColumn> columns;
};

// The pointers returned lead into kind.columns, so kind must outlive them. Names keep their order,
// and a repeated name gives a repeated column.
std::vector<const profile::RecordColumn*> PickColumns(const DeviceKind& kind,
                                                      const std::vector<std::string>& names) {
  std::vector<const profile::RecordColumn*> picked;
  for (const std::string& name : names) {
    const profile::RecordColumn* column = profile::FindColumn(kind.columns, name);
    if (column == nullptr) {
      throw InputError("no field " + name + " in the " + kind.profile.device_type +
                       " record (the CSV header names them all)");
    }
    picked.push_back(column);
  }
  return picked;
}

// Whether a stored record is one the command reads: in the range, and of the
// profile's data id and size.
bool Wanted(const StoredRecord& stored, const DeviceKind& kind, const TimeRange& range) {
  // range.until is not tested here, since the callers hand it to ForEach as the end. The size has
  // to match before a RecordDecoder reads the record by the profile's fields.
  return UnixSeconds(stored.unix_time) >= range.since && stored.data_id == kind.profile.data_id &&
         stored.record.size() == kind.profile.record_size;
}

// A record value as a cell: a time stamp as text, a number as stored or scaled.
void WriteValue(TableWriter& writer, const profile::RecordDecoder& decoder,
                const profile::RecordColumn& column) {
  const profile::RecordField& field = *column.field;
  if (field.type == profile::FieldType::kTimeStamp) {
    char text[profile::RecordDecoder::kMostTimeText];
    const char* const end = decoder.WriteTimeText(field, text);
    writer.Text(std::string_view(text, static_cast<std::size_t>(end - text)));
  } else if (field.scale == 1.0) {
    writer.Whole(decoder.Stored(field, column.index));
  } else {
    writer.Number(decoder.Value(field, column.index));
  }
}

// The panel of that unit, added at the end when there is none or when the
// series wants one of its own.
PlotPanel& PanelFor(std::vector<PlotPanel>& panels, const std::string& unit, bool own) {
  // The first panel with the unit is taken, even one that was added with `own`. The reference
  // returned lasts until panels grows again.
  const auto panel = std::find_if(panels.begin(), panels.end(),
                                  [&](const PlotPanel& p) { return p.unit == unit; });
  if (own || panel == panels.end()) {
    panels.push_back({unit, {}, {}});
    return panels.back();
  }
  return *panel;
}

// Takes what is written and keeps none of it, without a system call.
class DiscardingBuffer : public std::streambuf {
 public:
  DiscardingBuffer() { setp(space_, space_ + sizeof space_); }

 protected:
  // Starts the space over, which drops its content. not_eof makes the result a success even when c
  // is eof, so the stream does not go bad and stop taking output.
  int_type overflow(int_type c) override {
    setp(space_, space_ + sizeof space_);
    return traits_type::not_eof(c);
  }
  // Reports all bytes as taken, since a smaller count would put the stream in a failed state.
  std::streamsize xsputn(const char* /*bytes*/, std::streamsize count) override { return count; }

 private:
  char space_[64];
};

// The plug-in writes a line to standard output every round, flushed; while
// it runs here that goes nowhere, so that standard output holds only our
// own. std::cout drops it before it becomes a write; anything else written
// to the descriptor goes to /dev/null.
class PluginOutputMuted {
 public:
  PluginOutputMuted() {
    // What was written before goes out while standard output is still the real one; left in a
    // buffer, it could end up in /dev/null.
    std::cout.flush();
    std::fflush(stdout);
    saved_buffer_ = std::cout.rdbuf(&discard_);
    saved_ = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      close(null);
    }
  }
  ~PluginOutputMuted() {
    std::cout.rdbuf(saved_buffer_);
    // Flushed while the descriptor still leads to /dev/null, so that text the plug-in left in the
    // C buffer is dropped; after the dup2 below it would appear in our own output.
    std::fflush(stdout);
    if (saved_ >= 0) {
      dup2(saved_, STDOUT_FILENO);
      close(saved_);
    }
  }
  PluginOutputMuted(const PluginOutputMuted&) = delete;
  PluginOutputMuted& operator=(const PluginOutputMuted&) = delete;

 private:
  DiscardingBuffer discard_;
  std::streambuf* saved_buffer_ = nullptr;
  int saved_ = -1;
};

// The transitions of the device's records up to range.until, found from its
// first record on, so that an alarm raised before the range is known. Each
// record read is also handed to `also`, when given.
std::vector<Transition> Replay(const HistoryOptions& options, HistoryReader& reader,
                               const DeviceKind& kind, unsigned device, const TimeRange& range,
                               const std::function<void(const StoredRecord&)>& also = nullptr) {
  const Json::Value settings = options.settings.empty()
                                   ? Json::Value(Json::objectValue)
                                   : ReadJsonFile(options.settings, "settings file");
  services::AnalogPoints limits;
  if (!options.limits.empty()) {
    try {
      limits = services::ReadAnalogPoints(ReadJsonFile(options.limits, "limits file"));
    } catch (const std::invalid_argument& error) {
      throw InputError("limits file " + options.limits + ": " + error.what());
    }
  }
  // Declared before replay and so destroyed after it: what the plug-in writes while its device is
  // made and destroyed is muted too. An exception also restores standard output on its way out.
  const PluginOutputMuted muted;
  AlarmReplay replay(kind.plugin, kind.profile, device, settings, std::move(limits));
  std::vector<Transition> all;
  reader.ForEach(device, range.until, [&](const StoredRecord& stored) {
    if (also) {
      // Called before the data id is looked at, and for records before range.since too, so `also`
      // has to sort out for itself which ones it wants.
      also(stored);
    }
    // Another data id is skipped here, while a record of another size is left to the device to
    // refuse.
    if (stored.data_id != kind.profile.data_id) {
      return;
    }
    for (Transition& made : replay.Feed(stored.seq, stored.unix_time, stored.record)) {
      all.push_back(std::move(made));
    }
  });
  return all;
}

// --fields names what --csv, --json or --plot write; alone it is refused,
// a field the record does not have first.
void CheckFieldsUnused(const HistoryOptions& options) {
  if (options.fields.empty()) {
    return;
  }
  // Called for its throw alone. The temporary DeviceKind ends with this statement, and the
  // returned pointers into it are not kept.
  PickColumns(DeviceKind(options.plugin), options.fields);
  throw InputError("--fields picks what --csv, --json or --plot writes: give one of them");
}

void ListDevices(const HistoryOptions& options, HistoryReader& reader, const TimeRange& range,
                 std::ostream& out) {
  CheckFieldsUnused(options);
  std::vector<DeviceSpan> spans = reader.Devices(range);
  if (options.device) {
    // Just the throw is wanted: a device without records in the range gets the exact reason, which
    // the general message below would not give.
    PickDevice(options, reader, range);
    spans.erase(std::remove_if(spans.begin(), spans.end(),
                               [&](const DeviceSpan& s) { return s.device_id != *options.device; }),
                spans.end());
  }
  if (spans.empty()) {
    throw InputError("no records " + RangeText(range) + " in " + options.database);
  }
  const auto writer =
      MakeWriter(Format::kText, out,
                 {{"device", ""}, {"data id", ""}, {"records", ""}, {"first", ""}, {"last", ""}});
  for (const DeviceSpan& span : spans) {
    writer->Row({static_cast<std::int64_t>(span.device_id), std::int64_t{span.data_id}, span.rows,
                 LocalTimeText(span.first_time), LocalTimeText(span.last_time)});
  }
  writer->Finish();
}

Format FormatOf(const HistoryOptions& options) {
  return options.csv ? Format::kCsv : options.json ? Format::kJsonLines : Format::kText;
}

void WriteRecords(const HistoryOptions& options, HistoryReader& reader, const TimeRange& range,
                  std::ostream& out) {
  // The device is picked before the plug-in is loaded, so a wrong device or range is reported even
  // when the plug-in cannot be loaded.
  const DeviceSpan span = PickDevice(options, reader, range);
  const DeviceKind kind(options.plugin);
  std::vector<const profile::RecordColumn*> columns;
  if (options.fields.empty()) {
    for (const profile::RecordColumn& column : kind.columns) {
      columns.push_back(&column);
    }
  } else {
    columns = PickColumns(kind, options.fields);
  }
  // The five fixed heads and the picked columns must stand in the order in which the cells are
  // written below, as a row is written cell by cell without naming its columns.
  std::vector<ColumnHead> heads = {
      {"device_id", ""}, {"seq", ""}, {"unix_time", "s"}, {"unix_ms", "ms"}, {"local_time", ""}};
  for (const profile::RecordColumn* column : columns) {
    heads.push_back({column->name, column->field->unit});
  }
  const auto writer = MakeWriter(FormatOf(options), out, heads);
  LocalTimes times;
  reader.ForEach(span.device_id, range.until, [&](const StoredRecord& stored) {
    if (!Wanted(stored, kind, range)) {
      return;
    }
    const profile::RecordDecoder decoder(kind.profile, stored.record);
    writer->Whole(span.device_id);
    writer->Whole(stored.seq);
    writer->Whole(UnixSeconds(stored.unix_time));
    writer->Whole(stored.unix_time.count());
    char time[LocalTimes::kMostText];
    const char* const end = times.Write(time, stored.unix_time);
    writer->Text(std::string_view(time, static_cast<std::size_t>(end - time)));
    for (const profile::RecordColumn* column : columns) {
      WriteValue(*writer, decoder, *column);
    }
    writer->EndRow();
  });
  writer->Finish();
}

void WriteAlarms(const HistoryOptions& options, HistoryReader& reader, const TimeRange& range,
                 std::ostream& out) {
  const DeviceSpan span = PickDevice(options, reader, range);
  const DeviceKind kind(options.plugin);
  // The writer is made after the replay, because std::cout drops what it is given while the
  // plug-in is muted, and `out` may be std::cout.
  const std::vector<Transition> transitions = Replay(options, reader, kind, span.device_id, range);
  const auto writer = MakeWriter(FormatOf(options), out,
                                 {{"local_time", ""},
                                  {"unix_time", "s"},
                                  {"unix_ms", "ms"},
                                  {"seq", ""},
                                  {"change", ""},
                                  {"kind", ""},
                                  {"id", ""},
                                  {"label", ""},
                                  {"description", ""}});
  for (const Transition& t : transitions) {
    // Earlier records were replayed to learn the state at the start of the range; their changes
    // are not part of what was asked for.
    if (UnixSeconds(t.unix_time) < range.since) {
      continue;
    }
    writer->Row({LocalTimeText(t.unix_time), UnixSeconds(t.unix_time),
                 static_cast<std::int64_t>(t.unix_time.count()), t.seq,
                 std::string(t.raised ? "raised" : "cleared"),
                 std::string(t.status ? "status" : "alarm"), t.id, t.label, t.description});
  }
  writer->Finish();
}

// The alarms that were raised (status points left out), by name in the order
// they first were, and their periods cut to the plotted span.
struct AlarmShading {
  std::vector<std::string> names;
  // The third value of a period is the index of its alarm in names.
  std::vector<Period> periods;
};

// Pairs a raise with the next clear of the same point and cuts the result to the span. With a span
// of 20 to 60, raised at 10 and cleared at 40 gives 20 to 40; raised at 50 and not cleared gives
// 50 to 60; raised at 5 and cleared at 10 gives 20 to 10, which is dropped.
AlarmShading AlarmPeriods(const std::vector<Transition>& transitions,
                          std::chrono::milliseconds from, std::chrono::milliseconds to) {
  AlarmShading shading;
  std::map<std::string, std::size_t> alarm_of;  // by point id
  std::map<std::string, std::chrono::milliseconds> raised_at;
  const auto add = [&](const std::string& id, std::chrono::milliseconds start,
                       std::chrono::milliseconds end) {
    start = std::max(start, from);
    end = std::min(end, to);
    // Equal ends are kept, so an alarm raised by the last record still gets a period.
    if (start <= end) {
      shading.periods.push_back({start, end, alarm_of.at(id)});
    }
  };
  for (const Transition& t : transitions) {
    if (t.status) {
      continue;
    }
    if (t.raised) {
      // names.size() is the index the new name will get. emplace changes nothing for a point seen
      // before, so that point keeps its first index and is not listed twice.
      if (alarm_of.emplace(t.id, shading.names.size()).second) {
        shading.names.push_back(t.label.empty() ? t.id : t.label);
      }
      raised_at[t.id] = t.unix_time;
    } else if (const auto raised = raised_at.find(t.id); raised != raised_at.end()) {
      // Reached with a known raise; a clear without one has no start to draw from and is passed
      // over.
      add(t.id, raised->second, t.unix_time);
      raised_at.erase(raised);
    }
  }
  // What is left was not cleared by the last record, so it is drawn to the end of the span.
  for (const auto& [id, at] : raised_at) {
    add(id, at, to);
  }
  return shading;
}

// The panel of a state: its words as the tics.
void AddStatePanel(std::vector<PlotPanel>& panels, const profile::SummaryItem& item,
                   std::size_t series) {
  panels.push_back({item.label, {series}, item.states});
}

// The profile's states that field is, or null.
const profile::SummaryItem* StateOf(const DeviceKind& kind, const profile::RecordColumn& column) {
  for (const profile::SummaryItem& item : kind.profile.summary) {
    if (!item.states.empty() && item.field == column.name) {
      return &item;
    }
  }
  return nullptr;
}

// The device's named values grouped by unit, then each number the summary
// shows (battery) in a panel of its own, then its states.
std::vector<const profile::RecordColumn*> DefaultPlotColumns(const DeviceKind& kind,
                                                             std::vector<PlotPanel>& panels) {
  std::vector<const profile::RecordColumn*> columns;
  const auto add = [&](const std::string& field, bool own_panel) {
    const profile::RecordColumn* column = profile::FindColumn(kind.columns, field);
    PanelFor(panels, column->field->unit, own_panel).series.push_back(columns.size());
    columns.push_back(column);
  };
  // The values go first: placed after the summary's own panels, a value could land in one of those
  // when the units are equal.
  for (const profile::ValueInfo& value : kind.profile.values) {
    add(value.field, false);
  }
  for (const profile::SummaryItem& item : kind.profile.summary) {
    if (item.states.empty()) {
      add(item.field, true);
    }
  }
  // States take a second pass, so that their panels come after all the numbers, whatever order the
  // profile lists them in.
  for (const profile::SummaryItem& item : kind.profile.summary) {
    if (!item.states.empty()) {
      AddStatePanel(panels, item, columns.size());
      columns.push_back(profile::FindColumn(kind.columns, item.field));
    }
  }
  return columns;
}

// columns, series and values share one index, and the panels name their series by it, so a change
// to the order of one must be made in all.
void DrawPlot(const HistoryOptions& options, HistoryReader& reader, const TimeRange& range) {
  const DeviceSpan span = PickDevice(options, reader, range);
  const DeviceKind kind(options.plugin);
  std::vector<PlotPanel> panels;
  std::vector<const profile::RecordColumn*> columns;
  if (options.fields.empty()) {
    columns = DefaultPlotColumns(kind, panels);
  } else {
    columns = PickColumns(kind, options.fields);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i]->field->type == profile::FieldType::kTimeStamp) {
        throw InputError("field " + columns[i]->name + " is a time, not a number to plot");
      }
      // A state keeps its words as tics when it is picked by name; other picked fields share a
      // panel by unit, and none of them asks for its own.
      if (const profile::SummaryItem* state = StateOf(kind, *columns[i])) {
        AddStatePanel(panels, *state, i);
      } else {
        PanelFor(panels, columns[i]->field->unit, false).series.push_back(i);
      }
    }
  }
  std::vector<PlotSeries> series;
  for (const profile::RecordColumn* column : columns) {
    // A label "Battery" on a field bat gives "Battery (bat)"; without a label, or with one equal
    // to the name, the name stands alone.
    series.push_back({column->label.empty() || column->label == column->name
                          ? column->name
                          : column->label + " (" + column->name + ")",
                      StateOf(kind, *column) != nullptr});
  }
  // The span given to the plot is the one the reader found, so an open --since or --until does not
  // reach it as LLONG_MIN or LLONG_MAX.
  Plot plot(options.plot,
            kind.profile.device_type + " device " + std::to_string(span.device_id) + ", " +
                LocalTimeText(UnixSeconds(span.first_time)) + " to " +
                LocalTimeText(UnixSeconds(span.last_time)),
            series, panels, span.first_time, span.last_time);
  std::vector<double> values(columns.size());
  const auto add = [&](const StoredRecord& stored) {
    if (!Wanted(stored, kind, range)) {
      return;
    }
    const profile::RecordDecoder decoder(kind.profile, stored.record);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      values[i] = decoder.Value(*columns[i]->field, columns[i]->index);
    }
    plot.Add(stored.unix_time, values);
  };
  // One pass does both jobs: the replay needs the records from the first one on, and `add` takes
  // its values from the same records, dropping those before the range through Wanted.
  const std::vector<Transition> transitions =
      Replay(options, reader, kind, span.device_id, range, add);
  const AlarmShading shading = AlarmPeriods(transitions, span.first_time, span.last_time);
  plot.Draw(shading.names, shading.periods);
}

}  // namespace

void RunCommand(const HistoryOptions& options, HistoryReader& reader, std::ostream& out) {
  // Read once, so that both options are taken relative to the same moment.
  const std::int64_t now = std::time(nullptr);
  TimeRange range{LLONG_MIN, LLONG_MAX};
  if (!options.since.empty()) {
    // --since is read before --until, because a bare time in --until may need its date.
    range.since = ParseTime(options.since, now, now);
  }
  // --until 15:30 is on the date --since names, else today.
  if (!options.until.empty()) {
    range.until = ParseTime(options.until, now, NamesADate(options.since) ? range.since : now);
  }
  if (range.since > range.until) {
    throw InputError("--since " + options.since + " comes after --until " + options.until);
  }
  switch (options.output) {
    case Output::kDevices:
      return ListDevices(options, reader, range, out);
    case Output::kRows:
      return WriteRecords(options, reader, range, out);
    case Output::kAlarms:
      return WriteAlarms(options, reader, range, out);
    case Output::kPlot:
      return DrawPlot(options, reader, range);
  }
}

}  // namespace history
