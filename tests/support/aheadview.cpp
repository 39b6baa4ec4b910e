#include "support/aheadview.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexture.h"

namespace testing_support {

AheadView::AheadView(int size, float fovDegrees) : m_size(size) {
  m_camera.SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  m_camera.SetPosition(glm::vec3(0.0f));
  m_camera.SetDirection(glm::vec3(0.0f, 1.0f, 0.0f));
  m_camera.SetPerspective(fovDegrees, 1.0f);
  m_camera.SetClipPlanes(0.05f, 10.0f);
  m_camera.UpdateViewMatrix();
  m_camera.UpdateProjectionMatrix();
  EXPECT_EQ(m_target.Init(size, size, true, false, true, false), 0);
}

void AheadView::Begin() {
  m_target.Bind();
  glViewport(0, 0, m_size, m_size);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
}

void UseSourceShaders() {
  NQ::FileSystem::AddResourcesSearchPath(VELQUOR_TEST_RESOURCES);
  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  NQ::Shader::ResetCurrentProgram();
}

GLPixels AheadView::End() {
  m_target.Unbind();
  return GLPixels::OfTexture(m_target.GetColorTexture()->GetId(), m_size, m_size);
}

AheadAndAside DrawAheadAndAside(int size, const glm::vec3& eye, const std::function<void(NQ::Camera&)>& draw) {
  AheadView view(size, 90.0f);
  view.Begin();
  NQ::Camera camera = view.Camera();
  camera.SetPosition(eye);
  camera.UpdateViewMatrix();
  draw(camera);
  const GLPixels pixels = view.End();
  const int aside = size / 2 + static_cast<int>(0.6f * size / 2);
  return {pixels.At(size / 2, size / 2), pixels.At(aside, size / 2)};
}

}  // namespace testing_support
