// A scatterplot drawn through the geometry renderer on llvmpipe: each point
// lands where the camera projects it, in its ramp colour.
#include "foundation/multivariatedata/scatterplot/plotdrawing.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "foundation/multivariatedata/floatcolumn.h"
#include "foundation/multivariatedata/scatterplot/plotdrawlist.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivebox.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "support/glcontext.h"
#include "support/restoredmounts.h"

namespace {

constexpr int kSize = 256;
using PlotPixel = std::array<int, 3>;

class PlotDrawingGLTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_context.Valid());
    NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
    NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
    NQ::Shader::ResetCurrentProgram();
    ConfigManager::LoadConfig();
    ASSERT_EQ(m_frame.Init(kSize, kSize, true, false, true, false), 0);
    // At the origin looking along +y, z up.
    m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    m_camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
    m_camera.SetPerspective(60.0f, 1.0f);
    m_camera.SetClipPlanes(0.1f, 100.0f);
    m_camera.UpdateViewMatrix();
    m_camera.UpdateProjectionMatrix();
    m_renderer.LoadShaders();
  }

  void DrawFrame() {
    m_frame.Bind();
    glViewport(0, 0, kSize, kSize);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    m_renderer.Draw(m_camera);
    glFinish();
    m_pixels.assign(kSize * kSize * 4, 0);
    m_frame.BindRead();
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }

  PlotPixel At(const glm::vec3& point) const {
    const glm::vec4 clip =
        m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * glm::vec4(point, 1.0f);
    const int x = std::clamp(static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * kSize), 0, kSize - 1);
    const int y = std::clamp(static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * kSize), 0, kSize - 1);
    const size_t i = (static_cast<size_t>(y) * kSize + x) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
  }

  // The channel is clearly lit and at least twice each other channel.
  static bool Dominant(const PlotPixel& pixel, int channel) {
    for (int other = 0; other < 3; ++other)
      if (other != channel && pixel[other] * 2 > pixel[channel]) return false;
    return pixel[channel] > 15;
  }

  testing_support::RestoredMounts m_mounts;
  testing_support::HiddenGLContext m_context;
  NQ::FBO m_frame;
  NQ::Camera m_camera;
  GeometryRenderer m_renderer{10};
  std::vector<unsigned char> m_pixels;
};

TEST_F(PlotDrawingGLTest, PointsLandOnTheirPlacesInTheirColours) {
  std::vector<MVD::ColumnPtr> columns;
  for (int i = 0; i < 4; ++i) columns.push_back(std::make_shared<MVD::FloatColumn>());
  MVD::DataSet set("t", columns);
  set.AddRow("0", {"0", "0", "0", "0"});   // lowest colour: red
  set.AddRow("1", {"0", "1", "1", "1"});   // highest colour: green
  set.AddRow("2", {"1", "0", "0", "0.5"}); // middle colour: blue
  MVD::Visualization plot(set, nullptr);
  // A cube of 0.6 from (-0.3, 1.2, -0.3), in front of the camera.
  plot.GetFrameObject()->SetWorldTransform(
      glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(-0.3f, 1.2f, -0.3f)), glm::vec3(0.6f)));
  plot.Update();
  const MVD::PlotDrawList list = MVD::BuildDrawList(plot.GetDrawInput());
  QueuePlotDrawing(list, m_renderer, nullptr);
  DrawFrame();

  const PlotPixel low = At(plot.ToWorld({0, 0, 0}));
  const PlotPixel high = At(plot.ToWorld({0, 1, 1}));
  const PlotPixel middle = At(plot.ToWorld({1, 0, 0}));
  // Lit spheres are shaded, so a point shows as its hue, not its full value.
  EXPECT_TRUE(Dominant(low, 0)) << "red point " << low[0] << " " << low[1] << " " << low[2];
  EXPECT_TRUE(Dominant(high, 1)) << "green point " << high[0] << " " << high[1] << " " << high[2];
  EXPECT_TRUE(Dominant(middle, 2)) << "blue point " << middle[0] << " " << middle[1] << " " << middle[2];
  // Beside the cube's nearest face nothing is drawn.
  const PlotPixel beside = At(plot.ToWorld({1.4f, 0.0f, 0.5f}));
  EXPECT_LT(beside[0] + beside[1] + beside[2], 24);
}

}  // namespace
