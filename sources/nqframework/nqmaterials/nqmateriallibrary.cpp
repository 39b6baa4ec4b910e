/*
 * Builds materials from code or XML and lays the global parameters out in one growing buffer. A
 * material's parameter becomes global when AddGlobal rewrites its slot; from then on its uploads
 * read this buffer instead of an instance's values.
 */
#include "nqframework/nqmaterials/nqmateriallibrary.h"

#include <pugixml.hpp>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqshader/nqshadermanager.h"

namespace NQ {

MaterialLibrary& MaterialLibrary::GetInstance() {
  static MaterialLibrary library;
  return library;
}

MaterialPtr MaterialLibrary::CreateMaterial(const std::string& name, Shader* shader) {
  return std::make_shared<Material>(name, shader);
}

MaterialPtr MaterialLibrary::ParseMaterial(const pugi::xml_node& element) {
  const pugi::xml_node shaderNode = element.child("shader");
  Shader* shader = ShaderManager::GetInstance().GetShader(shaderNode.attribute("fs").as_string(""),
                                                          shaderNode.attribute("vs").as_string(""), "");
  MaterialPtr material = CreateMaterial(element.attribute("name").as_string(""), shader);
  material->ParseParameters(element);
  return material;
}

void MaterialLibrary::AddGlobal(const std::string& name, Parameter& parameter) {
  const auto found = m_globalIndex.find(name);
  if (found != m_globalIndex.end()) {
    const Parameter& global = m_globals[found->second];
    if (global.GetType() != parameter.GetType()) {
      LOG_WARNING("Global parameter %s is registered with type %u; a parameter of type %u stays local",
                  name.c_str(), global.GetType(), parameter.GetType());
      return;
    }
    // Only the slot is taken over, so both parameters read the same cells while each keeps its own
    // uniform location.
    parameter.SetSlot(global.GetSlot());
    return;
  }
  const uint32_t offset = m_globalCells;
  m_globalCells += parameter.GetCellCount();
  // The buffer starts with one cell, so a first float fits at offset 0 without growth; a vec3
  // after it gets offset 1 and grows the buffer to 4 cells. Growth may move the buffer, but slots
  // hold offsets and stay valid.
  if (m_globalValues.size() < m_globalCells) m_globalValues.resize(m_globalCells, 0u);
  parameter.SetSlot(Parameter::kGlobalBit | offset);
  // The copy is taken after SetSlot, so the registered entry carries the global slot that later
  // materials receive.
  m_globals.push_back(parameter);
  m_globalIndex[name] = m_globals.size() - 1;
}

Parameter* MaterialLibrary::GetGlobalParameter(const std::string& name) {
  const auto found = m_globalIndex.find(name);
  // Points into m_globals, so registering another new name may invalidate it.
  return found == m_globalIndex.end() ? nullptr : &m_globals[found->second];
}

}  // namespace NQ
