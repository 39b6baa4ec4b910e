#pragma once
// The picture a GUI element shows is the first texture of its material;
// SetElementTexture replaces it (or adds it to a material without one).
// An element without a material is left alone.
//
// Thread: render thread.
#include "nqframework/nqtexture/nqtexture.h"

class GUIElement;

void SetElementTexture(GUIElement& element, const NQ::TexturePtr& texture);
