// The geometry programs on llvmpipe: each kind of primitive lands where the
// camera projects it.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <glm/gtc/matrix_transform.hpp>
#include <vector>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqrender/renderstats.h"
#include "support/geometrypicture.h"
#include "support/glpixels.h"

namespace {

// Width and height of the square picture that SetUp prepares. A test that needs finer pixels
// prepares the picture again at its own size, as the avatar test does with 256.
constexpr int kViewSize = 64;
using Pixel = testing_support::GeometryPictureTest::Pixel;

// Each test queues geometry in renderer_, ends it, draws one picture and reads single pixels back
// at world points. The checks are bounds on colour channels, not exact colours, so shading and
// blending have room to vary. Google Test builds a new fixture for each test, so no geometry
// carries over from one to the next.
class GeometryRendererGLTest : public testing_support::GeometryPictureTest {
 protected:
  void SetUp() override {
    PreparePicture(kViewSize, 0.1f);
    renderer_.LoadShaders();
  }

  // With the default identity matrix the points given to AddVertex can go to At unchanged. With
  // another matrix the probe has to be moved by that matrix too.
  void DrawFrame(const glm::mat4& model = glm::mat4(1.0f)) { DrawPicture(renderer_, model); }
  Pixel At(const glm::vec3& point) const { return PixelAt(point); }

  // One texel filling the whole texture gives the same colour at whatever coordinate a shader
  // samples, so the tests that use it check coverage and not the orientation of the image. Alpha
  // is fixed at 255, opaque.
  NQ::TexturePtr SolidTexture(unsigned char r, unsigned char g, unsigned char b) {
    NQ::TexturePtr texture = NQ::Texture::Create();
    // The upload and the filter settings below act on the texture that is bound, so the bind has
    // to come before them.
    texture->Bind(0);
    const unsigned char texel[4] = {r, g, b, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
  }

  // The argument is the clip plane capacity. The sphere test needs at least one: a renderer built
  // with 0 holds its plane count at 0 and would leave the sphere whole.
  GeometryRenderer renderer_{10};
};

TEST_F(GeometryRendererGLTest, EveryGeometryProgramLinks) {
  // Each row is in the order GetShader takes: fragment, vertex, geometry. Files recur across rows
  // because linking is what matches the outputs of one stage with the inputs of the next, so each
  // pairing needs its own check.
  const char* programs[][3] = {
      {"GlowGeometryPoint.fs", "GlowGeometry.vs", "GlowGeometryPoint.gs"},
      {"GlowGeometryLine.fs", "GlowGeometry.vs", "GlowGeometryLine.gs"},
      {"GlowGeometryCylinder.fs", "GlowGeometry.vs", "GlowGeometryCylinder.gs"},
      {"GlowGeometryBillboard.fs", "GlowGeometry.vs", "GlowGeometryBillboard.gs"},
      {"SWCSphere.fs", "SWCVertexCommon.vs", "SWCSphere.gs"},
      {"SWCCylinder.fs", "SWCVertexCommon.vs", "SWCCylinder.gs"},
      {"GlowGeometryBillboard.fs", "GlowGeometry.vs", "GeometryPlane.gs"},
      {"GlowGeometryBillboardRounded.fs", "GlowGeometry.vs", "GeometryPlane.gs"},
      {"GlowGeometryBillboardAlpha.fs", "GlowGeometry.vs", "GeometryPlane.gs"},
      {"Box.fs", "BoxVertexCommon.vs", "Box.gs"},
      {"GlowGeometryBillboard.fs", "GeometryCapture.vs", "GeometryBillboardCapture.gs"},
      {"GlowGeometryBillboardAlpha.fs", "GlowGeometry.vs", "GeometryTriangle.gs"},
  };
  for (const auto& files : programs) {
    EXPECT_TRUE(NQ::ShaderManager::GetInstance().GetShader(files[0], files[1], files[2])->IsLinked()) << files[2];
  }
}

TEST_F(GeometryRendererGLTest, AGlowLineLandsOnItsSegmentAndNowhereElse) {
  renderer_.AddVertex(glm::vec3(-1.0f, 5.0f, -0.5f), 0.1f, glm::ivec3(255, 0, 0));
  renderer_.AddVertex(glm::vec3(1.0f, 5.0f, -0.5f), 0.1f, glm::ivec3(255, 0, 0));
  renderer_.EndLines();
  DrawFrame();
  const Pixel middle = At(glm::vec3(0.0f, 5.0f, -0.5f));
  EXPECT_GT(middle[0], 150);
  EXPECT_LT(middle[1], 30);
  // The first probe is one unit above the line in z, the second 0.6 past its end at x = 1. Both
  // are much further away than the size of 0.1.
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.0f, 5.0f, 0.5f))));
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.6f, 5.0f, -0.5f))));
}

