#include "json_reader.h"

#include <json/reader.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

namespace cli {
namespace {

std::string Describe(JsonError::Kind kind, const std::string& path, const std::string& detail) {
  const std::string what =
      (kind == JsonError::Kind::kUnreadable ? "cannot read: " : "bad JSON: ") + detail;
  return path.empty() ? what : path + ": " + what;
}

// jsoncpp's report is a location line ("* Line 3, Column 5") and a message
// line; one line of both, without the bullet.
std::string FirstComplaint(const std::string& errors) {
  std::string first = errors.substr(0, errors.find('\n', errors.find('\n') + 1));
  if (first.rfind("* ", 0) == 0) {
    first.erase(0, 2);
  }
  std::string line;
  for (const char c : first) {
    const bool space = c == '\n' || c == ' ';
    if (!space || (!line.empty() && line.back() != ' ')) {
      line += space ? ' ' : c;
    }
  }
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

Json::Value Parse(const std::string& text, const std::string& path) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (reader->parse(text.data(), text.data() + text.size(), &root, &errors)) {
      return root;
    }
  } catch (const Json::Exception& error) {
    // The reader throws where it gives up (nesting too deep) instead of reporting.
    errors = error.what();
  }
  throw JsonError(JsonError::Kind::kNotJson, path, FirstComplaint(errors));
}

}  // namespace

JsonError::JsonError(Kind kind, std::string path, std::string detail)
    : std::runtime_error(Describe(kind, path, detail)),
      kind_(kind),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

std::string ReadTextFile(const std::string& path, std::size_t max_bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw JsonError(JsonError::Kind::kUnreadable, path, std::strerror(errno));
  }
  // Read one byte past the bound, so an endless input (/dev/zero) stops there.
  std::string text;
  char chunk[65536];
  while (text.size() <= max_bytes && file.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(file.gcount()));
  }
  if (text.size() > max_bytes) {
    throw JsonError(JsonError::Kind::kUnreadable, path,
                    "larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (file.bad()) {
    throw JsonError(JsonError::Kind::kUnreadable, path, "read failed");
  }
  return text;
}

Json::Value ParseJson(const std::string& text) { return Parse(text, ""); }

Json::Value ReadJsonFile(const std::string& path) { return Parse(ReadTextFile(path), path); }

}  // namespace cli
