/*
 * Parses one file strictly, with repeated keys and text after the document counted as errors, and
 * turns a failure into a one-line message.
 */
#include "json_file.h"

#include <json/reader.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "options.h"

Json::Value ReadJsonFile(const std::string& path, const std::string& what) {
  std::ifstream file(path);
  if (!file) {
    throw UsageError("cannot read " + what + " " + path + ": " + std::strerror(errno));
  }
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  builder["rejectDupKeys"] = true;
  Json::Value value;
  std::string errors;
  if (!Json::parseFromStream(builder, file, &value, &errors)) {
    // Keeps the first two lines of the parser's text. With fewer newlines find gives npos, and the
    // whole text is kept.
    const std::string first = errors.substr(0, errors.find('\n', errors.find('\n') + 1));
    std::string line = first;
    for (char& c : line) {
      if (c == '\n') {
        c = ' ';
      }
    }
    throw UsageError(what + " " + path + " is not valid JSON: " + line);
  }
  return value;
}
