/*
 * Tests how a command line, and a JSON config file named on it, become the runner's options, and
 * that a wrong one is refused with a message that says why. Good input is parsed and compared
 * field by field. Bad input sits in two tables, one of arguments and one of config texts, whose
 * loops expect a UsageError holding a given fragment. Flags serve as defaults for the device
 * entries of a config, but win over its keys for the upstream and HTTP. Files named by options are
 * read while parsing, so the tests write real temporary files first.
 */
#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "runner/options.h"
#include "temp_dir.h"
#include "test_ca.h"

namespace {

using runner::DeviceConfig;
using runner::ParseOptions;
using runner::RunnerOptions;
using runner::UsageError;
using runner::UsageText;

TEST(Options, DefaultsAndFlags) {
  // The port is the one thing without a default: an empty command line is refused with "no port".
  const RunnerOptions defaults = ParseOptions({"--port", "/dev/ttyS0"});
  ASSERT_EQ(defaults.devices.size(), 1U);
  const DeviceConfig& d = defaults.devices[0];
  EXPECT_EQ(d.port, "/dev/ttyS0");
  EXPECT_EQ(d.format.baud, 0U);  // the device's own
  EXPECT_EQ(d.format.parity, serial::Parity::kNone);
  EXPECT_EQ(d.format.stop_bits, 1U);
  EXPECT_EQ(d.slave, 1U);
  EXPECT_EQ(d.device_id, 1U);
  EXPECT_EQ(d.interval_seconds, 1.0);
  EXPECT_EQ(d.timeout_ms, 1000U);
  EXPECT_EQ(d.retries, 2U);
  EXPECT_FALSE(d.echo);
  // Without the flag rounds tests as false. A user cannot write that as 0, since --rounds 0 is
  // refused.
  EXPECT_FALSE(defaults.rounds);

  // Mixes both spellings, --port=VALUE and --baud VALUE. Several values sit at the edge of their
  // range: 247 is the highest slave, 4294967295 the largest 32-bit device id, and 0 is a real
  // value for the interval and the retries, not a sign that the flag is missing.
  const RunnerOptions set = ParseOptions({"--port=/dev/ttyUSB0",
                                          "--baud",
                                          "19200",
                                          "--parity",
                                          "even",
                                          "--stop-bits",
                                          "2",
                                          "--slave",
                                          "247",
                                          "--device-id",
                                          "4294967295",
                                          "--interval",
                                          "0",
                                          "--timeout",
                                          "250",
                                          "--retries",
                                          "0",
                                          "--echo",
                                          "--rounds",
                                          "5",
                                          "--events",
                                          "-",
                                          "--history",
                                          "h.db",
                                          "--event-kinds",
                                          "values,publish"});
  const DeviceConfig& s = set.devices[0];
  EXPECT_EQ(s.format.baud, 19200U);
  EXPECT_EQ(s.format.parity, serial::Parity::kEven);
  EXPECT_EQ(s.format.stop_bits, 2U);
  EXPECT_EQ(s.slave, 247U);
  EXPECT_EQ(s.device_id, 4294967295U);
  EXPECT_EQ(s.interval_seconds, 0.0);
  EXPECT_EQ(s.timeout_ms, 250U);
  EXPECT_EQ(s.retries, 0U);
  EXPECT_TRUE(s.echo);
  EXPECT_EQ(set.rounds, 5UL);
  EXPECT_EQ(set.events, "-");
  EXPECT_EQ(set.history, "h.db");
  // The kinds are kept as a set, so the order on the command line, here "values" first, makes no
  // difference.
  EXPECT_EQ(set.event_kinds, (std::set<std::string>{"publish", "values"}));
}

// Pairs an input with a fragment of the message it must bring. The fragment is searched for, not
// compared whole, so it should be long enough to tell one refusal from another.
struct BadCase {
  std::vector<std::string> args;
  std::string message;
};

TEST(Options, BadCommandLinesSayWhatIsWrong) {
  // Two ways for a file to be wrong, each with a message of its own: this text stops after a key
  // and does not parse, while the list below is valid JSON of the wrong shape.
  const std::string broken = WriteTempFile("broken.json", "{\"appSetting\": ");
  const std::string list = WriteTempFile("list.json", "[1, 2]");
  // A readable password file, so that in the row using it only the malformed user name is wrong.
  const std::string password = WriteTempFile("password", "pw\n");
  // Supplies real certificate and key files, which the last rows need to get beyond the check for
  // missing files: a good certificate with an absent key, one with the key of another certificate,
  // and a key file given in the certificate's place. Their paths are known only at run time, so
  // those messages are put together here.
  const TestCa ca;
  const BadCase cases[] = {
      {{"--port", "p", "--frobnicate"}, "unknown option --frobnicate"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "p", "--baud", "9601"}, "--baud wants 1200"},
      {{"--port", "p", "--baud", "-9600"}, "--baud wants"},
      {{"--port", "p", "--parity", "mark"}, "--parity wants none, even or odd"},
      {{"--port", "p", "--stop-bits", "3"}, "--stop-bits wants a whole number from 1 to 2"},
      {{"--port", "p", "--slave", "0"}, "--slave wants a whole number from 1 to 247"},
      {{"--port", "p", "--slave", "12abc"}, "--slave wants"},
      {{"--port", "p", "--interval", "-1"}, "--interval wants seconds"},
      {{"--port", "p", "--name", "bad \xFF byte"}, "--name wants a name in UTF-8 without control"},
      {{"--port", "p", "--name", ""}, "--name wants a name of 1 to 64 characters, not 0"},
      {{"--port", "p", "--name", std::string(65, 'n')}, "1 to 64 characters, not 65"},
      {{"--port", "p", "--interval", "nan"}, "--interval wants seconds"},
      {{"--port", "p", "--rounds", "0"}, "--rounds wants"},
      {{"--port", "p", "--echo=yes"}, "--echo takes no value"},
      {{"--port", "p", "stray"}, "unexpected argument 'stray'"},
      {{}, "no port"},
      {{"--port", "p", "--settings", "/nonexistent/s.json"}, "cannot read settings file"},
      {{"--port", "p", "--settings", broken}, "is not valid JSON"},
      {{"--config", list}, "must hold a non-empty \"devices\" array"},
      {{"--simulate", "--port", "p"}, "--simulate runs one device"},
      {{"--port", "p", "--event-kinds", "publish,bogus"}, "--event-kinds wants"},
      {{"--port", "p", "--event-kinds", ""}, "--event-kinds wants"},
      {{"--port", "p", "--mqtt", "broker:1883"},
       "--mqtt wants a broker URL: 'broker:1883' must start"},
      {{"--port", "p", "--mqtt", "mqtt://u:pw@b"}, "holds a login"},
      {{"--port", "p", "--mqtt", "mqtt://a,mqtt://u:pw@b"}, "holds a login"},
      {{"--port", "p", "--mqtt", "mqtt://a,,mqtt://b"}, "separated by single commas"},
      {{"--port", "p", "--mqtt", "mqtt://a,"}, "separated by single commas"},
      {{"--port", "p", "--mqtt", "mqtt://a:1883,mqtt://a"}, "'mqtt://a' names a broker given"},
      {{"--port", "p", "--mqtt", "mqtt://a,mqtt://b", "--mqtt-ca", "ca.pem"},
       "goes with an mqtts://"},
      {{"--port", "p", "--mqtt-user", "u"}, "go with --mqtt URL"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-user", "u"}, "go together"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-user", "u", "--mqtt-password-file",
        "/nonexistent/pw"},
       "cannot read password file /nonexistent/pw"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-ca", "ca.pem"}, "goes with an mqtts://"},
      {{"--port", "p", "--mqtt", "mqtts://b", "--mqtt-ca", "/nonexistent/ca.pem"},
       "cannot read CA file /nonexistent/ca.pem"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "site/+/gen"}, "--mqtt-prefix wants"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "site//gen"}, "--mqtt-prefix wants"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-discovery", "openhab"},
       "--mqtt-discovery wants homeassistant"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-states-qos", "3"}, "--mqtt-states-qos wants"},
      // Text libmosquitto would refuse in the client id or login, or a
      // broker would drop: refused here, not found out on the link.
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix",
        "s\xfc"
        "d/plant"},
       "--mqtt-prefix wants topic levels in UTF-8"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "site\tgen"}, "control characters"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "site/\x7f"}, "control characters"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "$SYS/x"}, "leading '$'"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", std::string(70000, 'p')},
       "over 65535 bytes"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-user", "g\xffn", "--mqtt-password-file",
        password},
       "--mqtt-user wants a name in UTF-8"},
      {{"--port", "p", "--mqtt", "mqtts://b", "--mqtt-ca", "/etc/passwd"},
       "CA file /etc/passwd holds no PEM certificate"},
      {{"--port", "p", "--mqtt", "mqtt://b", "--mqtt-max-packet", "100"},
       "--mqtt-max-packet wants"},
      {{"--port", "p", "--mqtt-max-packet", "1000"}, "go with --mqtt URL"},
      {{"--port", "p", "--http", "80800"}, "--http wants [ADDR:]PORT with a port"},
      {{"--port", "p", "--http", "localhost:8080"}, "--http wants [ADDR:]PORT with an IPv4"},
      {{"--port", "p", "--http-cert", "c.pem"}, "go with --http [ADDR:]PORT"},
      {{"--port", "p", "--http", "8080", "--http-cert", "c.pem"}, "--http-cert and --http-key go"},
      {{"--port", "p", "--http", "8080", "--http-password-file", "/nonexistent/pw"},
       "cannot read password file /nonexistent/pw"},
      {{"--port", "p", "--http", "8080", "--http-cert", "/nonexistent/c.pem", "--http-key",
        "/nonexistent/k.pem"},
       "cannot read certificate file /nonexistent/c.pem"},
      {{"--port", "p", "--http", "8080", "--http-cert", ca.ServerCert(), "--http-key",
        "/nonexistent/k.pem"},
       "cannot read key file /nonexistent/k.pem"},
      {{"--port", "p", "--http", "8080", "--http-cert", ca.ServerCert(), "--http-key",
        ca.OtherKey()},
       "key file " + ca.OtherKey() + " is not the key of certificate " + ca.ServerCert()},
      {{"--port", "p", "--http", "8080", "--http-cert", ca.ServerKey(), "--http-key",
        ca.ServerKey()},
       "certificate file " + ca.ServerKey() + " holds no PEM certificate"},
  };
  for (const BadCase& c : cases) {
    try {
      ParseOptions(c.args);
      // Reached only when the parser did not throw, which is the failure this test looks for. An
      // exception of another type is not caught here; it would fail the test and end it without
      // trying the remaining rows.
      ADD_FAILURE() << "accepted: " << testing::PrintToString(c.args);
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what() << " for " << testing::PrintToString(c.args);
    }
  }
}

