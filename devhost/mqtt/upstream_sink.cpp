#include "upstream_sink.h"

#include <utility>

namespace mqtt {

UpstreamSink::UpstreamSink(Publications publications, LinkOptions link)
    : publications_(std::move(publications)), link_(std::move(link)) {}

void UpstreamSink::Emit(const services::Event& event) {
  std::vector<Message> messages = publications_.Of(event);
  if (!messages.empty()) {
    link_.Put(std::move(messages));
  }
}

void UpstreamSink::DeliverReports(services::EventSink& events) {
  for (const LinkReport& report : link_.TakeReports()) {
    if (!report.error.empty()) {
      events.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt,
                                       report.broker + ": " + report.error, report.time});
      continue;
    }
    events.Emit(services::UpstreamEvent{report.broker, report.state, report.message, report.queued,
                                        report.dropped, report.unconfirmed_s, report.time});
    if (report.news && report.state != services::UpstreamState::kConnected) {
      events.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt,
                                       report.broker + ": " + report.message, report.time});
    }
  }
}

}  // namespace mqtt
