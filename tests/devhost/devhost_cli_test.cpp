/*
 * Runs devhost, and in the last test igntc-sim too, as child processes and judges them by exit
 * status, standard output and standard error. The refusal tests are tables: files are prepared
 * first, each row gives arguments and expected message text, and one loop runs the rows and
 * demands exit status 2. Where files of the user are at stake, their bytes are compared after the
 * run with what they held before. The closing tests cover the runs that must succeed, help and
 * version, which have to exit 0 and print to standard output.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <string>
#include <vector>

#include "devhost_harness.h"
#include "noise.h"
#include "services/history_store.h"
#include "test_ca.h"

namespace {

// The meaning of args depends on the test: command line arguments in two of them, but in the
// history test args[0] is the path of the database. The message is searched for anywhere in
// standard error, except in the history test, where it must follow the path directly.
struct CliCase {
  std::string name;
  std::vector<std::string> args;
  std::string message;
};

// Cuts at the last slash, so /a/b/libigntc.so gives /a/b/igntc.json. The path must contain a
// slash: without one rfind returns npos and the whole name would be kept as if it were a
// directory.
std::string ProfileBeside(const std::string& plugin) {
  return plugin.substr(0, plugin.rfind('/')) + "/igntc.json";
}

// A copy of the plug-in in a directory of its own, with `profile` as the
// device profile beside it (none when empty).
std::string PluginCopy(const std::string& profile) {
  // The file name is the same on each call and copy_file throws when its target exists, so the
  // three copies made for one table rely on TempPath giving a new path each time.
  const std::string plugin = TempPath("libigntc.so");
  std::filesystem::copy_file(IGNTC_PLUGIN_PATH, plugin);
  if (!profile.empty()) {
    // The stream is a temporary, closed at the end of this statement, so the profile is completely
    // written before devhost is started.
    std::ofstream(ProfileBeside(plugin)) << profile;
  }
  return plugin;
}

// Reads the profile that lies beside the built plug-in. If it can't be opened the result is empty,
// and the replace in the pump case then throws because find returns npos.
std::string ShippedProfile() {
  std::ifstream file(ProfileBeside(IGNTC_PLUGIN_PATH));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(DevhostCli, BadInputExitsTwoWithOneLine) {
  // The array is never closed, so parsing must fail. The same file also serves as a regular file
  // given where a serial port is expected.
  const std::string not_json = WriteTempFile("bad.json", "{\"appSetting\": [");
  const std::string not_db = WriteTempFile("not.db", "this is no database, just text\n");
  // One limit names a listed point and the other does not, so the expected message must single out
  // IGNTC_bogus and also name the device, port and slave it belongs to.
  const std::string unlisted_limit =
      WriteTempFile("unlisted.json",
                    R"({"devices": [{"port": "/dev/null", "slave": 3, "device-id": 5,)"
                    R"( "limits": {"IGNTC_battery": {"low": 22}, "IGNTC_bogus": {"high": 1}}}]})");
  // Nobody ever opens the other end of these two FIFOs. A plain blocking open would wait for ever,
  // on the first for a reader and on the second for a writer.
  const std::string fifo = TempPath("events.fifo");
  mkfifo(fifo.c_str(), 0600);
  const std::string input_fifo = TempPath("input.fifo");
  mkfifo(input_fifo.c_str(), 0600);
  // The literal is in two parts because a hexadecimal escape takes in all hexadecimal digits that
  // follow: in one piece, the d of dir would become part of \x07.
  const std::string odd_directory = TempPath(
      "\x1b]0;owned\x07"
      "dir");
  mkdir(odd_directory.c_str(), 0700);
  std::string pump_profile = ShippedProfile();
  const TestCa ca;
  // The 7 is the length of the match with its quotes: five letters and two quotation marks. Only
  // the first occurrence is replaced, which leaves a complete profile that differs in its device
  // type.
  pump_profile.replace(pump_profile.find("\"igntc\""), 7, "\"pump\"");
  // The tty row shows that /dev/null is itself refused as a port. Rows that use it and expect
  // another message therefore also show that their check comes before the one of the port.
  const CliCase cases[] = {
      {"flag", {"--port", "/dev/null", "--colour"}, "unknown option --colour"},
      {"plugin",
       {"--port", "/dev/null", "--plugin", "/nonexistent/libx.so"},
       "cannot load plug-in"},
      {"entry", {"--port", "/dev/null", "--plugin", IGNTC_RUNTIME_PATH}, "has no get_providers"},
      {"no_profile",
       {"--port", "/dev/null", "--plugin", PluginCopy("")},
       "cannot read device profile /"},
      {"bad_profile",
       {"--port", "/dev/null", "--plugin", PluginCopy(R"({"device_type": "igntc"})")},
       "igntc.json: data_id: missing"},
      {"other_profile",
       {"--port", "/dev/null", "--plugin", PluginCopy(pump_profile)},
       "for device type igntc is that of pump"},
      {"directory", {"--port", "/"}, "cannot open /: Is a directory"},
      {"file", {"--port", not_json}, "not a serial port: " + not_json},
      {"tty", {"--port", "/dev/null"}, "not a serial port"},
      {"settings", {"--port", "/dev/null", "--settings", not_json}, "is not valid JSON"},
      {"unlisted_limit",
       {"--config", unlisted_limit},
       "device 5 (/dev/null slave 3): limits for \"IGNTC_bogus\", a point the igntc profile does "
       "not list"},
      {"settings_not_object",
       {"--port", "/dev/null", "--settings", WriteTempFile("list.json", "[1]")},
       "must hold a JSON object"},
      {"endless_config",
       {"--port", "/dev/null", "--config", "/dev/zero"},
       "cannot read config file /dev/zero: not a regular file (a character device)"},
      // A FIFO without a writer used to keep open() waiting, deaf to stop signals.
      {"fifo_settings",
       {"--port", "/dev/null", "--settings", input_fifo},
       "cannot read settings file " + input_fifo + ": not a regular file (a FIFO)"},
      {"fifo_config", {"--config", input_fifo}, "cannot read config file " + input_fifo},
      {"fifo_password",
       {"--port", "/dev/null", "--mqtt", "mqtt://broker", "--mqtt-user", "gen",
        "--mqtt-password-file", input_fifo},
       "cannot read password file " + input_fifo + ": not a regular file (a FIFO)"},
      {"fifo_ca",
       {"--port", "/dev/null", "--mqtt", "mqtts://broker", "--mqtt-ca", input_fifo},
       "cannot read CA file " + input_fifo + ": not a regular file (a FIFO)"},
      {"fifo_plugin_log",
       {"--port", "/dev/null", "--plugin-log", input_fifo},
       "cannot open plug-in log " + input_fifo + ": not a regular file (a FIFO)"},
      {"fifo_plugin",
       {"--port", "/dev/null", "--plugin", input_fifo},
       "cannot load plug-in " + input_fifo + ": not a regular file (a FIFO)"},
      {"escaped_port", {"--port", odd_directory}, "\\x1b]0;owned\\x07dir: Is a directory"},
      {"hexadecimal", {"--port", "/dev/null", "--interval", "0x10"}, "not '0x10'"},
      {"fifo_nobody_reads", {"--port", "/dev/null", "--events", fifo}, "a FIFO nobody reads"},
      {"broker_url", {"--port", "/dev/null", "--mqtt", "tcp://broker"}, "must start with mqtt://"},
      {"password_file",
       {"--port", "/dev/null", "--mqtt", "mqtt://broker", "--mqtt-user", "gen",
        "--mqtt-password-file", "/nonexistent/password"},
       "cannot read password file /nonexistent/password"},
      {"tls_key",
       {"--port", "/dev/null", "--http", "0", "--http-cert", ca.ServerCert(), "--http-key",
        ca.OtherKey()},
       "is not the key of certificate " + ca.ServerCert()},
  };
  for (const CliCase& c : cases) {
    const RunResult run = RunToEnd(DevhostCommand(c.args), std::chrono::seconds(30));
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a crash
    // or a kill by signal fails here.
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << c.name << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // The first newline must be the last character, which means exactly one line. With empty
    // output both sides would be npos and agree, so the search for the message above is needed to
    // rule that out.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << ": " << run.err;
    // Matters for the escaped_port row, whose path holds a real escape character: a terminal would
    // act on it if it were printed raw.
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << c.name << ": control characters shown";
    EXPECT_EQ(run.out, "") << c.name;
  }
}

// Another application's database used to be switched to WAL and given our
// table, a damaged one was written to, and a history_columns table of another
// shape stopped devhost only when it described the device (exit 1).
TEST(DevhostCli, HistoryThatIsNotOursIsRefusedAndKept) {
  // A working simulated line, so that nothing but the history file can be the reason for the
  // refusal.
  RunningSim sim({"--registers", WriteTempFile("cli.json", "{}")});
  const std::string foreign = TempPath("foreign.db");
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(foreign.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE foo(x); INSERT INTO foo VALUES(1);", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  // Closed before the loop reads the bytes, so that no connection of the test is still open on the
  // file while devhost examines it.
  sqlite3_close(db);
  const std::string damaged = TempPath("damaged.db");
  const std::string other_columns = TempPath("other-columns.db");
  // Both files start as real histories written by the store itself, with 2000 records at distinct
  // times from 1000 to 2999 s. What is done to them afterwards is then the only reason to refuse
  // them. The store goes out of scope at the end of each pass, before its file is altered.
  for (const std::string& path : {damaged, other_columns}) {
    services::HistoryStore store{services::HistoryOptions{path}};
    const std::vector<unsigned char> record(287, 1);
    for (int i = 0; i < 2000; ++i) {
      store.Save(1, 5077, record.data(), record.size(), std::chrono::seconds(1000 + i));
    }
  }
  // The position is half the file size, far from the header at the start. With the header spoiled,
  // the file would be reported as no database, like the text row, and not as damaged.
  WriteBytes(damaged, WithNoise(ReadBytes(damaged), ReadBytes(damaged).size() / 2, 8192));
  // CREATE TABLE fails on a name already taken, so this needs a store that has not made a
  // history_columns table from the records saved above.
  services::SqliteDatabase(other_columns, SQLITE_OPEN_READWRITE)
      .Execute("CREATE TABLE history_columns(name, kind)", "create");
  const CliCase cases[] = {
      {"text",
       {WriteTempFile("not.db", "this is no database, just text\n")},
       "cannot read the database: file is not a database"},
      {"another application's",
       {foreign},
       "the database holds table foo, not made by devhost: give --history a file of its own"},
      {"damaged", {damaged}, "the database is damaged (Page "},
      {"a history_columns of its own",
       {other_columns},
       "the database holds table history_columns with columns of its own, not made by devhost"},
  };
  for (const CliCase& c : cases) {
    const std::string& path = c.args[0];
    // Taken anew for each row, just before the run, as the reference for the comparison below.
    const std::string before = ReadBytes(path);
    const RunResult run =
        RunToEnd(DevhostCommand({"--port", sim.port(), "--rounds", "1", "--history", path}));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << c.name << run.err;
    // rfind with position 0 tests for a prefix: the line must begin with the program name, the
    // path and then the message, with nothing in between.
    EXPECT_EQ(run.err.rfind("devhost: " + path + ": " + c.message, 0), 0U) << c.name << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.name << run.err;
    // Compared inside EXPECT_TRUE so that a failure prints one line and not the contents of two
    // databases.
    EXPECT_TRUE(ReadBytes(path) == before) << c.name << ": the file changed";
    // SQLite puts these files beside a database when it begins to write or works in WAL mode. A
    // stat that fails means that none was left behind.
    for (const char* beside : {"-journal", "-wal", "-shm"}) {
      struct stat info {};
      EXPECT_NE(stat((path + beside).c_str(), &info), 0) << c.name << beside;
    }
  }
}

// An output that is another file of the run would overwrite it.
TEST(DevhostCli, OutputOntoAnotherFileIsRefusedAndTheFileKept) {
  // Not a real database, and it need not be: the expected message is about the clash of paths, so
  // that check has to come before the content is looked at.
  const std::string db_text = "SQLite format 3 stand-in\n";
  const std::string settings_text = "{\"appSetting\": {}}";
  const std::string db = WriteTempFile("kept.db", db_text);
  const std::string settings = WriteTempFile("kept.json", settings_text);
  // The link has another path but leads to the same file, so comparing the two arguments as text
  // would not notice the clash.
  const std::string link = TempPath("other-name.db");
  ASSERT_EQ(symlink(db.c_str(), link.c_str()), 0);
  const CliCase cases[] = {
      {"events_onto_history", {"--events", db, "--history", db}, "the same file as"},
      {"by_another_name", {"--events", link, "--history", db}, "the same file as"},
      {"events_onto_settings", {"--events", settings, "--settings", settings}, "the same file as"},
      {"history_onto_settings",
       {"--history", settings, "--settings", settings},
       "the same file as"},
  };
  for (const CliCase& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), {"--port", "/dev/null"});
    const RunResult run = RunToEnd(DevhostCommand(args));
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2) << c.name << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
    // Checked after each row, since the rows share both files: a file overwritten by one row is
    // reported under that row's name.
    EXPECT_EQ(ReadBytes(db), db_text) << c.name;
    EXPECT_EQ(ReadBytes(settings), settings_text) << c.name;
  }
}

// Help that was asked for is a success: exit status 0, with the text on standard output. The last
// entry of the list is not a flag but a piece of the usage of the scan command.
TEST(DevhostCli, HelpDocumentsEveryFlag) {
  const RunResult run = RunToEnd(DevhostCommand({"--help"}));
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
  for (const char* flag : {"--plugin",
                           "--port",
                           "--baud",
                           "--parity",
                           "--stop-bits",
                           "--slave",
                           "--device-id",
                           "--settings",
                           "--interval",
                           "--timeout",
                           "--retries",
                           "--echo",
                           "--rounds",
                           "--events",
                           "--history",
                           "--config",
                           "--simulate",
                           "--sim-args",
                           "--view",
                           "--plugin-log",
                           "--version",
                           "--mqtt",
                           "--mqtt-ca",
                           "--mqtt-user",
                           "--mqtt-password-file",
                           "--mqtt-prefix",
                           "--mqtt-records",
                           "--mqtt-discovery",
                           "--mqtt-states-qos",
                           "--mqtt-values-qos",
                           "devhost scan --port"}) {
    EXPECT_NE(run.out.find(flag), std::string::npos) << flag;
  }
}

// The output has to begin with the given text. In the version rows that text includes the newline,
// so a longer version string with the same beginning would not pass. The capital in Usage is
// devhost's alone.
TEST(DevhostCli, ShortHelpAndVersionOnBothPrograms) {
  const struct {
    std::vector<std::string> command;
    std::string starts;
  } cases[] = {
      {DevhostCommand({"-h"}), "Usage: devhost"},
      {DevhostCommand({"--version"}), std::string("devhost ") + IGNTC_VERSION + "\n"},
      {SimCommand({"-h"}), "usage: igntc-sim"},
      {SimCommand({"--version"}), std::string("igntc-sim ") + IGNTC_VERSION + "\n"},
  };
  for (const auto& c : cases) {
    const RunResult run = RunToEnd(c.command);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << c.starts;
    EXPECT_EQ(run.out.rfind(c.starts, 0), 0U) << run.out;
  }
}

}  // namespace