TEST(Options, ConfigListsDevicesOverTheFlagDefaults) {
  // Two devices share a port, which is allowed as their slaves differ and neither changes the line
  // settings. The long name is 64 characters but 66 bytes, as its first character takes three
  // bytes in UTF-8, so it passes only while the limit counts characters. Its quotes and comma
  // check that a name is taken over unchanged.
  const std::string config = WriteTempFile("config.json", R"({"devices": [
      {"port": "/dev/ttyUSB0", "slave": 2, "device-id": 10, "settings": {"appSetting": {"b_mode": "3"}}},
      {"port": "/dev/ttyUSB0", "slave": 3, "device-id": 11, "interval": 0.5,
       "limits": {"IGNTC_battery": {"low": 22}}},
      {"port": "/dev/ttyUSB1", "device-id": 12, "baud": 19200, "echo": true,
       "name": "南 genset \"west\" , 64 characters at most: 12345678901234567890123"}]})");
  // No entry names its retries, so the flag's 1 reaches all three devices in place of the built-in
  // 2.
  const RunnerOptions options = ParseOptions({"--config", config, "--retries", "1"});
  ASSERT_EQ(options.devices.size(), 3U);
  // A device without a name keeps an empty one here; no substitute is filled in.
  EXPECT_EQ(options.devices[0].name, "");
  EXPECT_EQ(options.devices[2].name,
            "南 genset \"west\" , 64 characters at most: 12345678901234567890123");
  EXPECT_EQ(options.devices[0].slave, 2U);
  // In a config the settings stand inline as an object, where the --settings flag names a file.
  EXPECT_EQ(options.devices[0].settings["appSetting"]["b_mode"].asString(), "3");
  EXPECT_EQ(options.devices[1].interval_seconds, 0.5);
  EXPECT_TRUE(options.devices[1].limits.isMember("IGNTC_battery"));
  EXPECT_EQ(options.devices[2].format.baud, 19200U);
  EXPECT_TRUE(options.devices[2].echo);
  for (const DeviceConfig& device : options.devices) {
    EXPECT_EQ(device.retries, 1U);
  }
}

