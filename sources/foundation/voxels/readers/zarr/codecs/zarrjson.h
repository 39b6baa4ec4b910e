#pragma once
// Lookups in Zarr metadata that cannot throw: jsoncpp raises on a member
// lookup in anything but an object, and outside files hold whatever they
// hold. A missing or mistyped member reads as null.
#include <json/value.h>

inline const Json::Value& ZarrMember(const Json::Value& value, const char* key) {
  static const Json::Value kNull;
  if (!value.isObject()) return kNull;
  const Json::Value* member = value.find(key, key + std::char_traits<char>::length(key));
  return member != nullptr ? *member : kNull;
}

inline const Json::Value& ZarrElement(const Json::Value& value, int index) {
  static const Json::Value kNull;
  if (!value.isArray() || index < 0 || index >= static_cast<int>(value.size())) return kNull;
  return value[index];
}
