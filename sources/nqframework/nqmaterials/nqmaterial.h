#pragma once
// NQ::Material: a shader program and the typed parameter list derived from
// its active uniforms (in byte-wise name order), with a buffer of default
// values in 4-byte cells. Drawn objects carry NQ::MaterialInstance objects
// made by CreateInstance, each with its own copy of the values; parameters
// marked global read their value from the material library instead.
//
// Ownership: held through std::shared_ptr (MaterialLibrary::CreateMaterial,
// ParseMaterial); every instance shares ownership of its material. The
// shader is not owned (the shader manager keeps it for the whole run).
//
// Thread: render thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqmaterials/nqparameter.h"

namespace NQ {

class MaterialInstance;
using MaterialInstancePtr = std::shared_ptr<MaterialInstance>;

class Material : public std::enable_shared_from_this<Material> {
 public:
  // One parameter per active uniform of `shader`, offsets packed in name
  // order; every value starts at 0.
  Material(const std::string& name, Shader* shader);
  Material(const Material&) = delete;
  Material& operator=(const Material&) = delete;

  // Null, or -1, for a name the program does not have.
  Parameter* FindParameter(const std::string& name);
  Parameter* GetParameter(int index) { return &m_parameters[static_cast<size_t>(index)]; }
  int GetParameterIndex(const std::string& name) const;

  // A new instance holding a copy of the default values and no textures.
  // Requires the material to be held by a shared pointer (null otherwise).
  MaterialInstancePtr CreateInstance(const std::string& name);

  // Applies the element's "parameter" children: each value goes into the
  // default values; one marked "global" then joins the library's globals.
  // Names the program lacks are skipped.
  void ParseParameters(const pugi::xml_node& element);

  const std::string& GetName() const { return m_name; }
  Shader* GetShader() const { return m_shader; }
  const std::vector<Parameter>& GetParameters() const { return m_parameters; }
  std::vector<uint32_t>& GetValues() { return m_values; }

 private:
  std::string m_name;
  std::vector<Parameter> m_parameters;
  std::vector<uint32_t> m_values;
  std::map<std::string, int> m_index;
  Shader* m_shader = nullptr;
};

using MaterialPtr = std::shared_ptr<Material>;

}  // namespace NQ