TEST_F(GeometryRendererGLTest, AGlowPointFollowsTheModelMatrix) {
  // The vertex sits at the origin, so its place in the picture comes from the translation alone:
  // (0, 0, 0) becomes (-1, 5, 1). The black probe at (0, 5, 0) is where it would be if the x and z
  // parts were lost.
  renderer_.AddVertex(glm::vec3(0.0f), 0.2f, glm::ivec3(255, 255, 255));
  renderer_.EndPoints();
  DrawFrame(glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 5.0f, 1.0f)));
  EXPECT_GT(At(glm::vec3(-1.0f, 5.0f, 1.0f))[1], 150);
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.0f, 5.0f, 0.0f))));
}

TEST_F(GeometryRendererGLTest, ALitSphereIsShadedInsideItsOutlineOnly) {
  renderer_.AddVertex(glm::vec3(1.0f, 5.0f, 0.5f), 0.4f, glm::ivec3(0, 255, 0));
  renderer_.EndSpheres();
  DrawFrame();
  const Pixel centre = At(glm::vec3(1.0f, 5.0f, 0.5f));
  EXPECT_GT(centre[1], 20);
  EXPECT_LT(centre[0], 8);
  // The sun shines from +x and +z of the room.
  const Pixel sunSide = At(glm::vec3(1.25f, 5.0f, 0.75f));
  // Both shading probes lie 0.25 off the centre in x and in z, about 0.354 away, so they are still
  // inside the size of 0.4. The black probe at z = 1.1 is 0.6 above the centre and outside it.
  const Pixel shadowSide = At(glm::vec3(0.75f, 5.0f, 0.25f));
  EXPECT_GT(sunSide[1], shadowSide[1] + 40);
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.0f, 5.0f, 1.1f))));
  EXPECT_TRUE(IsBlack(At(glm::vec3(-1.0f, 5.0f, 0.5f))));

  // A clip plane keeping z <= 0.4 cuts the sphere's middle away.
  renderer_.SetClipPlanes({glm::vec4(0.0f, 0.0f, -1.0f, 0.4f)}, 1);
  // The plane evaluates to 0.4 - z. At the sphere's centre, z = 0.5, that is -0.1, and the
  // negative side is cut away.
  DrawFrame();
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.0f, 5.0f, 0.5f))));
}

TEST_F(GeometryRendererGLTest, ABoxFillsItsTransformedCube) {
  // The scale applies first and the translation second, so the centre stays at (-1, 5, 0.5). In
  // the opposite order the translation would be scaled too and the centre would be at (-0.6, 3,
  // 0.3).
  const glm::mat4 box =
      glm::translate(glm::mat4(1.0f), glm::vec3(-1.0f, 5.0f, 0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.6f));
  renderer_.AddBox(box, glm::ivec3(0, 0, 255));
  renderer_.EndBoxes();
  DrawFrame();
  const Pixel centre = At(glm::vec3(-1.0f, 5.0f, 0.5f));
  EXPECT_GT(centre[2], 60);
  EXPECT_LT(centre[0], 30);
  EXPECT_TRUE(IsBlack(At(glm::vec3(-1.0f, 5.0f, 1.2f))));
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.0f, 5.0f, 0.5f))));
}

