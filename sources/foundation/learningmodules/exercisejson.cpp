/*
 * Reads and writes members of a JSON object with their types checked first, so that JsonCpp's
 * converting calls meet only values they can convert.
 */
#include "foundation/learningmodules/exercisejson.h"

#include <json/json.h>

namespace {

// isObject comes first because JsonCpp's isMember may not be called on an array or a plain value.
bool Absent(const Json::Value& object, const char* key) {
  return !object.isObject() || !object.isMember(key) || object[key].isNull();
}

// Null is left out on purpose: JsonCpp would turn it into an empty string.
bool IsText(const Json::Value& value) { return value.isString() || value.isNumeric() || value.isBool(); }

}  // namespace

bool ExerciseJson::Has(const Json::Value& object, const char* key) {
  if (Absent(object, key)) return false;
  const Json::Value& member = object[key];
  return !((member.isArray() || member.isObject()) && member.empty());
}

// A whole-valued real passes, so 3.0 reads as 3, while 3.5 and 3000000000 (beyond 32 bits) are
// refused.
bool ExerciseJson::ReadInt(const Json::Value& object, const char* key, int32_t& out) {
  if (Absent(object, key)) return object.isObject();
  const Json::Value& member = object[key];
  if (!member.isIntegral() || !member.isConvertibleTo(Json::intValue)) return false;
  out = member.asInt();
  return true;
}

bool ExerciseJson::ReadString(const Json::Value& object, const char* key, std::string& out) {
  if (Absent(object, key)) return object.isObject();
  const Json::Value& member = object[key];
  if (!member.isString()) return false;
  out = member.asString();
  return true;
}

// Elements gather in a local list, so ["a", 2, null] fails at the null without touching `out`. An
// empty array does replace `out`, unlike a missing member.
bool ExerciseJson::ReadStrings(const Json::Value& object, const char* key, std::vector<std::string>& out) {
  if (Absent(object, key)) return object.isObject();
  const Json::Value& member = object[key];
  if (!member.isArray()) return false;
  std::vector<std::string> texts;
  for (const Json::Value& element : member) {
    if (!IsText(element)) return false;
    texts.push_back(element.asString());
  }
  out = std::move(texts);
  return true;
}

// An empty list writes no key, and ReadStrings then leaves its `out` as it was, so a reader should
// start from an empty list.
void ExerciseJson::WriteStrings(Json::Value& object, const char* key, const std::vector<std::string>& texts) {
  if (texts.empty()) return;
  Json::Value& array = object[key] = Json::Value(Json::arrayValue);
  for (const std::string& text : texts) array.append(text);
}
