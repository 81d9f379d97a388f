/*
 * Folds each event into the status model before publishing, so a snapshot already contains the
 * event that caused it.
 */
#include "web_sink.h"

#include <utility>
#include <variant>

namespace web {
namespace {

// A round's records, checks and alarm changes come before its values event.
bool WithinRound(const services::Event& event) {
  return std::holds_alternative<services::PublishEvent>(event) ||
         std::holds_alternative<services::BoolCheckEvent>(event) ||
         std::holds_alternative<services::AnalogCheckEvent>(event) ||
         std::holds_alternative<services::AlarmEvent>(event);
}

}  // namespace

WebSink::WebSink(StatusModel model, SnapshotBoard& board, EventFeed& feed)
    : model_(std::move(model)), board_(board), feed_(feed) {
  // The board holds a snapshot before the first event, so a reader never waits for a round to end.
  board_.Publish(model_.Make());
}

void WebSink::Emit(const services::Event& event) {
  model_.Fold(event);
  if (!WithinRound(event)) {
    board_.Publish(model_.Make());
  }
  if (feed_.Listened()) {
    feed_.Put(event);
  }
}

}  // namespace web
