#pragma once
// Typed tool parameters: the `parameter` children (`name`, `value`, `type`)
// that a component reads from its element of the tool definitions file.
//
// ToolParameter keeps the name and the type text as written; it is itself
// the untyped, empty parameter. TypedToolParameter<T> adds the value, for
// the types "int", "float", "string", "vec2", "vec3", "vec4", "quat"
// (written w x y z), "mat3" and "mat4" (column by column). Type texts match
// exactly, letter case included; any other type, or none, gives no
// parameter: the map entry holds an empty pointer. Values are read with
// NQ::ParameterReader: text that is not a number reads 0, numbers the type
// lacks read 0, numbers beyond those it needs are ignored.
//
// Thread: any; nothing is shared but the empty parameter, which is const.
#include <map>
#include <memory>
#include <string>

namespace pugi {
class xml_node;
}

class ToolParameter {
 public:
  ToolParameter(std::string name, std::string type) : m_name(std::move(name)), m_type(std::move(type)) {}
  virtual ~ToolParameter() = default;
  virtual bool IsUntyped() const { return true; }

  const std::string& GetName() const { return m_name; }
  const std::string& GetType() const { return m_type; }

  // The empty parameter (empty name and type) that GetToolParameter answers
  // for a name the map lacks; it lives as long as the process.
  static const ToolParameter& Empty();

 private:
  std::string m_name;
  std::string m_type;
};

template <class T>
class TypedToolParameter final : public ToolParameter {
 public:
  TypedToolParameter(std::string name, std::string type, T initial)
      : ToolParameter(std::move(name), std::move(type)), value(std::move(initial)) {}
  bool IsUntyped() const override { return false; }

  T value;
};

using ToolParameterMap = std::map<std::string, std::shared_ptr<ToolParameter>>;

// Every `parameter` child of the element, in document order; a later one
// of the same name replaces the earlier.
ToolParameterMap ReadToolParameters(const pugi::xml_node& element);
// One `parameter` element; empty for a type that is not in the list above.
std::shared_ptr<ToolParameter> ParseToolParameter(const pugi::xml_node& parameter);
// The stored parameter; null when its entry holds none; the empty parameter
// when the name is absent. Not owned.
const ToolParameter* GetToolParameter(const ToolParameterMap& parameters, const std::string& name);
// Whether the map has an entry of that name, empty or not.
bool HasToolParameter(const ToolParameterMap& parameters, const std::string& name);