// An entry without a device id takes its place in the list, and the
// command line's --device-id, when given, is every such entry's default.
TEST(Options, DeviceIdsByPlaceUnlessGiven) {
  // Places count from 1, and an explicit id does not shift them: the third entry is 7, and the
  // fourth is still 4, not 3 or 8.
  const std::string config = WriteTempFile("places.json", R"({"devices": [
      {"port": "p", "slave": 1}, {"port": "p", "slave": 2}, {"port": "p", "slave": 3, "device-id": 7},
      {"port": "p", "slave": 4}]})");
  std::vector<unsigned> ids;
  for (const DeviceConfig& device : ParseOptions({"--config", config}).devices) {
    ids.push_back(device.device_id);
  }
  EXPECT_EQ(ids, (std::vector<unsigned>{1, 2, 7, 4}));
  // One entry is enough, and two would clash: the flag gives the same 9 to each entry without an
  // id, and ids may not repeat.
  const std::string one = WriteTempFile("one.json", R"({"devices": [{"port": "p"}]})");
  EXPECT_EQ(ParseOptions({"--config", one, "--device-id", "9"}).devices[0].device_id, 9U);
}

// The password is read from its file, never taken from the command line; the
// config's upstream keys give way to the command line's.
TEST(Options, UpstreamFromFlagsAndConfig) {
  // Only the first line counts, without its line break, so the password is "s3cret" and a trailing
  // newline left by an editor does no harm.
  const std::string password = WriteTempFile("password", "s3cret\nignored line\n");
  // Upstream keys stand beside "devices", not inside an entry, and are the flag names without
  // their dashes. The password file's path is pasted into the text unescaped, so it must hold no
  // quote or backslash.
  const std::string config = WriteTempFile("upstream.json", R"({"devices": [{"port": "p"}],
      "mqtt": "mqtt://config-broker", "mqtt-prefix": "from/config", "mqtt-records": true,
      "mqtt-user": "gen", "mqtt-password-file": ")" + password + R"("})");
  // The command line wins key by key: the broker comes from the flag, while the prefix, the
  // records switch and the login are still taken from the config.
  const RunnerOptions options = ParseOptions(
      {"--config", config, "--mqtt=mqtts://flag-broker:8884", "--mqtt-values-qos", "1"});
  ASSERT_EQ(options.mqtt.brokers.size(), 1U);
  EXPECT_EQ(options.mqtt.brokers[0].url, "mqtts://flag-broker:8884");
  EXPECT_EQ(options.mqtt.prefix, "from/config");
  EXPECT_TRUE(options.mqtt.records);
  EXPECT_FALSE(options.mqtt.discovery);
  EXPECT_EQ(options.mqtt.user, "gen");
  EXPECT_EQ(options.mqtt.password, "s3cret");
  // The flag sets this one; the 1 for the states below is their default, as neither source gives
  // it.
  EXPECT_EQ(options.mqtt.values_qos, 1);
  EXPECT_EQ(options.mqtt.states_qos, 1);
  // Zero stands for a limit that was not given. It cannot be mistaken for a small limit, since
  // even 100 is refused on the command line.
  EXPECT_EQ(options.mqtt.max_packet, 0U);
  EXPECT_EQ(ParseOptions({"--config", config, "--mqtt-max-packet", "600"}).mqtt.max_packet, 600U);
  // Letters beyond ASCII are fine in a prefix as long as they are UTF-8. The table of bad command
  // lines has the same letter as the single byte 0xFC, which is refused.
  EXPECT_EQ(ParseOptions({"--port", "p", "--mqtt", "mqtt://b", "--mqtt-prefix", "süd/anlage"})
                .mqtt.prefix,
            "süd/anlage");
  EXPECT_NE(std::find(options.inputs.begin(), options.inputs.end(), password), options.inputs.end())
      << "an output onto the password file is refused like any input";

  const RunnerOptions defaults = ParseOptions({"--port", "p", "--mqtt", "mqtt://b"});
  // A match at position 0 means the prefix starts with "igntc/". That is 6 characters, so the size
  // check below asks for something after the slash.
  EXPECT_EQ(defaults.mqtt.prefix.rfind("igntc/", 0), 0U) << defaults.mqtt.prefix;
  EXPECT_GT(defaults.mqtt.prefix.size(), 6U);
  EXPECT_TRUE(ParseOptions({"--port", "p"}).mqtt.brokers.empty());
}

