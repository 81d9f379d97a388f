#include "text_layout.h"

#include <algorithm>
#include <utility>

#include "printable_text.h"

namespace view {
namespace {

constexpr char kEllipsis[] = "\xE2\x80\xA6";  // …

// Bytes of the UTF-8 character starting with lead, and the columns it takes.
std::pair<std::size_t, std::size_t> Character(unsigned char lead) {
  if (lead < 0x80) {
    return {1, 1};
  }
  if (lead >= 0xF0) {
    return {4, 2};
  }
  if (lead >= 0xE0) {
    // E3 to E9 and EA to ED cover the CJK blocks and full-width forms.
    return {3, lead >= 0xE3 && lead <= 0xED ? 2 : 1};
  }
  return {2, 1};
}

}  // namespace

std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto [bytes, wide] = Character(static_cast<unsigned char>(text[at]));
    columns += wide;
    at += bytes;
  }
  return columns;
}

std::string FitColumns(const std::string& text, std::size_t width) {
  std::size_t columns = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto [bytes, wide] = Character(static_cast<unsigned char>(text[at]));
    if (columns + wide > width) {
      break;
    }
    columns += wide;
    at += bytes;
  }
  return text.substr(0, std::min(at, text.size()));
}

std::vector<std::string> Wrap(const std::string& text, std::size_t width) {
  width = std::max<std::size_t>(width, 1);
  std::vector<std::string> lines;
  std::string line;
  std::string blanks;  // between the line's last word and the next, kept within a line
  std::size_t at = text.find_first_not_of(' ');
  while (at != std::string::npos) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    std::string word = text.substr(at, end - at);
    at = text.find_first_not_of(' ', end);
    if (!line.empty() && Columns(line) + blanks.size() + Columns(word) <= width) {
      line += blanks + word;
    } else {
      if (!line.empty()) {
        lines.push_back(line);
      }
      // A word wider than a line, such as a long path, is broken where it must be.
      while (Columns(word) > width) {
        const std::string piece = FitColumns(word, width);
        lines.push_back(piece);
        word.erase(0, piece.size());
      }
      line = word;
    }
    blanks.assign(at == std::string::npos ? 0 : at - end, ' ');
  }
  if (!line.empty() || lines.empty()) {
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> FixedLines(const std::string& first, const std::string& text,
                                    std::size_t width, std::size_t count) {
  const std::string indent(Columns(first), ' ');
  const std::size_t room = width > indent.size() ? width - indent.size() : 1;
  std::vector<std::string> wrapped = Wrap(Printable(text), room);
  if (wrapped.size() > count && count > 0) {
    wrapped.resize(count);
    std::string& last = wrapped.back();
    last = (Columns(last) < room ? last : FitColumns(last, room - 1)) + kEllipsis;
  }
  wrapped.resize(count);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string line = (i == 0 ? first : indent) + wrapped[i];
    lines.push_back(wrapped[i].empty() && i > 0 ? "" : FitColumns(line, width));
  }
  return lines;
}

}  // namespace view
