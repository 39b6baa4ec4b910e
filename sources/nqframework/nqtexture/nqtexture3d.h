#pragma once
// NQ::Texture3D: a texture bound to GL_TEXTURE_3D (volume textures and 3-D
// look-up tables). Held through NQ::TexturePtr like every texture. Thread:
// render thread only.
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class Texture3D : public Texture {
 public:
  static TexturePtr Create();

 protected:
  Texture3D() = default;
  unsigned int Target() const override;
};

}  // namespace NQ