// Four plane records: one plane of three corners and one left over.
TEST_F(GeometryRendererGLTest, ATexturedPlaneSpansItsThreeCornersAndIncompleteGroupsAreNotDrawn) {
  renderer_.SetBillboardTexture(SolidTexture(255, 255, 0), glm::ivec2(1, 1), glm::ivec2(0, 0));
  renderer_.AddVertex(glm::vec3(-0.5f, 5.0f, -1.5f), 0.01f, glm::ivec3(255));
  renderer_.AddVertex(glm::vec3(-0.5f, 5.0f, -0.5f), 0.01f, glm::ivec3(255));
  renderer_.AddVertex(glm::vec3(0.5f, 5.0f, -1.5f), 0.01f, glm::ivec3(255));
  renderer_.AddVertex(glm::vec3(1.5f, 5.0f, 1.5f), 0.01f, glm::ivec3(255));
  renderer_.EndPlanes();
  // UpdateFPS is called on both sides of the draw, so that the last-frame figures read below cover
  // this one picture and nothing counted before it.
  RenderStats::GetInstance().UpdateFPS(0.0f);
  DrawFrame();
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
  // Two triangles make the one parallelogram. The fourth vertex adds neither a triangle nor a draw
  // call.
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 2);
  // The parallelogram's far corner is filled too.
  for (const glm::vec3& inside : {glm::vec3(0.0f, 5.0f, -1.0f), glm::vec3(0.4f, 5.0f, -0.6f)}) {
    // The fourth corner follows from the three given: second + third - first = (0.5, 5, -0.5). The
    // probe at (0.4, 5, -0.6) is 0.1 inside it on both axes, and (0, 5, -1) is the middle of the
    // parallelogram.
    const Pixel p = At(inside);
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 200);
    EXPECT_LT(p[2], 30);
  }
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.0f, 5.0f, 0.5f))));
}

// The same three corners as a textured triangle: the parallelogram's far
// half stays empty.
TEST_F(GeometryRendererGLTest, ATexturedTriangleFillsOnlyItsThreeCorners) {
  renderer_.SetBillboardTexture(SolidTexture(255, 255, 0), glm::ivec2(1, 1), glm::ivec2(0, 0));
  renderer_.AddVertex(glm::vec3(-0.5f, 5.0f, -1.5f), 0.0f, glm::ivec3(255));
  renderer_.AddVertex(glm::vec3(-0.5f, 5.0f, -0.5f), 0.0f, glm::ivec3(255));
  renderer_.AddVertex(glm::vec3(0.5f, 5.0f, -1.5f), 0.0f, glm::ivec3(255));
  renderer_.EndTexturedTriangles(false);
  DrawFrame();
  // The slanted edge runs along x + z = -1. This probe has x + z = -1.4, on the side of the first
  // corner, whose sum is -2; the black probe has -0.4, across the edge.
  const Pixel inside = At(glm::vec3(-0.2f, 5.0f, -1.2f));
  EXPECT_GT(inside[0], 200);
  EXPECT_GT(inside[1], 200);
  EXPECT_LT(inside[2], 30);
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.3f, 5.0f, -0.7f)))) << "the far half of the parallelogram";
}

TEST_F(GeometryRendererGLTest, BillboardsFaceTheViewAlsoInAPanoramaRender) {
  renderer_.SetBillboardTexture(SolidTexture(0, 255, 255), glm::ivec2(64, 64), glm::ivec2(32, 32));
  // The size is the world extent of one texture pixel: 0.5 across.
  renderer_.AddVertex(glm::vec3(0.5f, 5.0f, 0.5f), 0.5f / 64.0f, glm::ivec3(255));
  renderer_.EndBillboards();
  // The billboard is queued once and drawn twice, so this also relies on drawing leaving the
  // queues as they are.
  for (bool panorama : {false, true}) {
    SCOPED_TRACE(panorama ? "panorama" : "screen");
    camera_.SetPanoramaCapture(panorama);
    DrawFrame();
    const Pixel centre = At(glm::vec3(0.5f, 5.0f, 0.5f));
    EXPECT_LT(centre[0], 30);
    EXPECT_GT(centre[1], 200);
    EXPECT_GT(centre[2], 200);
    EXPECT_TRUE(IsBlack(At(glm::vec3(-0.5f, 5.0f, -0.5f))));
  }
}

