#pragma once
// NQ::MultisampleTexture: a texture bound to GL_TEXTURE_2D_MULTISAMPLE, the
// attachment of multisampled frame buffers. Held through NQ::TexturePtr like
// every texture. Thread: render thread only.
#include "nqframework/nqtexture/nqtexture.h"

namespace NQ {

class MultisampleTexture : public Texture {
 public:
  static TexturePtr Create();

 protected:
  MultisampleTexture() = default;
  unsigned int Target() const override;
};

}  // namespace NQ
