/*
 * Smooths the edges of a finished frame by copying its colour into a texture and drawing that
 * texture back through a shader. Init fills the pass list and builds the quad; DrawFrame then
 * refreshes the switch, makes the copy and sets its size before Draw runs the enabled passes. The
 * copy is made once per frame, so a later pass would read the original picture, not the result of
 * the pass before it.
 */
#include "postprocessing/postprocessing.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshadermanager.h"

namespace {

bool ReadFXAASetting() { return ConfigManager::GetBoolVariable(PostProcessing::kFXAASetting); }

// FXAA tuning: the widest search along an edge in pixels, the smallest
// contrast reduction and its share of the local luminance.
constexpr float kFXAASpanMax = 16.0f;
constexpr float kFXAAReduceMin = 1.0f / 12.0f;
constexpr float kFXAAReduceMul = 1.0f / 16.0f;

// Sets one uniform when the program has it.
template <typename Setter>
void SetUniform(const NQ::Shader& program, const char* name, Setter setter) {
  // GL reports -1 for a name that is not an active uniform, including one the linker dropped
  // because the shader never uses it.
  const GLint location = program.GetUniformLocation(name).location;
  if (location != -1) setter(location);
}

}  // namespace

// These are defaulted here because destroying the quad needs the complete mesh type, which the
// header only forward declares.
PostProcessing::PostProcessing() = default;
PostProcessing::~PostProcessing() = default;
PostProcessing::PostProcessing(PostProcessing&&) noexcept = default;
PostProcessing& PostProcessing::operator=(PostProcessing&&) noexcept = default;

void PostProcessing::Init() {
  m_quad.reset();
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetShader(kFXAAFragmentShader, kFXAAVertexShader, "");
  m_passes.push_back({program, kFXAA});
  m_quad = std::make_unique<NQ::GeneratedMesh>();
  m_quad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
}

// Overwrites the stored switch, so a value given to SetEnabled for this effect lasts only until
// the next DrawFrame.
void PostProcessing::UpdateFromConfig() { m_enabled[kFXAA] = ReadFXAASetting(); }

bool PostProcessing::IsAnyEnabled() const {
  for (const auto& [effect, enabled] : m_enabled)
    if (enabled) return true;
  return false;
}

void PostProcessing::SetFXAAUniforms(NQ::Shader& program) const {
  const glm::vec2 size = m_textureSize;
  SetUniform(program, "u_filterTexture", [](GLint location) { glUniform1i(location, 0); });
  // The step from one texel to the next: 1920 x 1080 gives about 0.00052 and 0.00093. Both sides
  // must be non-zero, which DrawFrame checks before it sets the size.
  SetUniform(program, "u_inverseFilterTextureSize",
             [size](GLint location) { glUniform3f(location, 1.0f / size.x, 1.0f / size.y, 0.0f); });
  SetUniform(program, "u_fxaaSpanMax", [](GLint location) { glUniform1f(location, kFXAASpanMax); });
  SetUniform(program, "u_fxaaReduceMin", [](GLint location) { glUniform1f(location, kFXAAReduceMin); });
  SetUniform(program, "u_fxaaReduceMul", [](GLint location) { glUniform1f(location, kFXAAReduceMul); });
}

void PostProcessing::Draw() {
  // The quad is null before Init and after Release.
  if (!m_quad) return;
  GLboolean depthWrites = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
  for (const Pass& pass : m_passes) {
    // A program that failed to build would draw the quad fixed-function,
    // covering the view.
    if (!m_enabled[pass.effect] || !pass.program->IsLinked()) continue;
    pass.program->Use();
    if (pass.effect == kFXAA) {
      glEnable(GL_FRAMEBUFFER_SRGB);
      glDepthMask(GL_FALSE);
      SetFXAAUniforms(*pass.program);
    }
    m_quad->Draw(pass.program);
    // When writes were off on entry, the mask is already as it was found.
    if (depthWrites) glDepthMask(GL_TRUE);
  }
}

void PostProcessing::Release() {
  m_quad.reset();
  m_enabled.clear();
  m_passes.clear();
}

void PostProcessing::DrawFrame(NQ::FBO& copy, int width, int height) {
  UpdateFromConfig();
  if (!IsAnyEnabled() || width <= 0 || height <= 0) return;
  GLint frame = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &frame);
  copy.BindDraw();
  copy.Resize(width, height);
  // A resize rebinds both targets to the copy: read from the frame again.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(frame));
  copy.BindDraw();
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  SetTextureSize(glm::vec2(static_cast<float>(width), static_cast<float>(height)));
  // The passes must land in the caller's framebuffer while the copy is only sampled; GL leaves
  // reading a texture that is also being drawn to undefined.
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(frame));
  copy.BindTexture(0);
  Draw();
}