// A list of brokers, as a comma list or in the config as a JSON list, keeps
// its order.
TEST(Options, BrokerListsFromFlagsAndConfig) {
  const std::string config = WriteTempFile("brokers.json", R"({"devices": [{"port": "p"}],
      "mqtt": ["mqtt://site:1884", "mqtts://central-a", "mqtts://[::1]:8884"]})");
  const std::vector<std::string> flags = {"--port", "p", "--mqtt",
                                          "mqtt://site:1884,mqtts://central-a,mqtts://[::1]:8884"};
  // Both sources run through the same expectations, so a difference between the comma list and the
  // JSON list shows as a failure of one of them.
  for (const std::vector<std::string>& args :
       {flags, std::vector<std::string>{"--config", config}}) {
    const RunnerOptions options = ParseOptions(args);
    std::vector<std::string> urls;
    for (const mqtt::Broker& broker : options.mqtt.brokers) {
      urls.push_back(broker.url);
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"mqtt://site:1884", "mqtts://central-a",
                                              "mqtts://[::1]:8884"}));
    // The brackets only keep the colons of an IPv6 address apart from the port: they stay in the
    // URL but are not part of the host.
    EXPECT_EQ(options.mqtt.brokers[2].address.host, "::1");
    EXPECT_EQ(options.mqtt.brokers[2].address.port, 8884);
  }
}

