#include "table_writer.h"

#include <algorithm>
#include <cstdio>

#include "services/json_text.h"

namespace history {
namespace {

std::string CellText(const Cell& cell) {
  if (const auto* whole = std::get_if<std::int64_t>(&cell)) {
    return std::to_string(*whole);
  }
  if (const auto* number = std::get_if<double>(&cell)) {
    return NumberText(*number);
  }
  return std::get<std::string>(cell);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c == '"' ? "\"\"" : std::string(1, c);
  }
  return quoted + "\"";
}

class CsvWriter : public TableWriter {
 public:
  CsvWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : out_(out) {
    std::vector<Cell> names;
    for (const ColumnHead& head : heads) {
      names.emplace_back(head.unit.empty() ? head.name : head.name + " (" + head.unit + ")");
    }
    Row(names);
  }

  void Row(const std::vector<Cell>& cells) override {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      line += (i > 0 ? "," : "") + CsvField(CellText(cells[i]));
    }
    out_ << line << "\r\n";
  }

 private:
  std::ostream& out_;
};

class JsonLinesWriter : public TableWriter {
 public:
  JsonLinesWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : out_(out) {
    for (const ColumnHead& head : heads) {
      keys_.push_back(services::JsonQuoted(head.name) + ":");
    }
  }

  void Row(const std::vector<Cell>& cells) override {
    std::string line = "{";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const auto* text = std::get_if<std::string>(&cells[i]);
      line += (i > 0 ? "," : "") + keys_[i] +
              (text != nullptr ? services::JsonQuoted(*text) : CellText(cells[i]));
    }
    out_ << line << "}\n";
  }

 private:
  std::ostream& out_;
  std::vector<std::string> keys_;  // quoted, with the colon
};

class TextWriter : public TableWriter {
 public:
  TextWriter(std::ostream& out, const std::vector<ColumnHead>& heads) : out_(out) {
    std::vector<std::string> names;
    for (const ColumnHead& head : heads) {
      names.push_back(head.unit.empty() ? head.name : head.name + " (" + head.unit + ")");
    }
    rows_.push_back(names);
  }

  void Row(const std::vector<Cell>& cells) override {
    std::vector<std::string> texts;
    for (const Cell& cell : cells) {
      texts.push_back(CellText(cell));
    }
    rows_.push_back(texts);
  }

  void Finish() override {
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

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace history
