#pragma once
// JsonPoint: a point of an exchange file's JSON document, an object with
// the numbers "x", "y" and "z". A coordinate that is missing or is no
// number (a string, true, null) would otherwise read as 0 or 1 and put the
// point somewhere the file never said. Stateless; any thread.
#include <glm/vec3.hpp>
#include <json/value.h>

class JsonPoint {
 public:
  // The point of `object`. Throws std::runtime_error ("a point is
  // missing", "a point is not an object", "a point's "y" is missing", "a
  // point's "z" is not a number") and std::invalid_argument for one beyond
  // a float's range; the first bad coordinate is the one named.
  static glm::vec3 Read(const Json::Value& object);
  // One numeric member of a point object, by the same rules.
  static float Coordinate(const Json::Value& object, const char* axis);
};
