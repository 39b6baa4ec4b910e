#pragma once
// The check boxes that show a picture (the render-mode icons, the palette
// strips) draw it with the programs of "HighLightCheckBox.vs": the plain
// program "HighLightCheckBox.fs" tints the icon's shape with the box's
// colour and lights it while checked; the faded one,
// "HighLightFadeCheckBox.fs", keeps the picture's own colours and fades a
// disabled box. Each box gets a material instance of its own, holding only
// its picture, so no box shows another's.
//
// Without a GL context nothing changes (the programs cannot be built).
// Thread: render thread.
#include "nqframework/nqtexture/nqtexture.h"

class GUIElement;

enum class HighLightProgram { kPlain, kFaded };

// `materialName` names the material made for the box.
void SetHighLightMaterial(GUIElement& box, HighLightProgram program, const char* materialName,
                          const NQ::TexturePtr& picture);
