#include "upstream.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace runner {

std::unique_ptr<mqtt::UpstreamSink> MakeUpstream(const MqttOptions& options,
                                                 const hosting::DeviceProfiles& profiles,
                                                 std::map<unsigned, std::string> names) {
  if (options.url.empty()) {
    return nullptr;
  }
  mqtt::PublicationOptions publications;
  publications.prefix = options.prefix;
  publications.states_qos = options.states_qos;
  publications.values_qos = options.values_qos;
  publications.records = options.records;
  publications.discovery = options.discovery;
  publications.names = std::move(names);

  mqtt::LinkOptions link;
  link.url = options.url;
  link.address = mqtt::ParseBrokerUrl(options.url);
  link.ca_file = options.ca_file;
  link.user = options.user;
  link.password = options.password;
  link.client_id = "devhost-" + std::to_string(getpid()) + "-" + options.prefix;
  link.status_qos = options.states_qos;
  const auto profile_of = [&profiles](unsigned device) { return profiles.ForDevice(device); };
  mqtt::Publications made(publications, profile_of);
  link.status_topic = made.StatusTopic();
  link.retained = made.Retained();
  if (options.max_packet != 0) {
    link.bounds.packet = options.max_packet;
  }
  return std::make_unique<mqtt::UpstreamSink>(std::move(made), std::move(link));
}

}  // namespace runner
