#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace view {

// The terminal columns text takes; CJK characters take two.
std::size_t Columns(const std::string& text);

// Cuts text to width terminal columns, never inside a character.
std::string FitColumns(const std::string& text, std::size_t width);

// Text in lines of at most width columns, broken at blanks; a word longer
// than a line is broken where it must be. Blank text is one empty line.
std::vector<std::string> Wrap(const std::string& text, std::size_t width);

// Exactly count lines: the text wrapped to width after indent (the first
// line after first, when given), the last line ending in "…" when more would
// follow, and empty lines after a short text.
std::vector<std::string> FixedLines(const std::string& first, const std::string& text,
                                    std::size_t width, std::size_t count);

}  // namespace view
