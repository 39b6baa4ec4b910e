#pragma once
// NQ::DesktopVR: what the two headset-less back ends (NullVR, AnaglyphVR)
// share: one eye target in the window's framebuffer size, single-sampled or
// 16-sample by the "MSAA" setting and created on its first depth-texture
// request; no devices of their own; two input-less hands handed to the
// listener once per Init ("right_controller" first, "left_controller"
// second).
//
// Thread: render thread, with the GL context current.
#include <memory>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqvr/vrbackend.h"

namespace NQ {

class DesktopVR : public VRBackend {
 public:
  // Sizes (w, h, w, h); the hands are handed over anew at the next
  // PollEvents. Always succeeds.
  bool Init(int32_t width, int32_t height) override;
  bool IsReady() override { return true; }
  void CreateEyeTargets() override;
  uint32_t GetEyeDepthTexture(int32_t eye) override;
  // Stores the sizes and resizes the eye target to the framebuffer size.
  void Resize(const ScreenBufferSizes& sizes) override;
  void ApplyMSAASetting() override;
  glm::vec3 GetHeadPosition() override { return glm::vec3(0.0f); }
  void Update(float) override {}
  void PollEvents(VR::IControllerListener* listener) override;
  std::vector<VR::IControllerPtr>& GetDevices() override { return m_devices; }
  int32_t GetTrackingSpace() override { return kTrackingSeated; }
  bool UsesMultisampling() override;
  void SetSplitEyeDisplay(bool) override {}
  bool GetSplitEyeDisplay() override { return false; }
  void BindEyeTarget() override;
  int32_t GetControllerModel() override { return VR::kNoModel; }
  std::string GetControllerModelNumber(bool) override { return ""; }
  bool IsHMDMounted() override { return false; }
  bool IsVendorStateActive() override { return false; }
  bool WasVendorStateActive() override { return false; }
  bool HasAButton() override { return true; }

  const ScreenBufferSizes& GetSizes() const { return m_sizes; }
  FBO& GetEyeTarget() { return m_eyeTarget; }
  bool IsMultisampled() const { return m_msaa; }

 protected:
  // Copies the eye target's colour into the window's framebuffer at the
  // framebuffer size, then unbinds both framebuffers.
  void BlitToWindow();

  FBO m_eyeTarget;
  std::vector<VR::IControllerPtr> m_devices;
  ScreenBufferSizes m_sizes;
  bool m_controllersHandedOver = false;
  bool m_msaa = false;
  bool m_targetCreated = false;
};

}  // namespace NQ
