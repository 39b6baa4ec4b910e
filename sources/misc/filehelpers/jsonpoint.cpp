/*
 * Turns a JSON object into a glm::vec3, checking the type of each axis before its conversion and
 * the finiteness of the whole point last.
 */
#include "misc/filehelpers/jsonpoint.h"

#include <stdexcept>
#include <string>

#include "misc/finiteposition.h"

float JsonPoint::Coordinate(const Json::Value& object, const char* axis) {
  const Json::Value& value = object[axis];
  if (!value.isNumeric()) {
    const char* fault = value.isNull() ? "missing" : "not a number";
    throw std::runtime_error(std::string("a point's \"") + axis + "\" is " + fault);
  }
  // A double such as 1e39 becomes infinity here, which is refused by the FiniteOrThrow in Read,
  // not by this method.
  return value.asFloat();
}

glm::vec3 JsonPoint::Read(const Json::Value& object) {
  if (object.isNull()) throw std::runtime_error("a point is missing");
  if (!object.isObject()) throw std::runtime_error("a point is not an object");
  glm::vec3 point;
  point.x = Coordinate(object, "x");
  point.y = Coordinate(object, "y");
  point.z = Coordinate(object, "z");
  return FiniteOrThrow(point);
}
