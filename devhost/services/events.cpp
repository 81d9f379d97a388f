/*
 * Gives events, states and error kinds their text names. An event's name comes from its index in
 * the Event variant, so kKindNames has to follow the order of the alternatives; the set and the
 * list of names are both derived from that one table.
 */
#include "events.h"

#include <iterator>
#include <utility>

namespace services {
namespace {

// In the order of Event's alternatives.
constexpr const char* kKindNames[] = {"publish", "check", "check", "values",  "alarm",
                                      "history", "error", "state", "upstream"};
// Catches an alternative added without a name, but not two names in the wrong order.
static_assert(std::size(kKindNames) == std::variant_size_v<Event>);

template <std::size_t... Kind>
std::set<std::string> NamesOf(std::index_sequence<Kind...> /*kinds*/) {
  // Makes a default event of each alternative to ask its name. The set merges the two checks, so
  // nine alternatives give eight names.
  return {EventKindName(Event(std::in_place_index<Kind>))...};
}

}  // namespace

const char* EventKindName(const Event& event) { return EventKindNameAt(event.index()); }

// The index is not checked: it must be below the number of alternatives.
const char* EventKindNameAt(std::size_t index) { return kKindNames[index]; }

std::set<std::string> EventKindNames() {
  return NamesOf(std::make_index_sequence<std::variant_size_v<Event>>());
}

std::string EventKindList() {
  std::string list;
  for (std::size_t kind = 0; kind < std::size(kKindNames); ++kind) {
    // Both checks go by one name.
    if (kind == 0 || std::string(kKindNames[kind]) != kKindNames[kind - 1]) {
      list += (list.empty() ? "" : ", ") + std::string(kKindNames[kind]);
    }
  }
  return list;
}

const char* StateName(State state) {
  switch (state) {
    case State::kNoData:
      return "no data yet";
    case State::kCurrent:
      return "current";
    case State::kStale:
      return "stale";
    case State::kNoReply:
      return "no reply";
    case State::kPortLost:
      return "port lost";
    // The last case leaves the switch for the final return, so every path returns a text. Without
    // a default, a compiler can warn of a state left out.
    case State::kStopped:
      break;
  }
  return "stopped";
}

const char* ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kTimeout:
      return "timeout";
    case ErrorKind::kCrc:
      return "crc";
    case ErrorKind::kException:
      return "exception";
    case ErrorKind::kFrame:
      return "frame";
    case ErrorKind::kPort:
      return "port";
    case ErrorKind::kPlugin:
      return "plugin";
    case ErrorKind::kHistory:
      return "history";
    case ErrorKind::kMqtt:
      return "mqtt";
    case ErrorKind::kConfig:
      break;
  }
  return "config";
}

const char* UpstreamStateName(UpstreamState state) {
  switch (state) {
    case UpstreamState::kConnected:
      return "connected";
    case UpstreamState::kStalled:
      return "stalled";
    case UpstreamState::kDown:
      return "down";
    case UpstreamState::kRefused:
      break;
  }
  return "refused";
}

}  // namespace services
