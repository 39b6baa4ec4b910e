/*
 * Converts `parameter` elements into typed value objects through a table that pairs each type text
 * with a maker function. ReadToolParameters calls ParseToolParameter for each element, which scans
 * the table; the matching maker creates the object and lets the reader parse into it. Lookups then
 * tell three cases apart: a stored parameter, an entry without one, and no entry.
 */
#include "toolchain/toolfactory/toolparameter.h"

#include <pugixml.hpp>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqbase/nqparameterreader.h"

namespace {

// What a parameter holds before its text is read: the identity for
// rotations and matrices, zero otherwise.
template <class T>
T ToolParameterStart() {
  // The empty braces matter: they give int and float the value 0 instead of an indeterminate one.
  return T{};
}
template <>
glm::quat ToolParameterStart<glm::quat>() {
  // The constructor takes w first, so this is w = 1 with x, y and z at 0.
  return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
}
template <>
glm::mat3 ToolParameterStart<glm::mat3>() {
  return glm::mat3(1.0f);
}
template <>
glm::mat4 ToolParameterStart<glm::mat4>() {
  return glm::mat4(1.0f);
}

// The parse method is a template argument, so all instantiations have the same plain signature and
// fit into one table.
template <class T, void (NQ::ParameterReader::*Parse)(T&) const>
std::shared_ptr<ToolParameter> MakeTypedToolParameter(const std::string& name, const std::string& type,
                                                      const NQ::ParameterReader& value) {
  // The start value is in place before parsing, so whatever Parse leaves unwritten keeps it.
  auto parameter = std::make_shared<TypedToolParameter<T>>(name, type, ToolParameterStart<T>());
  (value.*Parse)(parameter->value);
  return parameter;
}

struct ToolParameterKind {
  const char* type;
  std::shared_ptr<ToolParameter> (*make)(const std::string& name, const std::string& type,
                                         const NQ::ParameterReader& value);
};

using R = NQ::ParameterReader;
// A new type needs a row here and a ParameterReader method; the order of rows does not matter, as
// the texts differ.
const ToolParameterKind kToolParameterKinds[] = {
    {"int", MakeTypedToolParameter<int, &R::ParseInt>},
    {"float", MakeTypedToolParameter<float, &R::ParseFloat>},
    {"string", MakeTypedToolParameter<std::string, &R::ParseString>},
    {"vec2", MakeTypedToolParameter<glm::vec2, &R::ParseVec2>},
    {"vec3", MakeTypedToolParameter<glm::vec3, &R::ParseVec3>},
    {"vec4", MakeTypedToolParameter<glm::vec4, &R::ParseVec4>},
    {"quat", MakeTypedToolParameter<glm::quat, &R::ParseQuat>},
    {"mat3", MakeTypedToolParameter<glm::mat3, &R::ParseMat3>},
    {"mat4", MakeTypedToolParameter<glm::mat4, &R::ParseMat4>},
};

}  // namespace

const ToolParameter& ToolParameter::Empty() {
  static const ToolParameter empty("", "");
  return empty;
}

ToolParameterMap ReadToolParameters(const pugi::xml_node& element) {
  ToolParameterMap parameters;
  // A parameter of unknown type still gets its entry, with an empty pointer, and hides an earlier
  // one of the same name.
  for (const pugi::xml_node& parameter : element.children("parameter"))
    parameters[parameter.attribute("name").as_string()] = ParseToolParameter(parameter);
  return parameters;
}

std::shared_ptr<ToolParameter> ParseToolParameter(const pugi::xml_node& parameter) {
  const std::string name = parameter.attribute("name").as_string();
  const std::string type = parameter.attribute("type").as_string();
  const NQ::ParameterReader value(parameter.attribute("value").as_string());
  for (const ToolParameterKind& kind : kToolParameterKinds)
    if (type == kind.type) return kind.make(name, type, value);
  return nullptr;
}

const ToolParameter* GetToolParameter(const ToolParameterMap& parameters, const std::string& name) {
  const auto found = parameters.find(name);
  if (found == parameters.end()) return &ToolParameter::Empty();
  return found->second.get();
}

// True does not promise a usable parameter: for an entry with an empty pointer GetToolParameter
// returns null.
bool HasToolParameter(const ToolParameterMap& parameters, const std::string& name) {
  return parameters.count(name) != 0;
}
