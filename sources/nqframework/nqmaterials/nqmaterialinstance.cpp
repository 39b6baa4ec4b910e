/*
 * Holds one object's private copy of a material's values and sends it to the GPU on Bind. Setters
 * look the name up in the shared material for type and offset, then write into this copy, so other
 * instances and the defaults stay unchanged.
 */
#include "nqframework/nqmaterials/nqmaterialinstance.h"

#include <utility>

#include "nqframework/nqmaterials/nqmateriallibrary.h"

namespace NQ {

// `material` must not be null. m_values is initialised from m_material, not from the moved-from
// argument, which works because m_material is declared before it.
MaterialInstance::MaterialInstance(const std::string& name, MaterialPtr material)
    : m_name(name), m_material(std::move(material)), m_values(m_material->GetValues()) {}

void MaterialInstance::Bind() {
  // glUniform calls act on the current program, so this precedes the uploads. Without a shader the
  // material has no parameters and the loop below does nothing.
  if (Shader* shader = m_material->GetShader()) shader->Use();
  const uint32_t* globals = MaterialLibrary::GetInstance().GetGlobalValues();
  for (const Parameter& parameter : m_material->GetParameters()) parameter.Upload(m_values.data(), globals);
  for (size_t unit = 0; unit < m_textures.size(); ++unit)
    if (m_textures[unit]) m_textures[unit]->Bind(static_cast<int>(unit));
}

void MaterialInstance::UnbindTextures() {
  for (const TexturePtr& texture : m_textures)
    if (texture) texture->Unbind();
}

void MaterialInstance::SetParameterVec3(const std::string& name, const glm::vec3& value) {
  if (const Parameter* parameter = m_material->FindParameter(name)) parameter->SetVec3(m_values.data(), value);
}

void MaterialInstance::SetParameterVec2(const std::string& name, const glm::vec2& value) {
  if (const Parameter* parameter = m_material->FindParameter(name)) parameter->SetVec2(m_values.data(), value);
}

void MaterialInstance::SetVec4ByName(const std::string& name, const glm::vec4& value) {
  if (const Parameter* parameter = m_material->FindParameter(name)) parameter->SetVec4(m_values.data(), value);
}

void MaterialInstance::SetParameterMat4(const std::string& name, const glm::mat4& value) {
  if (const Parameter* parameter = m_material->FindParameter(name)) parameter->SetMat4(m_values.data(), value);
}

}  // namespace NQ
