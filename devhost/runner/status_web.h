#pragma once

#include <memory>
#include <string>

#include "hosting/device_profiles.h"
#include "services/json_lines_sink.h"
#include "web/event_feed.h"
#include "web/http_options.h"
#include "web/http_server.h"
#include "web/snapshot_board.h"
#include "web/web_sink.h"

namespace runner {

// The status server with --http: the sink that folds every event for it and
// the server that shows what the sink publishes. The server goes first, so
// no thread of it reads the board or the feed after they are gone.
class StatusWeb {
 public:
  // profiles belongs to the caller and outlives this; details give the
  // streamed events what --events writes of them. Throws std::runtime_error
  // when the server cannot listen.
  StatusWeb(const web::HttpOptions& options, const hosting::DeviceProfiles& profiles,
            services::EventDetails details, const std::string& version, bool history);

  services::EventSink& Sink() { return sink_; }
  const std::string& Url() const { return server_->Url(); }

 private:
  web::SnapshotBoard board_;
  web::EventFeed feed_;
  web::WebSink sink_;
  std::unique_ptr<web::HttpServer> server_;
};

// The status server the options ask for; null without --http.
std::unique_ptr<StatusWeb> MakeStatusWeb(const web::HttpOptions& options,
                                         const hosting::DeviceProfiles& profiles,
                                         services::EventDetails details, const std::string& version,
                                         bool history);

}  // namespace runner
