/*
 * Turns events into JSON text, either one object returned as a string or lines gathered in a
 * buffer for the output file. Both routes meet in AddEvent, which visits the event's variant and
 * lets overload resolution on the held kind choose the fields. Kinds without an overload of their
 * own fall to the templates, which add no profile fields and read the device from the event. The
 * sink reuses its line buffer and kept check texts from event to event, while EventJson starts
 * afresh and passes null for the latter.
 */
#include "json_lines_sink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "json_text.h"

namespace services {
namespace {

// The fields after "event" and "device".
void AddRound(JsonObjectText& object, std::uint64_t round) { object.Add("round", round); }

void AddFields(JsonObjectText& object, const PublishEvent& event) {
  AddRound(object, event.round);
  object.Add("data_id", event.data_id).AddHex("record", event.record);
}

void AddFields(JsonObjectText& object, const AnalogCheckEvent& event) {
  AddRound(object, event.round);
  object.Add("seq", event.seq)
      .Add("id", event.id)
      .Add("description", event.description)
      .Add("value", event.value);
}

void AddFields(JsonObjectText& object, const ValuesEvent& event) {
  AddRound(object, event.round);
  JsonObjectText values;
  for (const NamedValue& named : event.values) {
    // The visit picks the Add overload by the type the value holds, so each value keeps its own
    // JSON type.
    std::visit([&](const auto& value) { values.Add(named.name, value); }, named.value);
  }
  // With no values the member is still written, as {}.
  object.Add("values", values);
}

void AddFields(JsonObjectText& object, const AlarmEvent& event) {
  AddRound(object, event.round);
  const rule_value& change = event.change;
  object.Add("id", change.id)
      .Add("code", change.code)
      .Add("category", change.category)
      .Add("description", change.description)
      .Add("seq", change.seq)
      .Add("state", change.state ? "raised" : "cleared")
      .Add("value", change.value);
}

void AddFields(JsonObjectText& object, const HistoryEvent& event) {
  AddRound(object, event.round);
  object.Add("row_id", event.row_id).Add("rows", event.rows).Add("waiting", event.waiting);
}

// An error belongs to no round.
void AddFields(JsonObjectText& object, const ErrorEvent& event) {
  object.Add("kind", ErrorKindName(event.kind)).Add("message", event.message);
}

// The host's link to its broker belongs to no device.
void AddFields(JsonObjectText& object, const UpstreamEvent& event) {
  object.Add("broker", event.broker).Add("state", UpstreamStateName(event.state));
  if (!event.message.empty()) {
    object.Add("message", event.message);
  }
  object.Add("queued", event.queued).Add("dropped", event.dropped);
  if (event.unconfirmed_s) {
    // The cast selects the float overload, which keeps a decimal point: 3 seconds are written as
    // 3.0.
    object.Add("unconfirmed_s", static_cast<float>(*event.unconfirmed_s));
  }
}

// Null when no lookup was given; callers must also expect null from the lookup itself.
const profile::DeviceProfile* ProfileFor(const profile::ProfileOf& profile_of, unsigned device) {
  return profile_of ? profile_of(device) : nullptr;
}

// What the device's profile tells of the event's fields, after them.
template <typename Kind>
void AddProfileFields(JsonObjectText& /*object*/, const Kind& /*event*/,
                      const profile::ProfileOf& /*profile_of*/) {}

void AddProfileFields(JsonObjectText& object, const AlarmEvent& event,
                      const profile::ProfileOf& profile_of) {
  const profile::DeviceProfile* profile = ProfileFor(profile_of, event.device);
  const std::string& id = event.change.id;
  // Both members are written even without a profile; the label is then an empty string.
  object.Add("kind", profile::PointKindName(profile, id))
      .Add("label", profile != nullptr ? profile->PointLabel(id) : "");
}

// Each value's unit, "" where the profile gives none.
void AddProfileFields(JsonObjectText& object, const ValuesEvent& event,
                      const profile::ProfileOf& profile_of) {
  const profile::DeviceProfile* profile = ProfileFor(profile_of, event.device);
  JsonObjectText units;
  // Walks the same list as the values do, so "units" has the same keys in the same order.
  for (const NamedValue& named : event.values) {
    const profile::ValueInfo* info = profile != nullptr ? profile->Value(named.name) : nullptr;
    units.Add(named.name, info != nullptr ? info->unit : "");
  }
  object.Add("units", units);
}

// The device an event belongs to, when it belongs to one.
template <typename Kind>
std::optional<unsigned> DeviceOf(const Kind& event) {
  return event.device;
}
// Having no device makes AddEvent leave out both "device" and "name".
std::optional<unsigned> DeviceOf(const UpstreamEvent& /*event*/) { return std::nullopt; }

// A state belongs to no round.
void AddFields(JsonObjectText& object, const StateEvent& event) { AddStateFields(object, event); }

}  // namespace

void AddStateFields(JsonObjectText& object, const StateEvent& event) {
  object.Add("state", StateName(event.state));
  if (event.since) {
    object.Add("since", *event.since);
  }
  if (event.last_round) {
    object.Add("last_round", *event.last_round);
  }
  // The count is written in this state alone, even when it is zero.
  if (event.state == State::kNoReply) {
    object.Add("cycles_abandoned", event.cycles_abandoned);
  }
  if (event.next_try_s) {
    object.Add("next_try_s", static_cast<float>(*event.next_try_s));
  }
  if (event.port_back) {
    object.Add("port_back", *event.port_back);
  }
}

namespace {

// The fields after "event" and "device", a check's from what was kept of its texts.
template <typename Kind>
void AddFields(JsonObjectText& object, const Kind& event, CheckMembers* /*check_members*/) {
  // Drops the extra argument and forwards to the overload for the kind; checks take the
  // non-template overload below instead.
  AddFields(object, event);
}
void AddFields(JsonObjectText& object, const BoolCheckEvent& event, CheckMembers* check_members) {
  AddRound(object, event.round);
  // Round and value are added outside the kept texts, on either branch.
  if (check_members != nullptr) {
    object.AddMembers(check_members->Of(event));
  } else {
    AddCheckTexts(object, event);
  }
  object.Add("value", event.value);
}

// The "event" member of the event's kind, written once.
std::string_view EventMember(const Event& event) {
  static const auto members = [] {
    std::array<std::string, std::variant_size_v<Event>> all;
    for (std::size_t kind = 0; kind < all.size(); ++kind) {
      // Members() is a view into the temporary object, so it must be copied into the string within
      // this statement.
      all[kind] = JsonObjectText().Add("event", EventKindNameAt(kind)).Members();
    }
    return all;
  }();
  // The table is filled by variant index, so EventKindNameAt has to number the kinds in the
  // variant's order.
  return members[event.index()];
}

// The event's members into the object, braces aside; check_members may be null.
void AddEvent(JsonObjectText& object, const Event& event, const EventDetails& details,
              CheckMembers* check_members) {
  object.AddMembers(EventMember(event));
  std::visit(
      [&object, &details, check_members](const auto& kind) {
        object.Add("time", kind.time);
        const std::optional<unsigned> device = DeviceOf(kind);
        if (device) {
          object.Add("device", *device);
        }
        AddFields(object, kind, check_members);
        AddProfileFields(object, kind, details.profile_of);
        // Without a device the search result is set to end(), so one comparison covers both no
        // device and no given name.
        if (const auto name = device ? details.names.find(*device) : details.names.end();
            name != details.names.end()) {
          object.Add("name", name->second);
        }
      },
      event);
}

}  // namespace

std::string EventJson(const Event& event, const EventDetails& details) {
  JsonObjectText object;
  AddEvent(object, event, details, nullptr);
  return object.Text();
}

void JsonLinesSink::Emit(const Event& event) {
  // Needed before each event, since Line() leaves the closing brace and newline of the last one in
  // the buffer.
  line_.Clear();
  AddEvent(line_, event, details_, &check_members_);
  lines_ += line_.Line();
  ++line_count_;
  // Checked after a whole line is appended, so a batch may pass the limit by part of a line but
  // never splits one.
  if (lines_.size() >= serial::QueuedWriter::kGatherBytes) {
    Flush();
  }
}

void JsonLinesSink::Flush() {
  // Makes repeated flushes harmless: with nothing gathered, the output is not called. Text and
  // count are reset together, as Write is given both.
  if (line_count_ > 0) {
    out_.Write(lines_, line_count_);
    lines_.clear();
    line_count_ = 0;
  }
}

}  // namespace services
