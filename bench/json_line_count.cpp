// Builds N check-event lines for an instruction count under callgrind, with
// devhost's own JSON writer or with RapidJSON's Writer:
//   json_line_count own|rapidjson N
// The lines are those of a steady round (ASCII keys, ids and codes, Chinese
// category and description), the time already formatted; the difference
// between two counts over the difference in N is the cost of one line.
// RapidJSON writes control characters as \u001F where devhost writes
// \u001f and has no replacement of ill-formed UTF-8: it is measured on text
// where both write the same bytes.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include "services/json_text.h"

namespace {

const std::string kStarted = "\xE6\xB2\xB9\xE6\x9C\xBA\xE5\x90\xAF\xE5\x8A\xA8";  // 油机启动
const std::string kTime = "2026-12-19T03:29:20.369+00:00";

std::size_t OwnLine(services::JsonObjectText& line, int seq) {
  line.Clear();
  line.Add("event", "check")
      .Add("time", kTime)
      .Add("device", 1U)
      .Add("round", std::uint64_t{1})
      .Add("seq", seq)
      .Add("id", "igntc_0")
      .Add("code", "05009")
      .Add("category", kStarted)
      .Add("description", kStarted)
      .Add("value", false);
  return line.Line().size();
}

std::size_t RapidJsonLine(rapidjson::StringBuffer& buffer, int seq) {
  buffer.Clear();
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  const auto text = [&writer](const std::string& s) {
    writer.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  };
  writer.StartObject();
  writer.Key("event");
  writer.String("check");
  writer.Key("time");
  text(kTime);
  writer.Key("device");
  writer.Uint(1);
  writer.Key("round");
  writer.Uint64(1);
  writer.Key("seq");
  writer.Int(seq);
  writer.Key("id");
  writer.String("igntc_0");
  writer.Key("code");
  writer.String("05009");
  writer.Key("category");
  text(kStarted);
  writer.Key("description");
  text(kStarted);
  writer.Key("value");
  writer.Bool(false);
  writer.EndObject();
  buffer.Put('\n');
  return buffer.GetSize();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string writer = argc == 3 ? argv[1] : "";
  const long lines = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if ((writer != "own" && writer != "rapidjson") || lines <= 0) {
    std::cerr << "usage: json_line_count own|rapidjson LINES\n";
    return 2;
  }
  std::size_t bytes = 0;
  if (writer == "own") {
    services::JsonObjectText line;
    for (long i = 0; i < lines; ++i) {
      bytes += OwnLine(line, static_cast<int>(i));
    }
  } else {
    rapidjson::StringBuffer buffer;
    for (long i = 0; i < lines; ++i) {
      bytes += RapidJsonLine(buffer, static_cast<int>(i));
    }
  }
  std::cout << bytes << " bytes\n";
  return 0;
}
