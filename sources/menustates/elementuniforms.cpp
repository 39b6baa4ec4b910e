/*
 * Sends values straight to the uniforms of an element's program and mirrors the first one in its
 * material. Each writer first obtains the material with its program bound, because the glUniform
 * calls act on the bound program, then looks the uniform up, uploads, and stores the parameter
 * last.
 */
#include "menustates/elementuniforms.h"

#include <algorithm>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshader.h"

namespace {

// The element's material with its program bound; null without one.
NQ::MaterialInstance* BoundElementMaterial(GUIElement& element) {
  NQ::MaterialInstance* material = element.GetRenderProxy().GetMaterial().get();
  if (material == nullptr || material->GetShader() == nullptr) return nullptr;
  material->GetShader()->Use();
  return material;
}

// How many of `available` values the uniform takes; 0 when it is absent.
GLsizei ElementUniformCount(const NQ::UniformInfo& uniform, size_t available) {
  if (uniform.location == -1) return 0;
  // A reported size below 1 counts as 1. Five values for a uniform of size 3 give 3, two values
  // give 2.
  return static_cast<GLsizei>(std::min<size_t>(available, static_cast<size_t>(std::max(uniform.size, 1))));
}

}  // namespace

void WriteElementUniform(GUIElement& element, const std::string& name, const std::vector<glm::vec4>& values) {
  NQ::MaterialInstance* material = BoundElementMaterial(element);
  // The empty check protects values.front() below, which is undefined on an empty vector. It comes
  // after the binding, so an empty array still leaves this element's program bound.
  if (material == nullptr || values.empty()) return;
  const NQ::UniformInfo uniform = material->GetShader()->GetUniformLocation(name);
  const GLsizei count = ElementUniformCount(uniform, values.size());
  if (count > 0) glUniform4fv(uniform.location, count, glm::value_ptr(values.front()));
  // Not tied to count: the parameter call is made even when the program has no such uniform and
  // nothing was uploaded.
  material->SetVec4ByName(name, values.front());
}

void WriteElementUniform(GUIElement& element, const std::string& name, const std::vector<glm::vec2>& values) {
  NQ::MaterialInstance* material = BoundElementMaterial(element);
  if (material == nullptr || values.empty()) return;
  const NQ::UniformInfo uniform = material->GetShader()->GetUniformLocation(name);
  const GLsizei count = ElementUniformCount(uniform, values.size());
  if (count > 0) glUniform2fv(uniform.location, count, glm::value_ptr(values.front()));
  material->SetParameterVec2(name, values.front());
}

void WriteElementUniform(GUIElement& element, const std::string& name, int value) {
  NQ::MaterialInstance* material = BoundElementMaterial(element);
  if (material == nullptr) return;
  const NQ::UniformInfo uniform = material->GetShader()->GetUniformLocation(name);
  if (uniform.location != -1) glUniform1i(uniform.location, value);
  GUIElement::SetMaterialInt(material, name, value);
}
