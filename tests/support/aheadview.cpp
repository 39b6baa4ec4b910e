/*
 * Renders into a square offscreen target and maps points of the room to pixels of the picture read
 * back. Drawing goes between Begin and End. At projects with the camera as it stands when called,
 * so an Aim after the drawing shifts the pixels it looks up. MatchTexels uses At to compare a
 * drawn plane with its texture, and DrawAheadAndAside runs the whole sequence for two sample
 * pixels.
 */
#include "support/aheadview.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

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
  // A failed Init only records a test failure; construction carries on.
  EXPECT_EQ(m_target.Init(size, size, true, false, true, false), 0);
}

// Rebuilds only the view matrix; the field of view and clip planes stay as the constructor set
// them.
void AheadView::Aim(const glm::vec3& eye, const glm::vec3& direction, const glm::vec3& up) {
  m_camera.SetUp(up);
  m_camera.SetPosition(eye);
  m_camera.SetDirection(direction);
  m_camera.UpdateViewMatrix();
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

Rgba AheadView::At(const GLPixels& picture, const glm::vec3& point) const {
  const glm::vec4 clip = m_camera.GetProjectionMatrix() * m_camera.GetViewMatrix() * glm::vec4(point, 1.0f);
  // Maps -1..1 to 0..m_size: with a size of 100, an x / w of 0.5 gives pixel 75.
  const int x = static_cast<int>((clip.x / clip.w * 0.5f + 0.5f) * m_size);
  const int y = static_cast<int>((clip.y / clip.w * 0.5f + 0.5f) * m_size);
  // A point behind the camera has a negative w, and dividing by it could land the point inside the
  // picture, so w is checked too.
  EXPECT_TRUE(clip.w > 0.0f && x >= 0 && x < m_size && y >= 0 && y < m_size) << "off the picture: " << x << ", " << y;
  return picture.At(std::clamp(x, 0, m_size - 1), std::clamp(y, 0, m_size - 1));
}

TexelMatch MatchTexels(const AheadView& view, const GLPixels& picture, const GLPixels& texture,
                       const glm::vec3& origin, const glm::vec3& columns, const glm::vec3& rows, int step) {
  // All three channels must pass the limit, so a pure red of 255, 0, 0 is not light.
  const auto light = [](const Rgba& p, int above) { return p[0] > above && p[1] > above && p[2] > above; };
  TexelMatch match;
  // Starts half a step in: a step of 4 samples rows 2, 6, 10. The step must be at least 1, or the
  // loops never advance.
  for (int r = step / 2; r < texture.Height(); r += step) {
    for (int c = step / 2; c < texture.Width(); c += step) {
      const Rgba texel = texture.At(c, r);
      const bool bright = texel[3] > 200 && light(texel, 200);
      if (!bright && texel[3] > 30 && light(texel, 30)) continue;  // an edge or a mid tone decides nothing
      const glm::vec3 at = origin + (static_cast<float>(c) + 0.5f) / static_cast<float>(texture.Width()) * columns +
                           (static_cast<float>(r) + 0.5f) / static_cast<float>(texture.Height()) * rows;
      const Rgba shown = view.At(picture, at);
      ++match.checked;
      match.bright += bright ? 1 : 0;
      if (bright != light(shown, 120)) ++match.mismatched;
    }
  }
  return match;
}

AheadAndAside DrawAheadAndAside(int size, const glm::vec3& eye, const std::function<void(NQ::Camera&)>& draw) {
  AheadView view(size, 90.0f);
  view.Begin();
  // A copy, so moving it to the eye leaves the view's own camera at the origin.
  NQ::Camera camera = view.Camera();
  camera.SetPosition(eye);
  camera.UpdateViewMatrix();
  draw(camera);
  const GLPixels pixels = view.End();
  // A size of 100 gives column 50 + 30 = 80.
  const int aside = size / 2 + static_cast<int>(0.6f * size / 2);
  return {pixels.At(size / 2, size / 2), pixels.At(aside, size / 2)};
}

}  // namespace testing_support
