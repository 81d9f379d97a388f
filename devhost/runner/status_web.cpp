/*
 * Joins the event sink to the HTTP server through a board and a feed that both are given, and
 * makes the pair only when an address is set.
 */
#include "status_web.h"

#include <utility>

#include "hosting/history_queue.h"

namespace runner {

// The members are made in the order of their declaration, so sink_ reads details.names before
// server_ takes details by move. Without history the model gets a queue limit of 0.
StatusWeb::StatusWeb(const web::HttpOptions& options, const hosting::DeviceProfiles& profiles,
                     services::EventDetails details, const std::string& version, bool history)
    : sink_(web::StatusModel([&profiles](unsigned device) { return profiles.ForDevice(device); },
                             version, history ? hosting::HistoryQueue::kMaxWaiting : 0,
                             details.names),
            board_, feed_),
      server_(std::make_unique<web::HttpServer>(options, board_, feed_, std::move(details))) {}

std::unique_ptr<StatusWeb> MakeStatusWeb(const web::HttpOptions& options,
                                         const hosting::DeviceProfiles& profiles,
                                         services::EventDetails details, const std::string& version,
                                         bool history) {
  if (options.address.empty()) {
    return nullptr;
  }
  return std::make_unique<StatusWeb>(options, profiles, std::move(details), version, history);
}

}  // namespace runner
