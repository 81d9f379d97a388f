/*
 * Feeds option text to the parsers for serial line settings and checks both the values they return
 * and the BadValue text that tells the user what would be accepted.
 */
#include "cli/line_settings.h"

#include <gtest/gtest.h>

#include "cli/option_table.h"

namespace {

TEST(LineSettings, TakesEachSetting) {
  EXPECT_EQ(cli::BaudValue("19200"), 19200U);
  EXPECT_EQ(cli::ParityValue("even"), serial::Parity::kEven);
  EXPECT_EQ(cli::StopBitsValue("2"), 2U);
}

TEST(LineSettings, RefusalsSayWhatIsWanted) {
  const struct {
    // BaudValue and StopBitsValue share this signature, so one table drives both; ParityValue
    // returns a serial::Parity and is checked separately after the loop.
    unsigned (*parse)(const std::string&);
    const char* text;
    const char* wanted;
  } cases[] = {
      {cli::BaudValue, "9601", "1200, 2400"},
      {cli::BaudValue, "-9600", "1200, 2400"},
      {cli::BaudValue, "9600x", "1200, 2400"},
      {cli::StopBitsValue, "3", "a whole number from 1 to 2"},
      {cli::StopBitsValue, "", "a whole number from 1 to 2"},
  };
  for (const auto& c : cases) {
    try {
      c.parse(c.text);
      ADD_FAILURE() << c.text << " was taken";
    } catch (const cli::BadValue& refused) {
      EXPECT_NE(std::string(refused.what()).find(c.wanted), std::string::npos)
          << c.text << ": " << refused.what();
    }
  }
  EXPECT_THROW(cli::ParityValue("mark"), cli::BadValue);
}

}  // namespace
