#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "events.h"
#include "json_text.h"

namespace services {

// A check's members from "seq" to "description".
void AddCheckTexts(JsonObjectText& object, const BoolCheckEvent& check);

// The members AddCheckTexts writes, kept by seq: a device reports its checks
// with the same texts every round, and the devices of one model share them,
// so each is written once and copied after. A check whose texts differ from
// those kept under its seq replaces them.
class CheckMembers {
 public:
  // The members' text as JsonObjectText::AddMembers takes it.
  std::string_view Of(const BoolCheckEvent& check);

 private:
  struct Kept {
    bool used = false;
    int seq = 0;
    std::string id;
    std::string code;
    std::string category;
    std::string description;
    std::string members;
  };

  // Seqs of one model are small and distinct: one place each, a bounded table.
  static constexpr std::size_t kPlaces = 512;

  std::vector<Kept> kept_;
};

}  // namespace services
