/*
 * Both calls end in the material's texture list, which is edited in place: slot 0 is overwritten
 * or created and later textures keep their positions, so every proxy holding the same material
 * instance gets the new picture.
 */
#include "menustates/elementtexture.h"

#include <memory>
#include <vector>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqrenderproxy.h"

void SetElementTexture(GUIElement& element, const NQ::TexturePtr& texture) {
  SetProxyTexture(element.GetRenderProxy(), texture);
}

void SetProxyTexture(NQ::RenderProxy& proxy, const NQ::TexturePtr& texture) {
  const std::shared_ptr<NQ::MaterialInstance>& material = proxy.GetMaterial();
  if (material == nullptr) return;
  std::vector<NQ::TexturePtr>& textures = material->GetTextures();
  if (textures.empty()) {
    textures.push_back(texture);
  } else {
    textures.front() = texture;
  }
}
