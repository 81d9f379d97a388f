/*
 * Turns the JSON text of a device profile into a DeviceProfile, or throws a ProfileError at the
 * first fault. LoadProfile reads the file and passes its text to ParseProfile, which parses it
 * strictly and runs a reader for each section. The sections are read in an order that lets later
 * ones be checked against earlier ones: values and summary items need the record, and the point
 * lists need the points. The readers copy strings and numbers out, so the result holds no
 * reference to the parsed document.
 */
#include "profile_reader.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/json_reader.h"

// The profile is read with RapidJSON's parser: it is the largest file a host
// reads at start, and jsoncpp took most of the start-up to build its tree.
namespace profile {
namespace {

using Value = rapidjson::Value;

// Where a value sits in the profile ("record[2].type"), spelled out only for
// a message. A place refers to its parent, which outlives it.
class Place {
 public:
  Place() = default;
  // Keeps a view of the key, not a copy, so the key's characters must outlive the place too.
  Place(const Place& parent, std::string_view key) : parent_(&parent), key_(key) {}
  Place(const Place& parent, rapidjson::SizeType index) : parent_(&parent), index_(index) {}

  std::string Text() const {
    if (parent_ == nullptr) {
      return "";
    }
    // Builds the path from the root down by recursion: "record", then "record[2]", then
    // "record[2].type".
    const std::string before = parent_->Text();
    // An empty key is legal JSON, so an empty key_ alone does not mean an index; only a place
    // without an index is then taken as a key.
    if (!key_.empty() || index_ == kNoIndex) {
      return before.empty() ? std::string(key_) : before + "." + std::string(key_);
    }
    return before + "[" + std::to_string(index_) + "]";
  }

 private:
  static constexpr rapidjson::SizeType kNoIndex = std::numeric_limits<rapidjson::SizeType>::max();

