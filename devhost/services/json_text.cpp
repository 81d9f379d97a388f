#include "json_text.h"

#include <json/writer.h>

#include <charconv>
#include <cmath>
#include <memory>
#include <sstream>

#include "utf8.h"

namespace services {
namespace {

std::unique_ptr<Json::StreamWriter> NewStringWriter() {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
}

}  // namespace

std::string JsonNumber(float value) {
  if (!std::isfinite(value)) {
    return "null";
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) {
    text += ".0";  // keep it a real number for readers that tell them apart
  }
  return text;
}

std::string JsonQuoted(const std::string& text) {
  // A writer keeps state while writing, so each thread has its own.
  thread_local const std::unique_ptr<Json::StreamWriter> writer = NewStringWriter();
  std::ostringstream out;
  writer->write(Json::Value(ValidUtf8(text)), &out);
  return out.str();
}

JsonObjectText& JsonObjectText::Add(const std::string& key, const std::string& value) {
  return AddRaw(key, JsonQuoted(value));
}

JsonObjectText& JsonObjectText::Add(const std::string& key, const char* value) {
  return AddRaw(key, JsonQuoted(value));
}

JsonObjectText& JsonObjectText::Add(const std::string& key, bool value) {
  return AddRaw(key, value ? "true" : "false");
}

JsonObjectText& JsonObjectText::Add(const std::string& key, float value) {
  return AddRaw(key, JsonNumber(value));
}

JsonObjectText& JsonObjectText::Add(const std::string& key, const JsonObjectText& object) {
  return AddRaw(key, object.Text());
}

std::string JsonObjectText::Text() const { return "{" + members_ + "}"; }

JsonObjectText& JsonObjectText::AddRaw(const std::string& key, const std::string& json) {
  if (!members_.empty()) {
    members_ += ',';
  }
  members_ += JsonQuoted(key);
  members_ += ':';
  members_ += json;
  return *this;
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string text = "[";
  for (const std::string& item : items) {
    text += (text.size() > 1 ? "," : "") + item;
  }
  return text + "]";
}

}  // namespace services
