#include "table_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "services/json_text.h"

namespace history {
namespace {

// What a buffered writer holds before it hands it to the stream.
constexpr std::size_t kFlushAt = 1 << 16;

std::string HeadText(const ColumnHead& head) {
  return head.unit.empty() ? head.name : head.name + " (" + head.unit + ")";
}

// Text written into one buffer, handed to the stream in large writes.
class BufferedOutput {
 public:
  explicit BufferedOutput(std::ostream& out) : out_(out) {}
  BufferedOutput(const BufferedOutput&) = delete;
  BufferedOutput& operator=(const BufferedOutput&) = delete;
  ~BufferedOutput() { Flush(); }

  // Room for most more bytes at the end (at most kFlushAt); EndAt says
  // where what was written there ends.
  char* Room(std::size_t most) {
    if (length_ + most > sizeof text_) {
      Flush();
    }
    return text_ + length_;
  }
  void EndAt(const char* end) { length_ = static_cast<std::size_t>(end - text_); }
  void Append(std::string_view text) {
    if (text.size() > kFlushAt) {
      Flush();
      out_.write(text.data(), static_cast<std::streamsize>(text.size()));
      return;
    }
    EndAt(std::copy(text.begin(), text.end(), Room(text.size())));
  }
  void Append(char c) { EndAt(std::copy_n(&c, 1, Room(1))); }
  void Flush() {
    out_.write(text_, static_cast<std::streamsize>(length_));
    length_ = 0;
  }

 private:
  std::ostream& out_;
  char text_[2 * kFlushAt];
  std::size_t length_ = 0;
};

// A table in one buffer: numbers are written alike, after what the format
// puts before each cell.
class BufferedTable : public TableWriter {
 public:
  explicit BufferedTable(std::ostream& out) : out_(out) {}

  void Whole(std::int64_t value) final {
    BeforeCell();
    char* const at = out_.Room(24);
    out_.EndAt(std::to_chars(at, at + 24, value).ptr);
  }
  void Number(double value) final {
    BeforeCell();
    out_.EndAt(WriteNumberText(out_.Room(kMostNumberText), value));
  }
  void Finish() final { out_.Flush(); }

 protected:
  virtual void BeforeCell() = 0;

  BufferedOutput out_;
};

class CsvWriter : public BufferedTable {
 public:
  CsvWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : BufferedTable(out) {
    for (const ColumnHead& head : heads) {
      CsvWriter::Text(HeadText(head));
    }
    CsvWriter::EndRow();
  }

  void Text(std::string_view text) override {
    BeforeCell();
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
      out_.Append(text);
      return;
    }
    out_.Append('"');
    for (const char c : text) {
      out_.Append(c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1));
    }
    out_.Append('"');
  }
  void EndRow() override {
    out_.Append("\r\n");
    first_ = true;
  }

 private:
  // The comma before every cell but the first.
  void BeforeCell() override {
    if (!first_) {
      out_.Append(',');
    }
    first_ = false;
  }

  bool first_ = true;
};

class JsonLinesWriter : public BufferedTable {
 public:
  JsonLinesWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : BufferedTable(out) {
    for (const ColumnHead& head : heads) {
      keys_.push_back(services::JsonQuoted(head.name) + ":");
    }
  }

  void Text(std::string_view text) override {
    BeforeCell();
    out_.Append(services::JsonQuoted(text));
  }
  void EndRow() override {
    out_.Append(cell_ == 0 ? "{}\n" : "}\n");
    cell_ = 0;
  }

 private:
  // The brace or comma, then the cell's key.
  void BeforeCell() override {
    out_.Append(cell_ == 0 ? '{' : ',');
    out_.Append(keys_[cell_++]);
  }

  std::vector<std::string> keys_;  // quoted, with the colon
  std::size_t cell_ = 0;
};

class TextWriter : public TableWriter {
 public:
  TextWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : out_(out) {
    rows_.emplace_back();
    for (const ColumnHead& head : heads) {
      rows_.back().push_back(HeadText(head));
    }
    rows_.emplace_back();
  }

  void Whole(std::int64_t value) override { rows_.back().push_back(std::to_string(value)); }
  void Number(double value) override { rows_.back().push_back(NumberText(value)); }
  void Text(std::string_view text) override { rows_.back().emplace_back(text); }
  void EndRow() override { rows_.emplace_back(); }

  void Finish() override {
    rows_.pop_back();  // the row after the last
    std::vector<std::size_t> widths;
    for (const auto& row : rows_) {
      widths.resize(std::max(widths.size(), row.size()));
      for (std::size_t i = 0; i < row.size(); ++i) {
        widths[i] = std::max(widths[i], Width(row[i]));
      }
    }
    for (const auto& row : rows_) {
      std::string line;
      for (std::size_t i = 0; i < row.size(); ++i) {
        line += row[i];
        if (i + 1 < row.size()) {
          line += std::string(widths[i] - Width(row[i]) + 2, ' ');
        }
      }
      out_ << line << "\n";
    }
    rows_.clear();
  }

 private:
  // Characters, not bytes: UTF-8 continuation bytes take no column. Chinese
  // text takes two columns a character on most terminals; close enough for
  // the last column, where the controller's texts go.
  static std::size_t Width(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
  }

  std::ostream& out_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace

void TableWriter::Row(const std::vector<Cell>& cells) {
  for (const Cell& cell : cells) {
    if (const auto* whole = std::get_if<std::int64_t>(&cell)) {
      Whole(*whole);
    } else if (const auto* number = std::get_if<double>(&cell)) {
      Number(*number);
    } else {
      Text(std::get<std::string>(cell));
    }
  }
  EndRow();
}

std::unique_ptr<TableWriter> MakeWriter(Format format, std::ostream& out,
                                        const std::vector<ColumnHead>& heads) {
  switch (format) {
    case Format::kCsv:
      return std::make_unique<CsvWriter>(out, heads);
    case Format::kJsonLines:
      return std::make_unique<JsonLinesWriter>(out, heads);
    case Format::kText:
      break;
  }
  return std::make_unique<TextWriter>(out, heads);
}

char* WriteNumberText(char* to, double value) {
  return std::to_chars(to, to + kMostNumberText, value, std::chars_format::general, 10).ptr;
}

std::string NumberText(double value) {
  char text[kMostNumberText];
  return std::string(text, WriteNumberText(text, value));
}

}  // namespace history
