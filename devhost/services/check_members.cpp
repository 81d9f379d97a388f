/*
 * Writes a check's members as JSON text and reuses that text while seq and the four strings stay
 * equal.
 */
#include "check_members.h"

namespace services {

void AddCheckTexts(JsonObjectText& object, const BoolCheckEvent& check) {
  object.Add("seq", check.seq)
      .Add("id", check.id)
      .Add("code", check.code)
      .Add("category", check.category)
      .Add("description", check.description);
}

std::string_view CheckMembers::Of(const BoolCheckEvent& check) {
  if (kept_.empty()) {
    kept_.resize(kPlaces);
  }
  // The cast keeps a negative seq inside the table. Seqs 1 and 513 share place 1 and replace each
  // other.
  Kept& kept = kept_[static_cast<unsigned>(check.seq) % kPlaces];
  if (kept.used && kept.seq == check.seq && kept.id == check.id && kept.code == check.code &&
      kept.category == check.category && kept.description == check.description) {
    // The view points into the table, so a later replacement of this place invalidates it.
    return kept.members;
  }
  JsonObjectText members;
  AddCheckTexts(members, check);
  kept.used = true;
  kept.seq = check.seq;
  kept.id = check.id;
  kept.code = check.code;
  kept.category = check.category;
  kept.description = check.description;
  kept.members = members.Members();
  return kept.members;
}

}  // namespace services
