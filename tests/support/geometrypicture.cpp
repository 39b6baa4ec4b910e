/*
 * Renders into an off-screen frame buffer and reads the result back into memory, where tests look
 * up the colour at a room point. PreparePicture must come first, since drawing uses its frame and
 * size; PixelAt then reads the pixels of the latest draw with the same camera.
 */
#include "support/geometrypicture.h"

#include <epoxy/gl.h>

#include <algorithm>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshadermanager.h"

namespace testing_support {

HiddenGLContext* GeometryPictureTest::s_context = nullptr;

void GeometryPictureTest::SetUpTestSuite() { s_context = new HiddenGLContext; }

void GeometryPictureTest::TearDownTestSuite() {
  delete s_context;
  s_context = nullptr;
}

void GeometryPictureTest::PreparePicture(int size, float nearPlane) {
  // A failed ASSERT returns from this function only, so the calling SetUp goes on unless it checks
  // for the failure.
  ASSERT_TRUE(s_context != nullptr && s_context->Valid());
  NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::Shader::ResetCurrentProgram();
  ConfigManager::LoadConfig();
  m_size = size;
  ASSERT_EQ(m_frame.Init(size, size, true, false, true, false), 0);
  camera_.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  camera_.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  camera_.SetPerspective(60.0f, 1.0f);
  camera_.SetClipPlanes(nearPlane, 100.0f);
  camera_.UpdateViewMatrix();
  camera_.UpdateProjectionMatrix();
}

void GeometryPictureTest::DrawPicture(GeometryRenderer& renderer, const glm::mat4& model) {
  DrawPictureWith([&](const NQ::Camera& camera) { renderer.Draw(camera, model); });
}

void GeometryPictureTest::DrawPictureWith(const std::function<void(const NQ::Camera&)>& draw) {
  m_frame.Bind();
  glViewport(0, 0, m_size, m_size);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  // glClear leaves the depth buffer alone while depth writes are masked, so a mask left by an
  // earlier draw must be undone first.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  draw(camera_);
  glFinish();
  m_pixels.assign(static_cast<size_t>(m_size) * m_size * 4, 0);
  m_frame.BindRead();
  glReadPixels(0, 0, m_size, m_size, GL_RGBA, GL_UNSIGNED_BYTE, m_pixels.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

GeometryPictureTest::Pixel GeometryPictureTest::PixelAt(const glm::vec3& point) const {
  const glm::vec4 clip = camera_.GetProjectionMatrix() * camera_.GetViewMatrix() * glm::vec4(point, 1.0f);
  // Maps clip space -1..1 to 0..m_size: a point straight ahead has x 0 and lands in column 32 of
  // 64. Rows count from the bottom, as glReadPixels stores them, so y needs no flip.
  const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * m_size);
  const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * m_size);
  EXPECT_TRUE(x >= 0 && x < m_size && y >= 0 && y < m_size) << "off screen: " << x << ", " << y;
  // Clamped because EXPECT_TRUE does not stop the test, and the index must stay inside m_pixels.
  const size_t i = (static_cast<size_t>(std::clamp(y, 0, m_size - 1)) * m_size + std::clamp(x, 0, m_size - 1)) * 4;
  return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2]};
}

}  // namespace testing_support
