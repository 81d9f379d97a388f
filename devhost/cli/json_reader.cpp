#include "json_reader.h"

#include <json/reader.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "regular_file.h"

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

// jsoncpp's strict mode still lets a comment inside a value pass. A '/'
// outside a string is never JSON, so the first one is refused here, at its
// line and column as the parser would give them.
void RefuseComments(const std::string& text, const std::string& path) {
  bool in_string = false;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '\n') {
      ++line;
      line_start = at + 1;
    } else if (c == '/') {
      throw JsonError(JsonError::Kind::kNotJson, path,
                      "Line " + std::to_string(line) + ", Column " +
                          std::to_string(at - line_start + 1) +
                          " Comments are not allowed in strict JSON");
    }
  }
}

Json::Value Parse(const std::string& text, const std::string& path) {
  RefuseComments(text, path);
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
  int fd = -1;
  try {
    fd = OpenRegularFile(path, O_RDONLY);
  } catch (const FileRefused& refused) {
    throw JsonError(JsonError::Kind::kUnreadable, path, refused.detail());
  }
  // Read one byte past the bound, so a file that grows without end stops there.
  std::string text;
  char chunk[65536];
  ssize_t got = 0;
  while (text.size() <= max_bytes && (got = ::read(fd, chunk, sizeof chunk)) != 0) {
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      break;
    }
    text.append(chunk, static_cast<std::size_t>(got));
  }
  const int read_error = got < 0 ? errno : 0;
  ::close(fd);
  if (text.size() > max_bytes) {
    throw JsonError(JsonError::Kind::kUnreadable, path,
                    "larger than " + std::to_string(max_bytes) + " bytes");
  }
  if (read_error != 0) {
    throw JsonError(JsonError::Kind::kUnreadable, path, std::strerror(read_error));
  }
  return text;
}

Json::Value ParseJson(const std::string& text) { return Parse(text, ""); }

Json::Value ReadJsonFile(const std::string& path) { return Parse(ReadTextFile(path), path); }

}  // namespace cli
