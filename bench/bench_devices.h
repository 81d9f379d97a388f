#pragma once

#include <memory>
#include <string>

#include "discard_sink.h"
#include "hosting/device_driver.h"
#include "hosting/history_queue.h"
#include "igntc.h"
#include "profile/device_profile.h"
#include "runtime/null_services.h"
#include "services/history_store.h"
#include "services/publish_store.h"

// A generator running on load in automatic mode, no alarm raised: a steady round.
Igntc_Data_t RunningRecord(unsigned device_id);

// The record as the bytes LoadFromCache takes.
inline const unsigned char* RecordBytes(const Igntc_Data_t& record) {
  return reinterpret_cast<const unsigned char*>(&record);
}

// An IGNTC device on a host whose services do nothing.
class NoopHostDevice {
 public:
  explicit NoopHostDevice(unsigned device_id);
  IGNTC& Device() { return device_; }

 private:
  NullServices services_;
  IGNTC device_;
  ServicesAttachment attachment_;
};

// How the history stores a record: the raw bytes, or also its named columns
// (devhost's own way since it had them).
enum class StoredBy { kRawOnly, kRawAndName };

// An IGNTC device served by devhost's own DeviceDriver: thresholds, the
// publish store, events into a sink that discards them and, when a path is
// given, SQLite history. It is attached to no line; a round completion uses
// none.
class RunnerHostDevice {
 public:
  RunnerHostDevice(unsigned device_id, const std::string& history_path,
                   StoredBy stored_by = StoredBy::kRawAndName);
  ~RunnerHostDevice();
  IGNTC& Device() { return *device_; }

 private:
  DiscardSink events_;
  services::PublishStore published_;
  std::unique_ptr<services::HistoryStore> history_;
  std::unique_ptr<hosting::HistoryQueue> queue_;
  hosting::HostServices::Shared shared_;
  IGNTC* device_;
  profile::DeviceProfile profile_;  // the one shipped beside the plug-in
  std::unique_ptr<hosting::DeviceDriver> driver_;
};

// A history file in a fresh directory under $TMPDIR (or /tmp), removed with its logs.
class TempHistoryFile {
 public:
  TempHistoryFile();
  ~TempHistoryFile();
  TempHistoryFile(const TempHistoryFile&) = delete;
  TempHistoryFile& operator=(const TempHistoryFile&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};
