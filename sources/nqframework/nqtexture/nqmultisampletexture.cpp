/*
 * Overriding the target alone lets the inherited Bind and Unbind serve multisampled textures.
 */
#include "nqframework/nqtexture/nqmultisampletexture.h"

#include <epoxy/gl.h>

namespace NQ {

TexturePtr MultisampleTexture::Create() { return TexturePtr(new MultisampleTexture()); }

unsigned int MultisampleTexture::Target() const { return GL_TEXTURE_2D_MULTISAMPLE; }

}  // namespace NQ