// The example config the package installs polls nothing as it comes, and its
// commented-out entries are a valid config once moved into "devices".
TEST(Options, ShippedExampleConfigListsNoDeviceUntilItsExamplesAreTakenIn) {
  const char* root = std::getenv("IGNTC_SOURCE_DIR");
  // The test needs the variable to find the source tree. It stops here without it, because a
  // std::string cannot be made from a null pointer.
  ASSERT_NE(root, nullptr);
  const std::string example = std::string(root) + "/packaging/devhost.json";
  try {
    // As shipped, the device entries sit under the key "//devices", so the parser finds no devices
    // to poll and must say so rather than start with nothing to do.
    ParseOptions({"--config", example});
    ADD_FAILURE() << "a config with no device accepted";
  } catch (const UsageError& error) {
    EXPECT_NE(std::string(error.what()).find("non-empty \"devices\""), std::string::npos)
        << error.what();
  }

  Json::Value config;
  std::ifstream in(example);
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &config, nullptr));
  // Strict JSON has no comments, so the example disables a key by putting "//" before its name.
  // Copying the three values to the plain names does what a user would do by editing. The "//"
  // keys remain in the written file, so this also shows that they are accepted, although other
  // unknown keys are refused.
  config["devices"] = config["//devices"];
  config["mqtt"] = config["//mqtt"];
  config["http"] = config["//http"];
  const std::string taken_in =
      WriteTempFile("taken-in.json", Json::writeString(Json::StreamWriterBuilder(), config));
  const RunnerOptions options = ParseOptions({"--config", taken_in});
  // The counts are asserted, not just expected, because the lines after them index into the lists.
  ASSERT_EQ(options.devices.size(), 2U);
  EXPECT_EQ(options.devices[0].port, "/dev/ttyUSB0");
  EXPECT_EQ(options.devices[1].slave, 2U);
  EXPECT_TRUE(options.devices[1].limits.isMember("IGNTC_battery"));
  ASSERT_EQ(options.mqtt.brokers.size(), 1U);
  EXPECT_EQ(options.mqtt.brokers[0].url, "mqtt://broker.site:1883");
  EXPECT_TRUE(options.mqtt.user.empty()) << "a commented key stays out of use";
  // The example gives an address of its own here; a port alone would mean 127.0.0.1.
  EXPECT_EQ(options.http.address, "0.0.0.0");
  EXPECT_EQ(options.http.port, 8080U);
  EXPECT_TRUE(options.http.cert_file.empty());
}

