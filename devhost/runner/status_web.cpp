#include "status_web.h"

namespace runner {
namespace {

profile::ProfileOf ProfileOf(const hosting::DeviceProfiles& profiles) {
  return [&profiles](unsigned device) { return profiles.ForDevice(device); };
}

}  // namespace

StatusWeb::StatusWeb(const web::HttpOptions& options, const hosting::DeviceProfiles& profiles,
                     const std::string& version, bool history)
    : sink_(web::StatusModel(ProfileOf(profiles), version, history), board_, feed_),
      server_(std::make_unique<web::HttpServer>(options, board_, feed_, ProfileOf(profiles))) {}

std::unique_ptr<StatusWeb> MakeStatusWeb(const web::HttpOptions& options,
                                         const hosting::DeviceProfiles& profiles,
                                         const std::string& version, bool history) {
  if (options.address.empty()) {
    return nullptr;
  }
  return std::make_unique<StatusWeb>(options, profiles, version, history);
}

}  // namespace runner
