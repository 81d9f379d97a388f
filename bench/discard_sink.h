#pragma once

#include "services/events.h"

// Takes every event and keeps none.
class DiscardSink final : public services::EventSink {
 public:
  void Emit(const services::Event& /*event*/) override {}
};