TEST(Options, HttpFromFlagsAndConfig) {
  const std::string password = WriteTempFile("http-password", "pw1\n");
  const std::string config = WriteTempFile("http.json", R"({"devices": [{"port": "p"}],
      "http": 8080, "http-password-file": ")" + password + R"("})");
  const RunnerOptions from_config = ParseOptions({"--config", config});
  EXPECT_EQ(from_config.http.address, "127.0.0.1");
  EXPECT_EQ(from_config.http.port, 8080U);
  EXPECT_EQ(from_config.http.password, "pw1");
  // Address and port are one key, so the flag replaces both together; the config's 8080 is not
  // mixed with the flag's address.
  const RunnerOptions flag_wins = ParseOptions({"--config", config, "--http", "0.0.0.0:9090"});
  EXPECT_EQ(flag_wins.http.address, "0.0.0.0");
  EXPECT_EQ(flag_wins.http.port, 9090U);
  // An empty address is how the options show that no HTTP was asked for.
  EXPECT_TRUE(ParseOptions({"--port", "p"}).http.address.empty());
}

// Here args holds a single string, the text of the config, and not a command line. Values from a
// config pass the same range checks as flags, which is why a bad "slave" is reported under the
// name --slave. The JSON type is checked too: "1" in quotes is not taken as a number.
TEST(Options, BadConfigsAreRefused) {
  // The message locates an entry by its index from 0 and by the port and slave it gives: "device 1
  // (q slave 4)", but "device 0 (p)" where no slave is written. Unknown keys are listed by name,
  // "baudrate" before "colour", though the entry has them the other way round. Defaults count in
  // the search for repeats: an entry without an id takes place 1 and clashes with a later id 1,
  // and naming a device "device 2" clashes with the unnamed device of id 2.
  const BadCase cases[] = {
      {{R"({"devices": [{"port": "p", "colour": "red"}]})"},
       "config device 0 (p): unknown config key \"colour\""},
      {{R"({"devices": [{"port": "p"}, {"port": "q", "slave": 4, "colour": "red", "baudrate": 9600}]})"},
       "config device 1 (q slave 4): unknown config keys \"baudrate\", \"colour\""},
      {{R"({"devices": [{"slave": 2, "speed": 1}]})"}, "config device 0 (slave 2): unknown"},
      {{R"({"devices": [{"port": "p", "slave": "1"}]})"}, "\"slave\" must be a number"},
      {{R"({"devices": [{"port": "p", "slave": true}]})"}, "\"slave\" must be a number"},
      {{R"({"devices": [{"port": "p", "interval": "2"}]})"}, "\"interval\" must be a number"},
      {{R"({"devices": [{"port": 5}]})"}, "\"port\" must be a string"},
      {{R"({"devices": [{"port": "p", "slave": -1}]})"},
       "--slave wants a whole number from 1 to 247, not '-1'"},
      {{R"({"devices": [{"port": "p", "slave": 2.5}]})"}, "not '2.5'"},
      {{R"({"devices": [{"port": "p", "interval": 1e300}]})"},
       "--interval wants seconds from 0 to 86400, not '1e+300'"},
      {{R"({"devices": [{"port": "p"}], "mqtt": "mqtt://b", "mqtt-states-qos": "1"})"},
       "\"mqtt-states-qos\" must be a number"},
      {{R"({"devices": [{"port": "p", /* the first */ "slave": 1}]})"},
       "Comments are not allowed in strict JSON"},
      {{R"({"devices": [{"port": "p"}, {"port": "q", "device-id": 1}]})"},
       "config device 0 (p): no \"device-id\", and its place 1 is the device id of another entry"},
      {{R"({"devices": [{"port": "p", "settings": "s.json"}]})"}, "\"settings\" must be an object"},
      {{R"({"devices": [{"port": "p", "device-id": 1}, {"port": "q", "device-id": 1}]})"},
       "device id 1 is given twice"},
      {{R"({"devices": [{"port": "p", "device-id": 1}, {"port": "p", "device-id": 2}]})"},
       "slave 1 on p is given twice"},
      {{R"({"devices": [{"port": "p", "device-id": 1}, {"port": "p", "slave": 2, "device-id": 2, "baud": 19200}]})"},
       "devices on p disagree on the line settings"},
      {{R"({"devices": [{"port": "p", "name": "bell\u0007"}]})"},
       "config device 0 (p): --name wants a name in UTF-8 without control characters"},
      {{R"({"devices": [{"port": "p", "name": "c1 \u009b"}]})"}, "without control characters"},
      {{R"({"devices": [{"port": "p", "name": "north"}, {"port": "q", "device-id": 2, "name": "north"}]})"},
       "two devices are named \"north\""},
      {{R"({"devices": [{"port": "p", "name": "device 2"}, {"port": "q", "device-id": 2}]})"},
       "two devices are named \"device 2\""},
      {{R"({"devices": []})"}, "non-empty"},
      {{R"({"devices": [{"port": "p"}], "mqtt": "mqtt://b", "mqtt_prefix": "x"})"},
       "unknown config key \"mqtt_prefix\""},
      {{R"({"devices": [{"port": "p"}], "mqtt": "ftp://b"})"}, "--mqtt wants a broker URL:"},
      {{R"({"devices": [{"port": "p"}], "mqtt": ["mqtt://a", "ftp://b"]})"},
       "--mqtt wants a broker URL: 'ftp://b'"},
      {{R"({"devices": [{"port": "p"}], "mqtt": ["mqtt://a", 7]})"}, "a list of URLs"},
      {{R"({"devices": [{"port": "p"}], "mqtt": ["mqtt://a,mqtt://b"]})"}, "a list of URLs"},
      {{R"({"devices": [{"port": "p"}], "mqtt": []})"}, "must be a URL or a list of URLs"},
      {{R"({"devices": [{"port": "p"}], "mqtt": "mqtt://b", "mqtt-records": "yes"})"},
       "\"mqtt-records\" must be true or false"},
      {{R"({"devices": [{"port": "p"}], "mqtt": "mqtt://b", "mqtt-prefix": "a\tb"})"},
       "--mqtt-prefix wants topic levels in UTF-8"},
      {{R"({"devices": [{"port": "p"}], "mqtt": "mqtt://b", "mqtt-prefix": "$SYS/b"})"},
       "leading '$'"},
  };
  for (const BadCase& c : cases) {
    // The parser takes a path, so each text is written to a file first. The text itself goes into
    // the failure message, as the path would not tell which row it was.
    const std::string config = WriteTempFile("bad.json", c.args[0]);
    try {
      ParseOptions({"--config", config});
      ADD_FAILURE() << "accepted: " << c.args[0];
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << error.what() << " for " << c.args[0];
    }
  }
}

}  // namespace
