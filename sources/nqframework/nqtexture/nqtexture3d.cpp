/*
 * Only the target differs from the base class; binding is inherited.
 */
#include "nqframework/nqtexture/nqtexture3d.h"

#include <epoxy/gl.h>

namespace NQ {

TexturePtr Texture3D::Create() { return TexturePtr(new Texture3D()); }

unsigned int Texture3D::Target() const { return GL_TEXTURE_3D; }

}  // namespace NQ
