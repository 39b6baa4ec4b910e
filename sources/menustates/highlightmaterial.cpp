/*
 * Gives a box a picture material of its own: it picks the fragment program, creates a material and
 * an instance of it, and hands the box an edited copy of its render proxy. Both early returns come
 * before the box is touched, so it then keeps its former material.
 */
#include "menustates/highlightmaterial.h"

#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqshader/nqshadermanager.h"

void SetHighLightMaterial(GUIElement& box, HighLightProgram program, const char* materialName,
                          const NQ::TexturePtr& picture) {
  if (!HasCurrentGLContext()) return;
  const char* fragment = program == HighLightProgram::kFaded ? "HighLightFadeCheckBox.fs" : "HighLightCheckBox.fs";
  NQ::Shader* shader = NQ::ShaderManager::GetInstance().GetShader(fragment, "HighLightCheckBox.vs", "");
  const NQ::MaterialPtr material = NQ::MaterialLibrary::GetInstance().CreateMaterial(materialName, shader);
  if (material == nullptr) return;
  NQ::RenderProxy proxy = box.GetRenderProxy();
  proxy.SetMaterial(material->CreateInstance(materialName));
  // Leaves exactly one texture in the list; a null picture leaves the new instance's list as it
  // was created.
  if (picture != nullptr) proxy.GetMaterial()->GetTextures().assign(1, picture);
  // The element reads its parameter places from the proxy it is given.
  box.SetRenderProxy(proxy);
  // Comes last, when the box already holds the new proxy; elements of other types skip it.
  if (auto* checkBox = dynamic_cast<CheckBox*>(&box)) checkBox->UpdateStateUniforms();
}
