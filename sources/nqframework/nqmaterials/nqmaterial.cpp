/*
 * Turns a shader's active uniforms into a packed parameter list with one buffer of default values,
 * and hands out instances that start from a copy of that buffer. The constructor fixes the layout;
 * name lookups, XML parsing and the instances all rely on it afterwards.
 */
#include "nqframework/nqmaterials/nqmaterial.h"

#include <pugixml.hpp>
#include <utility>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"

namespace NQ {

Material::Material(const std::string& name, Shader* shader) : m_name(name), m_shader(shader) {
  std::vector<std::pair<UniformInfo, std::string>> uniforms;
  if (m_shader) {
    m_shader->FirstUniform();
    std::string uniformName;
    while (const UniformInfo* info = m_shader->NextUniform(uniformName)) uniforms.emplace_back(*info, uniformName);
  }
  uint32_t offset = 0;
  // Offsets count 4-byte cells, each parameter starting where the previous one ends: a float, a
  // vec3 and a mat4 in that order get offsets 0, 1 and 4, and the buffer holds 20 cells.
  for (const auto& [info, uniformName] : uniforms) {
    m_parameters.emplace_back(info, offset, false);
    m_index[uniformName] = static_cast<int>(m_parameters.size() - 1);
    offset += Parameter::CellCount(info.type);
  }
  m_values.assign(offset, 0u);
}

Parameter* Material::FindParameter(const std::string& name) {
  const int index = GetParameterIndex(name);
  return index < 0 ? nullptr : &m_parameters[static_cast<size_t>(index)];
}

int Material::GetParameterIndex(const std::string& name) const {
  const auto found = m_index.find(name);
  return found == m_index.end() ? -1 : found->second;
}

MaterialInstancePtr Material::CreateInstance(const std::string& name) {
  // Locking the weak pointer gives null for an unshared material, where shared_from_this would
  // throw.
  MaterialPtr self = weak_from_this().lock();
  if (!self) {
    LOG_ERROR("Material %s is not shared; instance %s not created", m_name.c_str(), name.c_str());
    return nullptr;
  }
  return std::make_shared<MaterialInstance>(name, std::move(self));
}

void Material::ParseParameters(const pugi::xml_node& element) {
  for (const pugi::xml_node& child : element.children("parameter")) {
    const std::string name = child.attribute("name").as_string("");
    Parameter* parameter = FindParameter(name);
    if (!parameter) continue;
    // Must run before AddGlobal, which replaces the parameter's slot: until then its offset refers
    // to m_values, afterwards to the library's buffer.
    parameter->ParseValue(child, m_values.data());
    if (child.attribute("global").as_bool(false)) MaterialLibrary::GetInstance().AddGlobal(name, *parameter);
  }
}

}  // namespace NQ