// An avatar's face, seen from in front of it, is its face texture upright:
// where the texture has its eyes and its smile (dark) the picture is dark,
// where it has skin the picture is light, bar the few texels the avatar's
// own eyes and mouth draw over.
TEST_F(GeometryRendererGLTest, AnAvatarsFaceSeenFromInFrontIsUpright) {
  // Replaces the picture from SetUp. The face texture is read as 64 by 64 texels, so a picture 64
  // pixels wide would have at most one pixel for each texel across the face.
  PreparePicture(256, 0.1f);
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  // 0.4 ahead, its forward (-z) towards the camera, its up along z: its
  // left (+x) on the camera's left.
  glm::mat4 head(1.0f);
  // Local x goes to room -x, local y to room z and local z to room y. The determinant is +1, so
  // this is a rotation; a mirrored matrix would swap the left and right of the face and spoil the
  // comparison.
  head[0] = glm::vec4(-1.0f, 0.0f, 0.0f, 0.0f);
  head[1] = glm::vec4(0.0f, 0.0f, 1.0f, 0.0f);
  head[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
  head[3] = glm::vec4(0.0f, 0.4f, 0.0f, 1.0f);
  renderer_.DrawAvatar(glm::ivec3(200, 100, 51), head, 0.5f, true, 0);
  DrawFrame();
  const NQ::TexturePtr face = NQ::TextureManager::GetInstance().GetTexture("vqGuyFace.pvr", true);
  // GL row 0 of a texture file is its top row.
  const testing_support::GLPixels texels = testing_support::GLPixels::OfTexture(face->GetId(), 64, 64);
  // The face is 0.36 wide and 0.24 high; its upper left corner as seen is
  // the avatar's upper left.
  const glm::vec3 upperLeft(-0.18f, 0.4f, 0.12f);
  int checked = 0;
  int mismatched = 0;
  // Odd rows and columns give 32 x 32 = 1024 samples.
  for (int row = 1; row < 64; row += 2) {
    for (int column = 1; column < 64; column += 2) {
      const testing_support::Rgba texel = texels.At(column, row);
      const bool dark = texel[0] + texel[1] + texel[2] < 200;
      const bool skin = texel[0] > 150 && texel[1] > 150 && texel[2] > 150;
      // Nearly transparent texels and in-between colours are left out, because they say neither
      // dark nor light.
      if (texel[3] < 200 || (!dark && !skin)) continue;
      // The half addresses the middle of the texel: column 31 gives 0.36 * 31.5 / 64 = 0.177, so x
      // is -0.003, next to the middle of the face.
      const glm::vec3 across(0.36f * (static_cast<float>(column) + 0.5f) / 64.0f, 0.0f, 0.0f);
      const glm::vec3 down(0.0f, 0.0f, -0.24f * (static_cast<float>(row) + 0.5f) / 64.0f);
      const Pixel shown = At(upperLeft + across + down);
      ++checked;
      // The limit of 300 for the picture lies between the texel limits, a sum below 200 for dark
      // and above 450 for skin, so shading may shift the colours somewhat without a mismatch.
      if (dark != (shown[0] + shown[1] + shown[2] < 300)) ++mismatched;
    }
  }
  // Without a minimum, a texture with few classified texels could pass on very little evidence.
  EXPECT_GT(checked, 400);
  EXPECT_LT(mismatched, checked / 10) << mismatched << " of " << checked;
}

// Nothing is queued here, so the state has to be set even for an empty frame. Face culling is
// checked as well, although the name leaves it out.
TEST_F(GeometryRendererGLTest, DrawLeavesBlendingDepthAndSrgbOnWithTheLessOrEqualTest) {
  DrawFrame();
  GLint depthFunc = 0;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
  EXPECT_EQ(depthFunc, GL_LEQUAL);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_TRUE(glIsEnabled(GL_BLEND));
  EXPECT_TRUE(glIsEnabled(GL_FRAMEBUFFER_SRGB));
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

}  // namespace
