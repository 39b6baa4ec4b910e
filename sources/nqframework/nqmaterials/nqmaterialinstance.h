#pragma once
// NQ::MaterialInstance: what a drawn object carries: its material, its own
// parameter values (same layout as the material's) and its textures, the
// texture at position i being bound to texture unit i. Made by
// Material::CreateInstance and owned by the objects that draw it.
//
// Thread: render thread only, with the GL context current for Bind.
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqmaterials/nqmaterial.h"
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class MaterialInstance {
 public:
  MaterialInstance(const std::string& name, MaterialPtr material);

  // Makes the program current, uploads every parameter (globals from the
  // material library) and binds the textures to units 0, 1, ...
  void Bind();
  // Unbinds every texture from the unit it was last bound to.
  void UnbindTextures();

  Shader* GetShader() const { return m_material->GetShader(); }
  int GetParameterIndex(const std::string& name) const { return m_material->GetParameterIndex(name); }
  // Writes into this instance's values; nothing for a name the material
  // lacks.
  void SetParameterVec3(const std::string& name, const glm::vec3& value);
  void SetParameterVec2(const std::string& name, const glm::vec2& value);
  void SetVec4ByName(const std::string& name, const glm::vec4& value);
  void SetParameterMat4(const std::string& name, const glm::mat4& value);

  const std::string& GetName() const { return m_name; }
  const MaterialPtr& GetMaterial() const { return m_material; }
  std::vector<TexturePtr>& GetTextures() { return m_textures; }
  uint32_t* GetValues() { return m_values.data(); }

 private:
  std::string m_name;
  std::vector<TexturePtr> m_textures;
  MaterialPtr m_material;
  std::vector<uint32_t> m_values;
};

}  // namespace NQ
