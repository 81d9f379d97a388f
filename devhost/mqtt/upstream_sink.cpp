/*
 * Turns the host's events into MQTT messages for the link, and the link's reports back into
 * events. Emit carries the outward path; DeliverReports carries the way back and keeps broker_ at
 * the broker of the latest report. Stop runs both a last time.
 */
#include "upstream_sink.h"

#include <string>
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
    broker_ = report.broker;
    // A report with an error becomes one error event and no upstream event. Any other gives an
    // upstream event, plus an error event when it is news of a state other than connected.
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

void UpstreamSink::Stop(services::EventSink& events) {
  // The "stopped" messages must be queued before the link stops, and the last reports are taken
  // after it, so that broker_ is current in the error below.
  link_.Put(publications_.Stopped(services::WallClock::now()));
  const std::size_t undelivered = link_.Stop();
  DeliverReports(events);
  if (undelivered > 0) {
    events.Emit(services::ErrorEvent{std::nullopt, services::ErrorKind::kMqtt,
                                     broker_ + ": stopped with " + std::to_string(undelivered) +
                                         (undelivered == 1 ? " message" : " messages") +
                                         " not delivered to the broker"});
  }
}

}  // namespace mqtt
