#include "profile_reader.h"

#include <json/value.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <map>
#include <set>

#include "cli/json_reader.h"

namespace profile {
namespace {

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
  throw ProfileError(where + ": " + what);
}

std::string Member(const std::string& where, const std::string& key) {
  return where.empty() ? key : where + "." + key;
}

std::string Element(const std::string& where, Json::ArrayIndex index) {
  return where + "[" + std::to_string(index) + "]";
}

// An object holding every required key and no key outside the two lists.
const Json::Value& Object(const Json::Value& value, const std::string& where,
                          std::initializer_list<const char*> required,
                          std::initializer_list<const char*> optional = {}) {
  if (!value.isObject()) {
    Fail(where.empty() ? "profile" : where, "expected an object");
  }
  for (const char* key : required) {
    if (!value.isMember(key)) {
      Fail(Member(where, key), "missing");
    }
  }
  for (const std::string& key : value.getMemberNames()) {
    bool known = false;
    for (const auto& keys : {required, optional}) {
      for (const char* allowed : keys) {
        known = known || key == allowed;
      }
    }
    if (!known) {
      Fail(Member(where, key), "unknown key");
    }
  }
  return value;
}

// An object whose keys are data (ids, numbers), not names of its own.
const Json::Value& Table(const Json::Value& value, const std::string& where) {
  if (!value.isObject()) {
    Fail(where, "expected an object");
  }
  return value;
}

const Json::Value& Array(const Json::Value& value, const std::string& where) {
  if (!value.isArray()) {
    Fail(where, "expected an array");
  }
  return value;
}

std::string Text(const Json::Value& value, const std::string& where, bool may_be_empty = false) {
  if (!value.isString() || (!may_be_empty && value.asString().empty())) {
    Fail(where, may_be_empty ? "expected a string" : "expected a non-empty string");
  }
  return value.asString();
}

std::uint64_t WholeNumber(const Json::Value& value, const std::string& where, std::uint64_t min,
                          std::uint64_t max) {
  if (!value.isUInt64() || value.asUInt64() < min || value.asUInt64() > max) {
    Fail(where,
         "expected a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  }
  return value.asUInt64();
}

// A size or offset in the record; max keeps it within size_t.
std::size_t Size(const Json::Value& value, const std::string& where, std::size_t min,
                 std::size_t max) {
  return static_cast<std::size_t>(WholeNumber(value, where, min, max));
}

FieldType TypeNamed(const Json::Value& value, const std::string& where) {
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
  Fail(where, "\"" + name + "\" is not one of u16, s16, u32, ttime");
}

Json::Value ParseStrictJson(const std::string& text) {
  try {
    return cli::ParseJson(text);
  } catch (const cli::JsonError& error) {
    throw ProfileError("not valid JSON: " + error.detail());
  }
}

std::vector<RecordField> ReadRecord(const Json::Value& fields, std::size_t record_size) {
  std::vector<RecordField> record;
  std::set<std::string> names;
  std::size_t end_of_last = 0;
  for (Json::ArrayIndex i = 0; i < Array(fields, "record").size(); ++i) {
    const std::string where = Element("record", i);
    const Json::Value& json =
        Object(fields[i], where, {"name", "offset", "type"}, {"count", "scale", "unit"});
    RecordField field;
    field.name = Text(json["name"], Member(where, "name"));
    field.offset = Size(json["offset"], Member(where, "offset"), 0, record_size);
    field.type = TypeNamed(json["type"], Member(where, "type"));
    if (json.isMember("count")) {
      field.count = Size(json["count"], Member(where, "count"), 1, record_size);
    }
    if (json.isMember("scale")) {
      const Json::Value& scale = json["scale"];
      if (!scale.isNumeric() || !std::isfinite(scale.asDouble()) || scale.asDouble() == 0.0) {
        Fail(Member(where, "scale"), "expected a number other than 0");
      }
      field.scale = scale.asDouble();
    }
    if (json.isMember("unit")) {
      field.unit = Text(json["unit"], Member(where, "unit"), true);
    }
    if (!names.insert(field.name).second) {
      Fail(Member(where, "name"), "field " + field.name + " is defined twice");
    }
    if (field.offset < end_of_last) {
      Fail(Member(where, "offset"), "field " + field.name + " overlaps the field before it");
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
std::string NumberField(const DeviceProfile& profile, const Json::Value& value,
                        const std::string& where) {
  const std::string name = Text(value, where);
  const RecordField* field = profile.Field(name);
  if (field == nullptr) {
    Fail(where, "the record has no field " + name);
  }
  if (field->type == FieldType::kTimeStamp || field->count != 1) {
    Fail(where, "field " + name + " is not a single number");
  }
  return name;
}

std::vector<ValueInfo> ReadValues(const DeviceProfile& profile, const Json::Value& values) {
  std::vector<ValueInfo> read;
  std::set<std::string> names;
  for (Json::ArrayIndex i = 0; i < Array(values, "values").size(); ++i) {
    const std::string where = Element("values", i);
    const Json::Value& json = Object(values[i], where, {"name", "field", "unit", "label"});
    ValueInfo value;
    value.name = Text(json["name"], Member(where, "name"));
    value.field = NumberField(profile, json["field"], Member(where, "field"));
    value.unit = Text(json["unit"], Member(where, "unit"), true);
    value.label = Text(json["label"], Member(where, "label"));
    if (!names.insert(value.name).second) {
      Fail(Member(where, "name"), "value " + value.name + " is defined twice");
    }
    if (value.unit != profile.Field(value.field)->unit) {
      Fail(Member(where, "unit"),
           "\"" + value.unit + "\" differs from the unit of field " + value.field);
    }
    read.push_back(std::move(value));
  }
  return read;
}

std::map<std::int64_t, std::string> ReadStates(const Json::Value& states,
                                               const std::string& where) {
  std::map<std::int64_t, std::string> read;
  for (const std::string& key : Table(states, where).getMemberNames()) {
    const bool decimal = !key.empty() && key.size() <= 10 &&
                         key.find_first_not_of("0123456789") == std::string::npos;
    if (!decimal) {
      Fail(Member(where, key), "a state is keyed by its stored number in decimal");
    }
    read[std::stoll(key)] = Text(states[key], Member(where, key));
  }
  return read;
}

std::vector<SummaryItem> ReadSummary(const DeviceProfile& profile, const Json::Value& items) {
  std::vector<SummaryItem> read;
  for (Json::ArrayIndex i = 0; i < Array(items, "summary").size(); ++i) {
    const std::string where = Element("summary", i);
    const Json::Value& json =
        Object(items[i], where, {"label", "field"}, {"states", "otherwise", "decimals"});
    SummaryItem item;
    item.label = Text(json["label"], Member(where, "label"));
    item.field = NumberField(profile, json["field"], Member(where, "field"));
    if (json.isMember("states")) {
      item.states = ReadStates(json["states"], Member(where, "states"));
      item.otherwise = Text(json["otherwise"], Member(where, "otherwise"));
    } else if (json.isMember("otherwise")) {
      Fail(Member(where, "otherwise"), "only an item with states has one");
    }
    if (json.isMember("decimals")) {
      item.decimals =
          static_cast<int>(WholeNumber(json["decimals"], Member(where, "decimals"), 0, 6));
    }
    read.push_back(std::move(item));
  }
  return read;
}

std::map<std::string, std::string> ReadPointLabels(const Json::Value& points) {
  std::map<std::string, std::string> labels;
  for (const std::string& id : Table(points, "points").getMemberNames()) {
    if (id.empty()) {
      Fail("points", "a point id is empty");
    }
    labels[id] = Text(points[id], Member("points", id));
  }
  return labels;
}

// The point ids listed under key: each one of the profile's points, and none
// of the status points read before.
std::set<std::string> ReadPointList(const DeviceProfile& profile, const Json::Value& ids,
                                    const std::string& key) {
  std::set<std::string> read;
  for (Json::ArrayIndex i = 0; i < Array(ids, key).size(); ++i) {
    const std::string where = Element(key, i);
    const std::string id = Text(ids[i], where);
    if (profile.point_labels.count(id) == 0) {
      Fail(where, "no point " + id + " in points");
    }
    if (profile.status_points.count(id) > 0) {
      Fail(where, "point " + id + " is a status point");
    }
    read.insert(id);
  }
  return read;
}

}  // namespace

DeviceProfile ParseProfile(const std::string& json_text) {
  const Json::Value root = ParseStrictJson(json_text);
  Object(root, "", {"device_type", "data_id", "record_size", "values", "points", "record"},
         {"summary", "status_points", "common_alarms"});
  DeviceProfile profile;
  profile.device_type = Text(root["device_type"], "device_type");
  profile.data_id = static_cast<int>(WholeNumber(
      root["data_id"], "data_id", 0, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
  profile.record_size = Size(root["record_size"], "record_size", 1, 65535);
  profile.record = ReadRecord(root["record"], profile.record_size);
  profile.values = ReadValues(profile, root["values"]);
  if (root.isMember("summary")) {
    profile.summary = ReadSummary(profile, root["summary"]);
  }
  profile.point_labels = ReadPointLabels(root["points"]);
  if (root.isMember("status_points")) {
    profile.status_points = ReadPointList(profile, root["status_points"], "status_points");
  }
  if (root.isMember("common_alarms")) {
    profile.common_alarms = ReadPointList(profile, root["common_alarms"], "common_alarms");
  }
  return profile;
}

DeviceProfile LoadProfile(const std::string& path) {
  try {
    return ParseProfile(cli::ReadTextFile(path));
  } catch (const cli::JsonError& error) {
    throw ProfileError("cannot read device profile " + path + ": " + error.detail());
  } catch (const ProfileError& error) {
    throw ProfileError("device profile " + path + ": " + error.what());
  }
}

std::string ProfilePathBeside(const std::string& plugin_path, const std::string& device_type) {
  const std::size_t slash = plugin_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : plugin_path.substr(0, slash + 1);
  return directory + device_type + ".json";
}

}  // namespace profile
