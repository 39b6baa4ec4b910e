// Texture kinds bind to their own targets on the unit they were given.
#include "nqframework/nqtexture/nqtexture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "nqframework/nqtexture/nqtexture3d.h"
#include "support/glcontext.h"

namespace {

// Binds a 2D, a cube map and a 3D texture in turn to unit 3 and asks GL what each unit's target
// holds. BoundOn makes the queried unit active and leaves it so, which is why the test picks unit
// 0 again before it unbinds.
GLint BoundOn(int unit, GLenum binding) {
  glActiveTexture(GL_TEXTURE0 + unit);
  GLint name = -1;
  glGetIntegerv(binding, &name);
  return name;
}

TEST(TextureBindingTest, EachKindBindsToItsTargetAndUnbindsFromTheRememberedUnit) {
  testing_support::HiddenGLContext context;
  ASSERT_TRUE(context.Valid());
  struct Case {
    NQ::TexturePtr texture;
    GLenum binding;
  };
  NQ::TexturePtr cube = NQ::Texture::Create();
  cube->SetCubeMap(true);
  const Case cases[] = {{NQ::Texture::Create(), GL_TEXTURE_BINDING_2D},
                        {cube, GL_TEXTURE_BINDING_CUBE_MAP},
                        {NQ::Texture3D::Create(), GL_TEXTURE_BINDING_3D}};
  for (const Case& c : cases) {
    c.texture->Bind(3);
    EXPECT_EQ(c.texture->GetUnit(), 3);
    EXPECT_EQ(static_cast<uint32_t>(BoundOn(3, c.binding)), c.texture->GetId());
    // With unit 0 active, Unbind has to go back to unit 3 by itself; clearing the active unit
    // would leave the name bound there.
    glActiveTexture(GL_TEXTURE0);
    c.texture->Unbind();
    EXPECT_EQ(BoundOn(3, c.binding), 0);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
