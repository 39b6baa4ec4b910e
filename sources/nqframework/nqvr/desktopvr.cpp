/*
 * Manages the single eye target that desktop back ends draw into and copy to the window. Init
 * stores the sizes and the MSAA setting, the target is made later on demand, and from then on
 * Resize and ApplyMSAASetting keep it in step. m_targetCreated tells whether there is a target to
 * change, m_msaa which kind of resize it needs.
 */
#include "nqframework/nqvr/desktopvr.h"

#include <epoxy/gl.h>

#include "configsettings/configmanager.h"

namespace NQ {

namespace {
bool MSAASetting() { return ConfigManager::GetBoolVariable("MSAA"); }
}  // namespace

bool DesktopVR::Init(int32_t width, int32_t height) {
  // Window and framebuffer start out equal; Resize may later set them apart.
  m_sizes = {width, height, width, height};
  m_controllersHandedOver = false;
  m_msaa = MSAASetting();
  return true;
}

void DesktopVR::CreateEyeTargets() {
  m_eyeTarget.SetSRGB(true);
  m_eyeTarget.SetDepthStencil(true);
  const int width = m_sizes.m_framebufferWidth;
  const int height = m_sizes.m_framebufferHeight;
  if (MSAASetting()) {
    m_eyeTarget.InitMultisample(width, height, true, true, true, true);
  } else {
    m_eyeTarget.Init(width, height, true, true, true, true);
  }
  m_targetCreated = true;
}

uint32_t DesktopVR::GetEyeDepthTexture(int32_t) {
  // Both eyes share the target, so the eye index is ignored and the second request finds it made.
  if (!m_eyeTarget.GetDepthTexture()) CreateEyeTargets();
  const TexturePtr& depth = m_eyeTarget.GetDepthTexture();
  return depth ? depth->GetId() : 0;
}

void DesktopVR::Resize(const ScreenBufferSizes& sizes) {
  m_sizes = sizes;
  // Before the first depth-texture request there is nothing to resize; the
  // target is then made at the stored size.
  if (!m_targetCreated) return;
  if (m_msaa) {
    m_eyeTarget.ResizeMultisample(sizes.m_framebufferWidth, sizes.m_framebufferHeight);
  } else {
    m_eyeTarget.Resize(sizes.m_framebufferWidth, sizes.m_framebufferHeight);
  }
}

void DesktopVR::ApplyMSAASetting() {
  const bool msaa = MSAASetting();
  if (msaa == m_msaa) return;
  // Without a target only the flag changes, as CreateEyeTargets reads the setting itself.
  if (m_targetCreated) m_eyeTarget.Recreate(msaa);
  m_msaa = msaa;
}

void DesktopVR::PollEvents(VR::IControllerListener* listener) {
  // A null listener does not use up the hand-over; the next call with a real one still gets the
  // hands.
  if (m_controllersHandedOver || listener == nullptr) return;
  m_controllersHandedOver = true;
  auto right = std::make_shared<VR::FakeController>("right_controller", 1);
  auto left = std::make_shared<VR::FakeController>("left_controller", 0);
  listener->SetControllers(m_devices, right, left);
}

// Reads the live setting, which can differ from m_msaa until ApplyMSAASetting runs.
bool DesktopVR::UsesMultisampling() { return MSAASetting(); }

void DesktopVR::BindEyeTarget() { m_eyeTarget.Bind(); }

void DesktopVR::BlitToWindow() {
  m_eyeTarget.BindRead();
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  const int width = m_sizes.m_framebufferWidth;
  const int height = m_sizes.m_framebufferHeight;
  // Source and destination rectangles are equal because GL demands that when a blit resolves a
  // multisampled source.
  glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

}  // namespace NQ
