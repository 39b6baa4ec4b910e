// Instanced marker spheres on a real context: every queued sphere is drawn
// where its matrix puts it, in its colour, in one pass; clearing empties
// the pass, and a missing model draws nothing.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "materialmanager/materialfactory.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqrender/renderstats.h"
#include "scene/primativemeshrenderer.h"
#include "support/glcontext.h"
#include "support/glpixels.h"
#include "support/logcapture.h"
#include "support/restoredmounts.h"

namespace {

constexpr int kSize = 64;

class PrimativeMeshRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::Shader::ResetCurrentProgram();
    // Built here and not as a plain member, so that the search path and the shader root are set
    // before the factory exists.
    m_factory = std::make_unique<MaterialFactory>();
    ASSERT_EQ(m_target.Init(kSize, kSize, true, false, true, false), 0);
    // Looking along +y from the origin, z up, 90 degrees.
    m_camera.SetUp(glm::vec3(0, 0, 1));
    m_camera.SetPosition(glm::vec3(0.0f));
    m_camera.SetDirection(glm::vec3(0, 1, 0));
    // With 90 degrees and a square aspect, the view at distance d reaches from -d to d both across
    // and up.
    m_camera.SetPerspective(90.0f, 1.0f);
    m_camera.SetClipPlanes(0.1f, 100.0f);
    m_camera.UpdateViewMatrix();
    m_camera.UpdateProjectionMatrix();
  }

  testing_support::GLPixels Render(PrimativeMeshRenderer& spheres) {
    m_target.Bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The spheres in these tests do not overlap, so depth is not needed. Setting both states here
    // keeps the picture independent of what earlier drawing left enabled.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // UpdateFPS closes a frame of statistics. This call ends whatever was counted before, and the
    // one after Draw ends a frame holding only the spheres' calls, which GetLastDrawCalls then
    // reports.
    RenderStats::GetInstance().UpdateFPS(0.0f);
    spheres.Draw(m_queue);
    RenderStats::GetInstance().UpdateFPS(0.0f);
    m_drawCalls = RenderStats::GetInstance().GetLastDrawCalls();
    m_target.Unbind();
    return testing_support::GLPixels::OfTexture(m_target.GetColorTexture()->GetId(), kSize, kSize);
  }

  // The scale applies first and the translation after it, so the centre is not scaled: At(-1, 0,
  // 0.5) stays at (-1, 2, 0), two units in front of the camera.
  static glm::mat4 At(float x, float z, float scale) {
    return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, 2.0f, z)), glm::vec3(scale));
  }

  testing_support::RestoredMounts m_mounts;
  // Declared before the factory and the target, so it is destroyed after them and their GL objects
  // can still be released.
  testing_support::HiddenGLContext m_context;
  std::unique_ptr<MaterialFactory> m_factory;
  NQ::FBO m_target;
  NQ::Camera m_camera;
  NQ::RenderQueue m_queue;
  int32_t m_drawCalls = 0;
};

TEST_F(PrimativeMeshRendererTest, EverySphereShowsInItsColourFromOneDrawCall) {
  PrimativeMeshRenderer spheres(m_factory.get(), &m_camera);
  ASSERT_TRUE(spheres.IsLoaded());
  // The model's sphere has radius 0.5: scale 0.5 gives a 0.25 m ball.
  spheres.AddSphere(At(-1.0f, 0.0f, 0.5f), glm::vec4(1, 0, 0, 1));
  spheres.AddSphere(At(1.0f, 0.0f, 0.5f), glm::vec4(0, 1, 0, 1));
  // A 0.25 ball at distance 2 covers a radius of about 0.25 / 2 * 32 = 4 pixels. The balls sit
  // around columns 16 and 48, well clear of the middle column 32 checked below.
  const testing_support::GLPixels pixels = Render(spheres);
  EXPECT_EQ(m_drawCalls, 1);
  // x = -1 and 1 at distance 2 land a quarter of the width from the centre.
  const testing_support::Rgba left = pixels.At(kSize / 4, kSize / 2);
  const testing_support::Rgba right = pixels.At(3 * kSize / 4, kSize / 2);
  EXPECT_GT(left[0], 150);
  EXPECT_LT(left[1], 40);
  EXPECT_GT(right[1], 150);
  EXPECT_LT(right[0], 40);
  const testing_support::Rgba middle = pixels.At(kSize / 2, kSize / 2);
  EXPECT_LT(middle[0] + middle[1] + middle[2], 10) << "nothing between them";
}

TEST_F(PrimativeMeshRendererTest, ClearEmptiesTheQueueAndLaterSpheresDrawAlone) {
  PrimativeMeshRenderer spheres(m_factory.get(), &m_camera);
  spheres.AddSphere(At(-1.0f, 0.0f, 0.5f), glm::vec4(1, 0, 0, 1));
  spheres.Clear();
  testing_support::GLPixels pixels = Render(spheres);
  EXPECT_EQ(m_drawCalls, 0) << "an empty queue draws nothing";
  EXPECT_LT(pixels.At(kSize / 4, kSize / 2)[0], 10);
  spheres.AddSphere(At(1.0f, 0.0f, 0.5f), glm::vec4(0, 0, 1, 1));
  pixels = Render(spheres);
  // Render clears the target each time, so red here could only come from the cleared sphere being
  // drawn again.
  EXPECT_LT(pixels.At(kSize / 4, kSize / 2)[0], 10);
  EXPECT_GT(pixels.At(3 * kSize / 4, kSize / 2)[2], 150);
}

TEST_F(PrimativeMeshRendererTest, AMissingModelIsLoggedAndDrawsNothing) {
  // The capture has to exist before the renderer, because the message is logged while the
  // constructor loads the model.
  testing_support::LogCapture log;
  PrimativeMeshRenderer spheres(m_factory.get(), &m_camera, "models/none/Missing.bdae");
  EXPECT_FALSE(spheres.IsLoaded());
  EXPECT_TRUE(log.Contains("cannot load the sphere model models/none/Missing.bdae")) << log.Text();
  // This sphere would cover the middle pixel if it were drawn. Without a model it is not even
  // queued, so the count stays 0.
  spheres.AddSphere(At(0.0f, 0.0f, 1.0f), glm::vec4(1, 1, 1, 1));
  EXPECT_EQ(spheres.GetSphereCount(), 0u);
  EXPECT_LT(Render(spheres).At(kSize / 2, kSize / 2)[0], 10);
}

}  // namespace
