/*
 * Checks that cli::ParseJson takes strict JSON only and that cli::ReadJsonFile puts the file's
 * path into the same kind of error. Text cases call the parser directly, while file cases write
 * their input with TempFile and read it back by path. Failures are examined through the parts of
 * JsonError: bare text leaves the path empty, and what() joins the parts into one message.
 */
#include "cli/json_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using Kind = cli::JsonError::Kind;

// The unnamed stream is destroyed at the end of its statement, which flushes and closes the file,
// so the returned path can be read at once. A second call with the same name overwrites the first
// file.
std::string TempFile(const std::string& name, const std::string& content) {
  const std::string path = testing::TempDir() + "json_reader_test_" + name;
  std::ofstream(path) << content;
  return path;
}

TEST(JsonReader, ReadsObjectsAndArrays) {
  EXPECT_EQ(cli::ParseJson(R"({"a": [1, 2.5, "x"]})")["a"][1].asDouble(), 2.5);
  EXPECT_EQ(cli::ParseJson("[true]")[0].asBool(), true);
  EXPECT_EQ(cli::ParseJson(R"({"port": "/dev/tty\"/*", "b": "//"})")["b"].asString(), "//")
      << "a slash inside a string is no comment";
  const std::string path = TempFile("good.json", "{\"devices\": []}\n");
  EXPECT_TRUE(cli::ReadJsonFile(path).isMember("devices"));
}

TEST(JsonReader, RefusesWhatIsNotStrictJsonOnOneLine) {
  const char* kNotStrict[] = {
      "",
      "{\"a\": 1} x",          // something after the value
      "{\"a\": 1, \"a\": 2}",  // a key twice
      "// a comment\n{}",      // a comment
      "{\"a\": /* 2 */ 1}",    // inside a value, which jsoncpp's strict mode lets pass
      "[1 // one\n]",
      "{'a': 1}",          // single quotes
      "5",                 // not an object or array at the top
      "{\"a\": [1, 2,]}",  // a dropped value
      "{\"a\": NaN}",
  };
  for (const char* text : kNotStrict) {
    try {
      cli::ParseJson(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const cli::JsonError& error) {
      EXPECT_EQ(error.kind(), Kind::kNotJson) << text;
      EXPECT_TRUE(error.path().empty());
      EXPECT_FALSE(error.detail().empty()) << text;
      EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << error.what();
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(std::string(error.what()).rfind("bad JSON: ", 0), 0U) << error.what();
    }
  }
}

TEST(JsonReader, ACommentIsShownWhereItStarts) {
  try {
    cli::ParseJson("{\"a\": \"x\",\n  \"b\": 1 /* why */}");
    ADD_FAILURE() << "accepted";
  } catch (const cli::JsonError& error) {
    // Columns count from 1: two spaces, "b":, a space, the 1 and another space fill columns 1 to 9
    // of the second line, so the slash is in column 10.
    EXPECT_EQ(error.detail(), "Line 2, Column 10 Comments are not allowed in strict JSON");
  }
}

TEST(JsonReader, DeepNestingIsAnErrorNotACrash) {
  // The brackets balance, so only the depth of 100000 can be the reason for refusing this text.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_THROW(cli::ParseJson(deep), cli::JsonError);
}

TEST(JsonReader, FileErrorsNameTheFile) {
  const std::string broken = TempFile("broken.json", "{\"appSetting\": ");
  try {
    cli::ReadJsonFile(broken);
    ADD_FAILURE() << "accepted";
  } catch (const cli::JsonError& error) {
    EXPECT_EQ(error.kind(), Kind::kNotJson);
    EXPECT_EQ(error.path(), broken);
    // The message is compared only up to the line number, which leaves the parser's own wording
    // after it free.
    EXPECT_EQ(std::string(error.what()).rfind(broken + ": bad JSON: Line 1", 0), 0U)
        << error.what();
  }
  const std::string missing = testing::TempDir() + "json_reader_test_missing.json";
  try {
    cli::ReadJsonFile(missing);
    ADD_FAILURE() << "read a missing file";
  } catch (const cli::JsonError& error) {
    EXPECT_EQ(error.kind(), Kind::kUnreadable);
    EXPECT_EQ(error.detail(), "No such file or directory");
    EXPECT_EQ(std::string(error.what()), missing + ": cannot read: No such file or directory");
  }
}

}  // namespace
