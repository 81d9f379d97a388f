#pragma once

#include <string>
#include <string_view>

#include "broker_link.h"
#include "publications.h"
#include "services/events.h"

namespace mqtt {

// Publishes the host's events to an MQTT broker of a list.
class UpstreamSink : public services::EventSink {
 public:
  UpstreamSink(Publications publications, LinkOptions link);

  void Emit(const services::Event& event) override;
  // Every kind: the first round's checks name a device's points, and the
  // rest are published or passed over as they come.
  bool Takes(std::string_view /*kind*/) const override { return true; }

  // Readable while the link has news for DeliverReports.
  int ReportFd() const { return link_.ReportFd(); }
  // An upstream event for each report of the link, naming the broker in use,
  // and an error event of kind "mqtt" for each time it went down, stalled or was refused, and for
  // each message it dropped for good.
  void DeliverReports(services::EventSink& events);

  // A clean stop: every device's state becomes "stopped", the link stops, and
  // its last reports go to events with an error of kind "mqtt" when messages
  // were not delivered.
  void Stop(services::EventSink& events);

 private:
  Publications publications_;
  BrokerLink link_;
  std::string broker_;  // the broker of the latest report: the one in use or last tried
};

}  // namespace mqtt
