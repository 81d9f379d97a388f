/*
 * Stands in for the host by turning each call into a HostCall, logging it through Record and
 * returning a fixed or scripted answer. Record appends first and then runs on_call, so a hook that
 * throws leaves the call in the log while the caller gets no answer. Calls and Ops build copies
 * from that log, which is never cleared here.
 */
#include "recording_services.h"

#include <utility>

// Matches the name exactly, so a misspelt one gives an empty list, not an error.
std::vector<HostCall> RecordingServices::Calls(const std::string& op) const {
  std::vector<HostCall> matching;
  for (const HostCall& call : calls) {
    if (call.op == op) {
      matching.push_back(call);
    }
  }
  return matching;
}

std::vector<std::string> RecordingServices::Ops() const {
  std::vector<std::string> ops;
  ops.reserve(calls.size());
  for (const HostCall& call : calls) {
    ops.push_back(call.op);
  }
  return ops;
}

void RecordingServices::Record(HostCall call) {
  calls.push_back(std::move(call));
  // The hook gets the stored element because call has been moved from. That reference lasts only
  // until the log grows, so a hook that causes another host call must not use it afterwards.
  if (on_call) {
    on_call(calls.back());
  }
}

bool RecordingServices::CheckThresholdBool(SMDVDevice& /*device*/, int kind, const std::string& id,
                                           const std::string& code, const std::string& category,
                                           const std::string& description, bool condition,
                                           unsigned short seq) {
  HostCall call{"CheckThresholdBool"};
  call.kind = kind;
  call.id = id;
  call.code = code;
  call.category = category;
  call.description = description;
  // The condition becomes 1.0 or 0.0 so that boolean and analog checks share the value field.
  call.value = condition ? 1.0 : 0.0;
  call.seq = seq;
  Record(std::move(call));
  return false;
}

bool RecordingServices::CheckThreshold(SMDVDevice& /*device*/, const std::string& id,
                                       const std::string& description, const float& value,
                                       int seq) {
  HostCall call{"CheckThreshold"};
  call.id = id;
  call.description = description;
  // Widening keeps the float's rounding: 0.1f is logged as about 0.100000001, which does not equal
  // the double 0.1.
  call.value = static_cast<double>(value);
  call.seq = seq;
  Record(std::move(call));
  return false;
}

bool RecordingServices::CheckAOReport(SMDVDevice& /*device*/, const std::string& id, float value) {
  HostCall call{"CheckAOReport"};
  call.id = id;
  call.value = static_cast<double>(value);
  Record(std::move(call));
  // An answer is taken only after Record returns, so a throwing hook uses none up. With {true,
  // false} queued, the first call gets true, the second false, and later ones false from the empty
  // queue.
  if (ao_report_results.empty()) {
    return false;
  }
  const bool result = ao_report_results.front();
  ao_report_results.pop_front();
  return result;
}

bool RecordingServices::DoBatchCheckThreshold(SMDVDevice& /*device*/,
                                              std::vector<rule_value>& values) {
  HostCall call{"DoBatchCheckThreshold"};
  // Only the number of values is kept; the vector itself goes back to the device unchanged.
  call.rule_values = values.size();
  Record(std::move(call));
  return batch_result;
}

int RecordingServices::SendSP(SMDVDevice& /*device*/, int data_id, const unsigned char* bytes,
                              unsigned length, bool urgent) {
  HostCall call{"SendSP"};
  call.data_id = data_id;
  // The bytes are copied, so the log stays right if the caller reuses its buffer.
  call.bytes.assign(bytes, bytes + length);
  call.urgent = urgent;
  Record(std::move(call));
  return 0;
}

void RecordingServices::SaveDeviceHistory(SMDVDevice& /*device*/, const unsigned char* bytes,
                                          unsigned length) {
  HostCall call{"SaveDeviceHistory"};
  call.bytes.assign(bytes, bytes + length);
  Record(std::move(call));
}

int RecordingServices::RefreshStatus(SMDSPDevice& /*device*/) {
  Record(HostCall{"RefreshStatus"});
  // The fixed answer is 1 here, unlike the 0 of ReadRegisters and Process.
  return 1;
}

void RecordingServices::Reset(SMDSPDevice& /*device*/) { Record(HostCall{"Reset"}); }

// Logs the request only: no registers are delivered, so a test has to supply the reply itself.
int RecordingServices::ReadRegisters(SPModbus& /*device*/, int start, int count) {
  HostCall call{"ReadRegisters"};
  call.start = start;
  call.count = count;
  Record(std::move(call));
  return 0;
}

int RecordingServices::Process(SPModbus& /*device*/, unsigned char* bytes, unsigned length) {
  HostCall call{"Process"};
  call.bytes.assign(bytes, bytes + length);
  Record(std::move(call));
  return 0;
}

int RecordingServices::SendData(SMDSPDevice& /*device*/, const unsigned char* bytes,
                                unsigned length) {
  HostCall call{"SendData"};
  call.bytes.assign(bytes, bytes + length);
  Record(std::move(call));
  // Answers with the full length, as if every byte had been sent.
  return static_cast<int>(length);
}

bool RecordingServices::IsProcessing(const SMDSPDevice& /*device*/) {
  Record(HostCall{"IsProcessing"});
  return false;
}

bool RecordingServices::IsStalled(const SMDSPDevice& /*device*/) {
  Record(HostCall{"IsStalled"});
  return false;
}

int RecordingServices::OpenPort(SMDSPDevice& /*device*/) {
  Record(HostCall{"OpenPort"});
  return 0;
}

int RecordingServices::ClosePort(SMDSPDevice& /*device*/) {
  Record(HostCall{"ClosePort"});
  return 0;
}

int RecordingServices::InitSetting(SPModbus& /*device*/, const Json::Value& /*settings*/) {
  // Counted before Record, so an attempt that the hook fails by throwing is included. The settings
  // themselves are not logged.
  ++init_setting_calls;
  Record(HostCall{"InitSetting"});
  return init_setting_result;
}