  const Place* parent_ = nullptr;
  std::string_view key_;
  rapidjson::SizeType index_ = kNoIndex;
};

[[noreturn]] void Fail(const Place& where, const std::string& what) {
  // The root's text is empty, so a fault in the document as a whole is reported under "profile".
  const std::string text = where.Text();
  throw ProfileError((text.empty() ? "profile" : text) + ": " + what);
}

std::string_view Name(const Value& string) {
  return {string.GetString(), string.GetStringLength()};
}

// The member of an object, or null when it has none.
const Value& At(const Value& object, const char* key) {
  // Static, because callers get a reference to it. Its type is null, so a missing member fails the
  // caller's type check instead of needing a test of its own.
  static const Value kNull;
  const auto member = object.FindMember(key);
  return member == object.MemberEnd() ? kNull : member->value;
}

// Tells a missing member from one written as null: the latter is present, and its reader refuses
// it for its type.
bool Has(const Value& object, const char* key) {
  return object.FindMember(key) != object.MemberEnd();
}

// An object with no key twice, holding every required key and no key
// outside the two lists.
const Value& Object(const Value& value, const Place& where,
                    std::initializer_list<const char*> required,
                    std::initializer_list<const char*> optional = {}) {
  // Comes first because FindMember and the member iterators may only be used on an object.
  if (!value.IsObject()) {
    Fail(where, "expected an object");
  }
  for (const char* key : required) {
    if (!Has(value, key)) {
      Fail(Place(where, key), "missing");
    }
  }
  for (auto member = value.MemberBegin(); member != value.MemberEnd(); ++member) {
    const std::string_view key = Name(member->name);
    // RapidJSON keeps both members of a repeated key, and FindMember would silently use the first.
    // The scan stays short: the members before this one are distinct and known, so there are no
    // more of them than allowed keys.
    for (auto before = value.MemberBegin(); before != member; ++before) {
      if (Name(before->name) == key) {
        Fail(Place(where, key), "duplicate key");
      }
    }
    bool known = false;
    for (const auto& keys : {required, optional}) {
      for (const char* allowed : keys) {
        known = known || key == allowed;
      }
    }
    if (!known) {
      Fail(Place(where, key), "unknown key");
    }
  }
  return value;
}

// An object whose keys are data (ids, numbers), not names of its own; the
// caller refuses a key given twice.
const Value& Table(const Value& value, const Place& where) {
  if (!value.IsObject()) {
    Fail(where, "expected an object");
  }
  return value;
}

const Value& Array(const Value& value, const Place& where) {
  if (!value.IsArray()) {
    Fail(where, "expected an array");
  }
  return value;
}

std::string Text(const Value& value, const Place& where, bool may_be_empty = false) {
  // The type is tested before the length, which only a string has. may_be_empty is for units,
  // where an empty text means none.
  if (!value.IsString() || (!may_be_empty && value.GetStringLength() == 0)) {
    Fail(where, may_be_empty ? "expected a string" : "expected a non-empty string");
  }
  return std::string(Name(value));
}

// A whole number, written with or without a fraction of zero ("7", "7.0").
bool WholeNumberIn(const Value& value, std::uint64_t min, std::uint64_t max,
                   std::uint64_t& number) {
  // Holds for non-negative integers that fit 64 bits. A negative integer is neither this nor a
  // double, so it is refused below.
  if (value.IsUint64()) {
    number = value.GetUint64();
  } else if (value.IsDouble() && value.GetDouble() >= 0.0 && value.GetDouble() < 0x1p64 &&
             std::floor(value.GetDouble()) == value.GetDouble()) {
    // The cast is defined only for values that fit the target, hence the test against 2^64 before
    // it. 7.0 becomes 7; 7.5 fails the floor test.
    number = static_cast<std::uint64_t>(value.GetDouble());
  } else {
    return false;
  }
  return number >= min && number <= max;
}

std::uint64_t WholeNumber(const Value& value, const Place& where, std::uint64_t min,
                          std::uint64_t max) {
  std::uint64_t number = 0;
  if (!WholeNumberIn(value, min, max, number)) {
    Fail(where,
         "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return number;
}

// A size or offset in the record; max keeps it within size_t.
std::size_t Size(const Value& value, const Place& where, std::size_t min, std::size_t max) {
  // The cast loses nothing, since max is itself a size_t and the number is at most max.
  return static_cast<std::size_t>(WholeNumber(value, where, min, max));
}

FieldType TypeNamed(const Value& value, const Place& where) {
  const std::string name = Text(value, where);
  if (name == "u16") {
    return FieldType::kUnsigned16;
  }
  if (name == "s16") {
    return FieldType::kSigned16;
  }
  if (name == "u32") {
    return FieldType::kUnsigned32;
  }
  if (name == "ttime") {
    return FieldType::kTimeStamp;
  }
  // Names are matched exactly, so "U16" ends here as well.
  Fail(where, "\"" + name + "\" is not one of u16, s16, u32, ttime");
}

// "Line 3, Column 5" of a byte offset into the text.
std::string LineAndColumn(const std::string& text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t at = 0; at < offset && at < text.size(); ++at) {
    if (text[at] == '\n') {
      ++line;
      line_start = at + 1;
    }
  }
  return "Line " + std::to_string(line) + ", Column " + std::to_string(offset - line_start + 1);
}

// Strict JSON: no comments, no trailing commas, no NaN, nothing after the
// value; numbers read exactly as strtod reads them.
void ParseStrictJson(const std::string& text, rapidjson::Document& root) {
  // The iterative flag makes the parser keep its own stack, so deeply nested input does not use up
  // the call stack. Passing the size means that the text's end is not sought by a terminating
  // zero.
  root.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag>(text.data(),
                                                                                  text.size());
  if (root.HasParseError()) {
    throw ProfileError("not valid JSON: " + LineAndColumn(text, root.GetErrorOffset()) + " " +
                       rapidjson::GetParseError_En(root.GetParseError()));
  }
}

std::vector<RecordField> ReadRecord(const Value& fields, std::size_t record_size) {
  const Place record_place(Place(), "record");
  std::vector<RecordField> record;
  std::set<std::string> names;
  // The byte after the last field read. Fields must come in ascending offset order; gaps between
  // them are allowed.
  std::size_t end_of_last = 0;
  // Array runs before the first access to fields[i], so a value that is no array is refused before
  // it is indexed.
  for (rapidjson::SizeType i = 0; i < Array(fields, record_place).Size(); ++i) {
    const Place where(record_place, i);
    const Value& json =
        Object(fields[i], where, {"name", "offset", "type"}, {"count", "scale", "unit"});
    RecordField field;
    field.name = Text(At(json, "name"), Place(where, "name"));
    // Offset and count are each limited to record_size, which ParseProfile keeps at 65535 or less,
    // so the sum of offset and size below cannot overflow. An offset equal to record_size passes
    // here but fails the end check, as an element takes up space.
    field.offset = Size(At(json, "offset"), Place(where, "offset"), 0, record_size);
    field.type = TypeNamed(At(json, "type"), Place(where, "type"));
    if (Has(json, "count")) {
      field.count = Size(At(json, "count"), Place(where, "count"), 1, record_size);
    }
    if (Has(json, "scale")) {
      const Value& scale = At(json, "scale");
      // GetDouble may only be called on a number, so IsNumber is tested first. A negative scale is
      // accepted.
      if (!scale.IsNumber() || !std::isfinite(scale.GetDouble()) || scale.GetDouble() == 0.0) {
        Fail(Place(where, "scale"), "expected a number other than 0");
      }
      field.scale = scale.GetDouble();
    }
    if (Has(json, "unit")) {
      field.unit = Text(At(json, "unit"), Place(where, "unit"), true);
    }
    // insert reports false when the name is already there. Names must be unique because
    // DeviceProfile::Field returns the first match.
    if (!names.insert(field.name).second) {
      Fail(Place(where, "name"), "field " + field.name + " is defined twice");
    }
    // A u32 field at offset 4 with count 2 ends at 12: the next field may start at 12, but 10 is
    // refused.
    if (field.offset < end_of_last) {
      Fail(Place(where, "offset"), "field " + field.name + " overlaps the field before it");
    }
    if (field.offset + field.Size() > record_size) {
      Fail(where, "field " + field.name + " ends past the record's " + std::to_string(record_size) +
                      " bytes");
    }
    end_of_last = field.offset + field.Size();
    record.push_back(std::move(field));
  }
  return record;
}

// A field a value or a summary item is read from: a number, not an array.
std::string NumberField(const DeviceProfile& profile, const Value& value, const Place& where) {
  const std::string name = Text(value, where);
  const RecordField* field = profile.Field(name);
  // Searches the profile's record, which must therefore be filled before values and summary are
  // read.
  if (field == nullptr) {
    Fail(where, "the record has no field " + name);
  }
  // A count of 1 written out is the same as none given; only a larger one makes the field an
  // array.
  if (field->type == FieldType::kTimeStamp || field->count != 1) {
    Fail(where, "field " + name + " is not a single number");
  }
  return name;
}

std::vector<ValueInfo> ReadValues(const DeviceProfile& profile, const Value& values) {
  const Place values_place(Place(), "values");
  std::vector<ValueInfo> read;
  std::set<std::string> names;
  for (rapidjson::SizeType i = 0; i < Array(values, values_place).Size(); ++i) {
    const Place where(values_place, i);
    const Value& json = Object(values[i], where, {"name", "field", "unit", "label"});
    ValueInfo value;
    value.name = Text(At(json, "name"), Place(where, "name"));
    // Checked against the record here, which is why the unit test below can use the result of
    // Field without a null check.
    value.field = NumberField(profile, At(json, "field"), Place(where, "field"));
    value.unit = Text(At(json, "unit"), Place(where, "unit"), true);
    value.label = Text(At(json, "label"), Place(where, "label"));
    if (!names.insert(value.name).second) {
      Fail(Place(where, "name"), "value " + value.name + " is defined twice");
    }
    // The unit is given twice in the profile and both must agree exactly. A field without a unit
    // has an empty one, so its value must give an empty unit as well.
    if (value.unit != profile.Field(value.field)->unit) {
      Fail(Place(where, "unit"),
           "\"" + value.unit + "\" differs from the unit of field " + value.field);
    }
    read.push_back(std::move(value));
  }
  return read;
}

std::map<std::int64_t, std::string> ReadStates(const Value& states, const Place& where) {
  std::map<std::int64_t, std::string> read;
  std::set<std::string_view> keys;
  const Value& table = Table(states, where);
  for (auto member = table.MemberBegin(); member != table.MemberEnd(); ++member) {
    const std::string_view key = Name(member->name);
    const Place place(where, key);
    // Ten digits are enough for the largest 32-bit number, 4294967295, and even 9999999999 fits a
    // 64-bit integer, so stoll below neither overflows nor meets a character it cannot read.
    const bool decimal = !key.empty() && key.size() <= 10 &&
                         key.find_first_not_of("0123456789") == std::string_view::npos;
    if (!decimal) {
      Fail(place, "a state is keyed by its stored number in decimal");
    }
    // Table leaves repeated keys to its caller, and the map assignment below would otherwise
    // overwrite the first text without a word.
    if (!keys.insert(key).second) {
      Fail(place, "duplicate key");
    }
    read[std::stoll(std::string(key))] = Text(member->value, place);
  }
  return read;
}

std::vector<SummaryItem> ReadSummary(const DeviceProfile& profile, const Value& items) {
  const Place summary_place(Place(), "summary");
  std::vector<SummaryItem> read;
  for (rapidjson::SizeType i = 0; i < Array(items, summary_place).Size(); ++i) {
    const Place where(summary_place, i);
    const Value& json =
        Object(items[i], where, {"label", "field"}, {"states", "otherwise", "decimals"});
    SummaryItem item;
    item.label = Text(At(json, "label"), Place(where, "label"));
    item.field = NumberField(profile, At(json, "field"), Place(where, "field"));
    if (Has(json, "states")) {
      item.states = ReadStates(At(json, "states"), Place(where, "states"));
      // Required once states are given, so that a stored number outside the table still has a
      // text. When it is missing, At yields null and Text refuses it.
      item.otherwise = Text(At(json, "otherwise"), Place(where, "otherwise"));
    } else if (Has(json, "otherwise")) {
      // Without states the value itself is shown and this text would never be used, so it is
      // refused rather than ignored.
      Fail(Place(where, "otherwise"), "only an item with states has one");
    }
    if (Has(json, "decimals")) {
      item.decimals =
          static_cast<int>(WholeNumber(At(json, "decimals"), Place(where, "decimals"), 0, 6));
    }
    read.push_back(std::move(item));
  }
  return read;
}

std::map<std::string, std::string> ReadPointLabels(const Value& points) {
  const Place points_place(Place(), "points");
  std::map<std::string, std::string> labels;
  const Value& table = Table(points, points_place);
  for (auto member = table.MemberBegin(); member != table.MemberEnd(); ++member) {
    const std::string_view id = Name(member->name);
    const Place where(points_place, id);
    if (id.empty()) {
      Fail(points_place, "a point id is empty");
    }
    // emplace leaves an existing entry alone and reports false, which is how a repeated id is
    // noticed.
    if (!labels.emplace(id, Text(member->value, where)).second) {
      Fail(where, "duplicate key");
    }
  }
  return labels;
}

// The point ids listed under key: each one of the profile's points, and none
// of the status points read before.
std::set<std::string> ReadPointList(const DeviceProfile& profile, const Value& ids,
                                    const char* key) {
  const Place list_place(Place(), key);
  std::set<std::string> read;
  for (rapidjson::SizeType i = 0; i < Array(ids, list_place).Size(); ++i) {
    const Place where(list_place, i);
    const std::string id = Text(ids[i], where);
    // Relies on point_labels being read already; an id that is not among them is refused.
    if (profile.point_labels.count(id) == 0) {
      Fail(where, "no point " + id + " in points");
    }
    // While the status points themselves are being read, this set is still empty, because the
    // caller assigns it only after the return. The test therefore bites only for common_alarms,
    // where it keeps the two lists apart.
    if (profile.status_points.count(id) > 0) {
      Fail(where, "point " + id + " is a status point");
    }
    // An id listed twice is kept once, without an error.
    read.insert(id);
  }
  return read;
}

}  // namespace

DeviceProfile ParseProfile(const std::string& json_text) {
  rapidjson::Document root;
  ParseStrictJson(json_text, root);
  const Place top;
  // Checks the keys of the whole document before any section is read, so the required members
  // exist from here on; only the optional ones need Has.
  Object(root, top, {"device_type", "data_id", "record_size", "values", "points", "record"},
         {"summary", "status_points", "common_alarms"});
  DeviceProfile profile;
  profile.device_type = Text(At(root, "device_type"), Place(top, "device_type"));
  // The upper limit is the largest int, so the cast to int keeps the number.
  profile.data_id =
      static_cast<int>(WholeNumber(At(root, "data_id"), Place(top, "data_id"), 0,
                                   static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
  profile.record_size = Size(At(root, "record_size"), Place(top, "record_size"), 1, 65535);
  // Must follow record_size, which bounds the fields, and come before values and summary, which
  // look fields up in it.
  profile.record = ReadRecord(At(root, "record"), profile.record_size);
  profile.values = ReadValues(profile, At(root, "values"));
  if (Has(root, "summary")) {
    profile.summary = ReadSummary(profile, At(root, "summary"));
  }
  profile.point_labels = ReadPointLabels(At(root, "points"));
  // The order matters: status_points must be stored before common_alarms is read, since
  // ReadPointList refuses an alarm that is also a status point. A list that is not in the profile
  // stays empty.
  for (const auto& [key, list] : {std::pair{"status_points", &profile.status_points},
                                  std::pair{"common_alarms", &profile.common_alarms}}) {
    if (Has(root, key)) {
      *list = ReadPointList(profile, At(root, key), key);
    }
  }
  return profile;
}

DeviceProfile LoadProfile(const std::string& path) {
  try {
    return ParseProfile(cli::ReadTextFile(path));
  } catch (const cli::JsonError& error) {
    // Both handlers put the path in front of the reason, as ParseProfile sees only text and cannot
    // name the file. Callers thus get a ProfileError whether the reading or the content failed.
    throw ProfileError("cannot read device profile " + path + ": " + error.detail());
  } catch (const ProfileError& error) {
    throw ProfileError("device profile " + path + ": " + error.what());
  }
}

std::string ProfilePathBeside(const std::string& plugin_path, const std::string& device_type) {
  const std::size_t slash = plugin_path.rfind('/');
  // Keeps the slash, so "/usr/lib/igntc/libigntc.so" and a type "abc" give
  // "/usr/lib/igntc/abc.json". A plug-in path without a slash gives "abc.json", relative to the
  // working directory.
  const std::string directory = slash == std::string::npos ? "" : plugin_path.substr(0, slash + 1);
  return directory + device_type + ".json";
}

}  // namespace profile
