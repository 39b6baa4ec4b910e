/*
 * Draws lines of text into a small offscreen texture and shows that texture on one node of a
 * controller model. Init has to run with a GL context before anything can appear, and
 * FindDisplayNode has to find the node. Render then fills the texture and DrawDisplay samples it,
 * so a frame that should show fresh text renders first. Both test the framebuffer pointer, which
 * stays null until Init succeeds.
 */
#include "toolchain/components/tabletreadout.h"

#include <epoxy/gl.h>

#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"

namespace {

constexpr int kReadoutDotsPerInch = 72;
constexpr float kReadoutPointsPerInch = 72.0f;
const glm::ivec4 kReadoutTextColour(255, 255, 255, 255);

}  // namespace

TabletReadout::TabletReadout() = default;

TabletReadout::~TabletReadout() = default;

void TabletReadout::Init() {
  if (!HasCurrentGLContext()) return;
  m_framebuffer = std::make_unique<NQ::FBO>();
  m_framebuffer->Init(kWidth, kHeight, true, true, true, false);
  m_program = NQ::ShaderManager::GetInstance().GetShader("TabletScreenShader.fs", "TabletScreenShader.vs", "");
}

void TabletReadout::FindDisplayNode(NQ::SceneNode* model) {
  m_display = model != nullptr ? model->FindByName(kDisplayNode) : nullptr;
  if (m_display != nullptr) m_display->m_visible = false;
}

void TabletReadout::Render(const std::vector<ReadoutLine>& lines) {
  // Kept ahead of the checks so that GetLastLines answers with the current lines even when nothing
  // can be drawn.
  m_lines = lines;
  if (!m_framebuffer || !HasCurrentGLContext() || !TextEngine::GetInstance().IsInitialised()) return;
  RenderText();
}

void TabletReadout::RenderText() const {
  TextEngine& engine = TextEngine::GetInstance();
  GLint framebuffer = 0;
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  const glm::ivec2 screen = engine.GetScreenSize();
  const glm::ivec2 dpi = engine.GetDPI();

  m_framebuffer->Bind();
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  engine.SetDPI(kReadoutDotsPerInch, kReadoutDotsPerInch);
  engine.SetScreenSize(glm::ivec2(kWidth, kHeight));
  // The text engine's pen is measured from the screen's centre; the lines
  // are placed from the top left.
  const glm::vec2 centre =
      0.5f * glm::vec2(kWidth, kHeight) * (kReadoutPointsPerInch / static_cast<float>(kReadoutDotsPerInch));
  // For the 150 x 75 panel the centre is (75, 37.5) points, so a line placed at (10, 10) goes to
  // the pen position (-65, -27.5).
  for (const ReadoutLine& line : m_lines)
    engine.DrawString(line.text, kReadoutTextColour, engine.GetFontIndex(line.font), line.position - centre, 0, false);
  // Has to run while the framebuffer is bound and the panel's screen size and dots per inch are
  // set; both are undone below.
  engine.Render();
  m_framebuffer->Unbind();

  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  engine.SetScreenSize(screen);
  engine.SetDPI(dpi.x, dpi.y);
}

void TabletReadout::DrawDisplay(const NQ::Camera& camera) {
  if (m_display == nullptr || m_program == nullptr || !m_framebuffer) return;
  m_program->Use();
  const int sampler = m_program->GetUniformLocation("u_texture").location;
  if (sampler >= 0) glUniform1i(sampler, 0);
  m_framebuffer->BindTexture(0);
  // Visible just for this queue; hiding it again keeps the part out of the model's own pass.
  m_display->m_visible = true;
  NQ::RenderQueue queue;
  queue.AddNode(*m_display);
  queue.DrawWithShader(camera, m_program, true);
  m_display->m_visible = false;
}
