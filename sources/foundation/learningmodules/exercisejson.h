#pragma once
// ExerciseJson: the checked reads every kind's LoadFromJson makes. A kind
// reads all its members first and changes itself only when every one was
// there and of the right JSON type, so a wrong value never throws out of
// JsonCpp and never leaves an exercise half loaded.
#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

class ExerciseJson {
 public:
  // A member that is required: present, not null and not an empty array
  // or object.
  static bool Has(const Json::Value& object, const char* key);
  // Each read answers false for a member of the wrong JSON type and leaves
  // `out` alone; a missing or null optional member reads as `out` unchanged.
  static bool ReadInt(const Json::Value& object, const char* key, int32_t& out);
  static bool ReadString(const Json::Value& object, const char* key, std::string& out);
  // An array whose elements are strings, numbers or booleans (as text).
  static bool ReadStrings(const Json::Value& object, const char* key, std::vector<std::string>& out);
  static void WriteStrings(Json::Value& object, const char* key, const std::vector<std::string>& texts);
};
