#pragma once

#include <string_view>

#include "event_feed.h"
#include "snapshot_board.h"
#include "status_model.h"

namespace web {

// The events as the web server shows them: folded into the status model and
// handed to the live streams on the loop's thread. A fresh snapshot goes on
// the board at the end of each round and at each change of the host's own
// state, not at each of the round's checks. The server only reads the board
// and the feed.
class WebSink : public services::EventSink {
 public:
  // board and feed belong to the caller and outlive the sink.
  WebSink(StatusModel model, SnapshotBoard& board, EventFeed& feed);

  void Emit(const services::Event& event) override;
  // Every kind: the live streams show each event as the JSON lines have it.
  bool Takes(std::string_view /*kind*/) const override { return true; }

 private:
  StatusModel model_;
  SnapshotBoard& board_;
  EventFeed& feed_;
};

}  // namespace web
