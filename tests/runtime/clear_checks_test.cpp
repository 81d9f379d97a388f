#include "runtime/clear_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "igntc.h"
#include "recording_services.h"
#include "runtime/device_services.h"

namespace {

// Services that let the runtime answer the clear checks their ClearChecks
// does not forward.
class AnsweringServices : public RecordingServices {
 public:
  AnsweringServices() { AnswerClearChecksBy(clear_checks); }

  ClearChecks clear_checks;
};

// The boolean checks of one round of a zero record that reached host, as
// "id=condition".
std::vector<std::string> ChecksReaching(IGNTC& device, const RecordingServices& host) {
  const std::size_t before = host.calls.size();
  Igntc_Data_t record{};
  device.LoadFromCache(reinterpret_cast<const unsigned char*>(&record), sizeof record);
  std::vector<std::string> reached;
  for (std::size_t i = before; i < host.calls.size(); ++i) {
    if (host.calls[i].op == "CheckThresholdBool") {
      reached.push_back(host.calls[i].id + "=" + (host.calls[i].value != 0.0 ? "1" : "0"));
    }
  }
  return reached;
}

TEST(ClearChecks, TheRuntimeAnswersOnlyTheClearChecksItIsLeft) {
  AnsweringServices host;
  IGNTC device;
  const ServicesAttachment binding = AttachServices(device, host);

  // Forwarding all (as while checks are reported): the round's 344.
  EXPECT_EQ(ChecksReaching(device, host).size(), 344U);

  // A zero record has the manual mode on and nothing else; ids shorter than
  // eight bytes are always forwarded.
  const std::vector<std::string> status = {"igntc_0=0", "igntc_1=1"};
  host.clear_checks.ForwardAll(false);
  EXPECT_EQ(ChecksReaching(device, host), status);

  // A point that may be in alarm hears its clear check.
  host.clear_checks.Add("igntc_alarm3_13_low_1");
  const std::vector<std::string> reached = ChecksReaching(device, host);
  EXPECT_NE(std::find(reached.begin(), reached.end(), "igntc_alarm3_13_low_1=0"), reached.end());
  EXPECT_NE(std::find(reached.begin(), reached.end(), "igntc_1=1"), reached.end());
  EXPECT_LT(reached.size(), 344U);

  host.clear_checks.Clear();
  EXPECT_EQ(ChecksReaching(device, host), status);
}

TEST(ClearChecks, ServicesAttachedLaterTakeEveryCheckOfTheirOwn) {
  AnsweringServices answering;
  answering.clear_checks.ForwardAll(false);
  RecordingServices taking_all;
  IGNTC device;
  const ServicesAttachment first = AttachServices(device, answering);
  EXPECT_EQ(ChecksReaching(device, answering).size(), 2U);

  const ServicesAttachment second = AttachServices(device, taking_all);
  EXPECT_EQ(ChecksReaching(device, taking_all).size(), 344U);
}

TEST(ClearChecks, APointAddedIsAlwaysForwarded) {
  // Ids of every length, and ids alike in all but their first bytes.
  std::vector<std::string> ids = {"", "a", "igntc_0", "igntc_1", "IGNTC_battery"};
  for (int block = 1; block <= 5; ++block) {
    for (int word = 0; word < 40; ++word) {
      for (const char* side : {"low_1", "low_3", "high_1", "high_3"}) {
        ids.push_back("igntc_alarm" + std::to_string(block) + "_" + std::to_string(word) + "_" +
                      side);
      }
    }
  }
  ClearChecks checks;
  checks.ForwardAll(false);
  for (std::size_t i = 0; i < ids.size(); i += 7) {
    checks.Add(ids[i]);
  }
  for (std::size_t i = 0; i < ids.size(); i += 7) {
    EXPECT_TRUE(checks.Forwarded(ids[i])) << ids[i];
    EXPECT_TRUE(checks.Forwarded(std::string(ids[i]))) << "a copy of " << ids[i];
  }
  std::size_t forwarded = 0;
  for (const std::string& id : ids) {
    forwarded += checks.Forwarded(id) ? 1U : 0U;
  }
  EXPECT_LT(forwarded, ids.size()) << "a set that forwards everything answers nothing";
}

}  // namespace
