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
#include "nqframework/nqrender/renderstats.h"
#include "support/glcontext.h"
#include "support/restoredmounts.h"

namespace {

constexpr int kViewSize = 64;
using Pixel = std::array<int, 3>;

// The shader manager keeps programs for the whole run, so the suite keeps
// one context for all of its tests.
class GeometryRendererGLTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }
  static void TearDownTestSuite() {
    delete s_context;
    s_context = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::Shader::ResetCurrentProgram();
    ConfigManager::LoadConfig();
    ASSERT_EQ(frame_.Init(kViewSize, kViewSize, true, false, true, false), 0);
    // At the origin looking along +y, z up.
    camera_.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera_.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    camera_.SetPerspective(60.0f, 1.0f);
    camera_.SetClipPlanes(0.1f, 100.0f);
    camera_.UpdateViewMatrix();
    camera_.UpdateProjectionMatrix();
    renderer_.LoadShaders();
  }

  void DrawFrame(const glm::mat4& model = glm::mat4(1.0f)) {
    frame_.Bind();
    glViewport(0, 0, kViewSize, kViewSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    renderer_.Draw(camera_, model);
    glFinish();
    pixels_.assign(kViewSize * kViewSize * 4, 0);
    frame_.BindRead();
    glReadPixels(0, 0, kViewSize, kViewSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  // The pixel the camera puts a room point on.
  Pixel At(const glm::vec3& point) const {
    const glm::vec4 clip = camera_.GetProjectionMatrix() * camera_.GetViewMatrix() * glm::vec4(point, 1.0f);
    const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kViewSize);
    const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * kViewSize);
    EXPECT_TRUE(x >= 0 && x < kViewSize && y >= 0 && y < kViewSize) << "off screen: " << x << ", " << y;
    const size_t i = (static_cast<size_t>(std::clamp(y, 0, kViewSize - 1)) * kViewSize + std::clamp(x, 0, kViewSize - 1)) * 4;
    return {pixels_[i], pixels_[i + 1], pixels_[i + 2]};
  }

  static bool IsBlack(const Pixel& p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

  NQ::TexturePtr SolidTexture(unsigned char r, unsigned char g, unsigned char b) {
    NQ::TexturePtr texture = NQ::Texture::Create();
    texture->Bind(0);
    const unsigned char texel[4] = {r, g, b, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
  }

  static testing_support::HiddenGLContext* s_context;
  testing_support::RestoredMounts mounts_;
  NQ::FBO frame_;
  NQ::Camera camera_;
  GeometryRenderer renderer_{10};
  std::vector<unsigned char> pixels_;
};

testing_support::HiddenGLContext* GeometryRendererGLTest::s_context = nullptr;

TEST_F(GeometryRendererGLTest, EveryGeometryProgramLinks) {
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
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.0f, 5.0f, 0.5f))));
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.6f, 5.0f, -0.5f))));
}

TEST_F(GeometryRendererGLTest, AGlowPointFollowsTheModelMatrix) {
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
  const Pixel shadowSide = At(glm::vec3(0.75f, 5.0f, 0.25f));
  EXPECT_GT(sunSide[1], shadowSide[1] + 40);
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.0f, 5.0f, 1.1f))));
  EXPECT_TRUE(IsBlack(At(glm::vec3(-1.0f, 5.0f, 0.5f))));

  // A clip plane keeping z <= 0.4 cuts the sphere's middle away.
  renderer_.SetClipPlanes({glm::vec4(0.0f, 0.0f, -1.0f, 0.4f)}, 1);
  DrawFrame();
  EXPECT_TRUE(IsBlack(At(glm::vec3(1.0f, 5.0f, 0.5f))));
}

TEST_F(GeometryRendererGLTest, ABoxFillsItsTransformedCube) {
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
  RenderStats::GetInstance().UpdateFPS(0.0f);
  DrawFrame();
  RenderStats::GetInstance().UpdateFPS(0.0f);
  EXPECT_EQ(RenderStats::GetInstance().GetLastDrawCalls(), 1);
  EXPECT_EQ(RenderStats::GetInstance().GetLastTriangles(), 2);
  // The parallelogram's far corner is filled too.
  for (const glm::vec3& inside : {glm::vec3(0.0f, 5.0f, -1.0f), glm::vec3(0.4f, 5.0f, -0.6f)}) {
    const Pixel p = At(inside);
    EXPECT_GT(p[0], 200);
    EXPECT_GT(p[1], 200);
    EXPECT_LT(p[2], 30);
  }
  EXPECT_TRUE(IsBlack(At(glm::vec3(0.0f, 5.0f, 0.5f))));
}

TEST_F(GeometryRendererGLTest, BillboardsFaceTheViewAlsoInAPanoramaRender) {
  renderer_.SetBillboardTexture(SolidTexture(0, 255, 255), glm::ivec2(64, 64), glm::ivec2(32, 32));
  renderer_.AddVertex(glm::vec3(0.5f, 5.0f, 0.5f), 0.5f, glm::ivec3(255));
  renderer_.EndBillboards();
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
