#pragma once
// The picture a GUI element or a model's render proxy shows is the first
// texture of its material; SetElementTexture and SetProxyTexture replace it
// (or add it to a material without one). One without a material is left
// alone.
//
// Thread: render thread.
#include "nqframework/nqtexture/nqtexture.h"

class GUIElement;
namespace NQ {
class RenderProxy;
}  // namespace NQ

void SetElementTexture(GUIElement& element, const NQ::TexturePtr& texture);
void SetProxyTexture(NQ::RenderProxy& proxy, const NQ::TexturePtr& texture);
