/*
 * Draws the frame's backdrop, either a cube map on a small cube or a flat clear colour. Load with
 * createResources has to run once before a cube can appear; afterwards Draw alone follows changes
 * of id, fetching just the new texture. Both drawing paths change global GL state and set it to
 * fixed values at the end instead of restoring what they found.
 */
#include "nqframework/nqscene/nqskybox.h"

#include <epoxy/gl.h>

#include <cstdio>

#include <glm/gtc/type_ptr.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"

namespace NQ {

// clang-format off
const float Skybox::kCubeVertices[kCubeVertexCount * 3] = {
    1, -1, -1,   1, -1, 1,    1, 1, 1,      1, 1, 1,      1, 1, -1,     1, -1, -1,
    -1, -1, 1,   -1, -1, -1,  -1, 1, -1,    -1, 1, -1,    -1, 1, 1,     -1, -1, 1,
    -1, 1, -1,   1, 1, -1,    1, 1, 1,      1, 1, 1,      -1, 1, 1,     -1, 1, -1,
    -1, -1, -1,  -1, -1, 1,   1, -1, -1,    1, -1, -1,    -1, -1, 1,    1, -1, 1,
    -1, -1, 1,   -1, 1, 1,    1, 1, 1,      1, 1, 1,      1, -1, 1,     -1, -1, 1,
    -1, 1, -1,   -1, -1, -1,  1, -1, -1,    1, -1, -1,    1, 1, -1,     -1, 1, -1,
};
// clang-format on

namespace {

// The share of the camera's translation the sky follows, so it reads as
// far away but not fixed to the eye.
constexpr float kParallax = 0.025f;

}  // namespace

Skybox::~Skybox() {
  // GL calls need a current context; without one the buffer name is simply dropped.
  if (m_vertexBuffer != 0 && HasCurrentGLContext()) glDeleteBuffers(1, &m_vertexBuffer);
}

void Skybox::Load(bool createResources, int id) {
  if (createResources) {
    m_shader = ShaderManager::GetInstance().GetShader("skybox.fs", "skybox.vs", "");
    // A repeated load refills the existing buffer instead of generating a second one.
    if (m_vertexBuffer == 0) glGenBuffers(1, &m_vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kCubeVertices), kCubeVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  m_id = id;
  // Negative ids name no texture file, so the previous texture stays in m_texture.
  if (id < 0) return;
  char name[32];
  // The longest name fits: 7 characters, up to 10 digits, 4 for the extension and the terminator
  // make 22 of 32 bytes.
  std::snprintf(name, sizeof(name), "skybox_%d.pvr", id);
  m_texture = TextureManager::GetInstance().GetTexture(name, true);
}

void Skybox::Draw(const Camera& camera, int id) {
  if (id != m_id) Load(false, id);
  // Negative ids other than kGreenScreen match neither branch and draw nothing.
  if (m_id == kGreenScreen) {
    DrawGreenScreen();
  } else if (m_id >= 0) {
    DrawCube(camera);
  }
}

void Skybox::DrawGreenScreen() const {
  // 0xAARRGGBB; the alpha byte is not used.
  const uint32_t argb = static_cast<uint32_t>(ConfigManager::GetIntVariable("greenScreenColorARGB"));
  // For 0xFF00B140 the shifts 16, 8 and 0 give 0x00, 0xB1 and 0x40, so red 0, green 177/255 (about
  // 0.69) and blue 64/255 (about 0.25).
  const auto channel = [&](int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.0f; };
  // With sRGB conversion on, the clear would encode the colour again and the screen would not show
  // the configured bytes.
  glDisable(GL_FRAMEBUFFER_SRGB);
  glClearColor(channel(16), channel(8), channel(0), 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_FRAMEBUFFER_SRGB);
}

void Skybox::DrawCube(const Camera& camera) const {
  // Drawn before Load created the resources: nothing to draw with.
  if (m_shader == nullptr || m_vertexBuffer == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, m_vertexBuffer);
  glEnableVertexAttribArray(0);
  // The null pointer is an offset into the bound buffer, so the bind above has to come first.
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
  glm::mat4 view = camera.GetViewMatrix();
  // Column 3 holds the view's translation: (40, 0, -80) becomes (1, 0, -2), while the rotation
  // stays whole. This works on a copy, so the camera is unchanged.
  view[3] = glm::vec4(glm::vec3(view[3]) * kParallax, 1.0f);
  const glm::mat4 viewProjection = camera.GetProjectionMatrix() * view;
  // The cube lies close to the eye; if it wrote depth, it would hide scene geometry drawn later
  // behind it.
  glDepthMask(GL_FALSE);
  m_shader->Use();
  if (m_texture != nullptr) glBindTexture(GL_TEXTURE_CUBE_MAP, m_texture->GetId());
  const GLint vp = m_shader->GetUniformLocation("u_VP").location;
  if (vp != -1) glUniformMatrix4fv(vp, 1, GL_FALSE, glm::value_ptr(viewProjection));
  const GLint brightness = m_shader->GetUniformLocation("u_brightness").location;
  if (brightness != -1) glUniform1f(brightness, ConfigManager::GetFloatVariable("skyboxBrightness"));
  glDrawArrays(GL_TRIANGLES, 0, kCubeVertexCount);
  // Depth writes must be on again for later draws, and for depth clears, which obey the same mask.
  glDepthMask(GL_TRUE);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace NQ
