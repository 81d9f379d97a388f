/*
 * Translates the MQTT options into what is published and how the broker is reached, then builds
 * one sink from both.
 */
#include "upstream.h"

#include <unistd.h>

#include <string>
#include <utility>

#include "mqtt/discovery.h"

namespace runner {

std::unique_ptr<mqtt::UpstreamSink> MakeUpstream(const MqttOptions& options,
                                                 const hosting::DeviceProfiles& profiles,
                                                 std::map<unsigned, std::string> names) {
  if (options.brokers.empty()) {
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
  link.brokers = options.brokers;
  link.ca_file = options.ca_file;
  link.user = options.user;
  link.password = options.password;
  // The process id keeps two processes on one host with the same prefix from sharing a client id,
  // for which a broker would drop the earlier connection.
  link.client_id = "devhost-" + std::to_string(getpid()) + "-" + options.prefix;
  link.status_qos = options.states_qos;
  if (options.discovery) {
    link.birth_topic = mqtt::kHomeAssistantStatusTopic;
  }
  const auto profile_of = [&profiles](unsigned device) { return profiles.ForDevice(device); };
  // The link takes its status topic and retained messages from made, so both are read before made
  // is moved into the sink.
  mqtt::Publications made(publications, profile_of);
  link.status_topic = made.StatusTopic();
  link.retained = made.Retained();
  // 0 leaves the link's own packet bound in place.
  if (options.max_packet != 0) {
    link.bounds.packet = options.max_packet;
  }
  return std::make_unique<mqtt::UpstreamSink>(std::move(made), std::move(link));
}

}  // namespace runner
