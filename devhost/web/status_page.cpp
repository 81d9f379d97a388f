/*
 * Fills the response's nonce into a fresh copy of the compiled-in page, wherever the mark stands.
 */
#include "status_page.h"

namespace web {

// page/status.html, made into page_text.cpp by CMake.
extern const char kPageText[];

std::string StatusPage(const std::string& nonce) {
  static const std::string kMark = "@NONCE@";
  std::string page = kPageText;
  for (std::size_t at = page.find(kMark); at != std::string::npos; at = page.find(kMark, at)) {
    page.replace(at, kMark.size(), nonce);
    // Steps past the inserted nonce, so the search never looks inside it and is sure to end.
    at += nonce.size();
  }
  return page;
}

}  // namespace web
