#pragma once
// NQ::OculusVR: the back end for Oculus headsets. Each eye renders into a
// texture buffer over a runtime swap chain; Present submits both eyes as one
// layer, held to one frame per display refresh, and copies the runtime's
// mirror texture into the window. Touch controllers exist only while the
// runtime tracks their hand; their button events come from comparing this
// frame's button states with the last frame's.
//
// Thread: render thread, with the GL context current for the eye targets,
// BeginEye, EndEye and Present. The runtime is borrowed and must outlive the
// back end.
#include <memory>
#include <vector>

#include "nqframework/nqvr/nqtexturebuffer.h"
#include "nqframework/nqvr/oculusvr/oculusruntime.h"
#include "nqframework/nqvr/vrbackend.h"

namespace NQ {

namespace VR {
class OculusController;
}

class OculusVR : public VRBackend {
 public:
  explicit OculusVR(Oculus::Runtime& runtime);
  ~OculusVR() override;

  // The window size the mirror starts with.
  bool Init(int32_t width, int32_t height) override;
  bool IsReady() override;
  void CreateEyeTargets() override;
  void BeginEye(int32_t eye, VREyeSetup& setup) override;
  void EndEye(int32_t eye) override;
  void EndEyeMultisampled(int32_t eye, int32_t samples) override;
  uint32_t GetEyeDepthTexture(int32_t eye) override;
  void Resize(const ScreenBufferSizes&) override {}
  void ApplyMSAASetting() override {}
  int32_t GetEyeCount() override { return 2; }
  glm::vec3 GetHeadPosition() override;
  void Update(float seconds) override;
  // Busy-waits on the runtime clock for the refresh interval before submitting.
  void Present(const ScreenBufferSizes& sizes) override;
  void PollEvents(VR::IControllerListener* listener) override;
  std::vector<VR::IControllerPtr>& GetDevices() override { return m_devices; }
  int32_t GetTrackingSpace() override { return kTrackingSeated; }
  bool UsesMultisampling() override { return false; }
  // A changed value makes a new mirror at the next Present.
  void SetSplitEyeDisplay(bool split) override;
  bool GetSplitEyeDisplay() override { return m_splitEyeDisplay; }
  void BindEyeTarget() override {}
  int32_t GetControllerModel() override { return VR::kOculus; }
  std::string GetControllerModelNumber(bool) override { return ""; }
  bool IsHMDMounted() override;
  bool IsVendorStateActive() override { return false; }
  bool WasVendorStateActive() override { return false; }
  bool HasAButton() override { return true; }
  float GetEyeSeparation() override;

  TextureBuffer* GetEyeBuffer(int32_t eye) const { return m_eyeBuffers[eye].get(); }

 private:
  using ControllerPtr = std::shared_ptr<VR::OculusController>;

  void CreateMirror();
  void DestroyMirror();
  void SynchroniseControllers(const uint32_t handStatus[2]);
  void UpdateController(const ControllerPtr& controller, const Oculus::Pose& pose, Oculus::ControllerType type,
                        std::vector<int32_t>& before, std::vector<int32_t>& now, float seconds);
  void DeliverButtonEvents(VR::IControllerListener* listener, const VR::IControllerPtr& controller,
                           const VR::IControllerPtr& other, const std::vector<int32_t>& now,
                           const std::vector<int32_t>& before);

  Oculus::Runtime& m_runtime;
  std::unique_ptr<TextureBuffer> m_eyeBuffers[2];
  Oculus::MirrorHandle m_mirror = 0;
  uint32_t m_mirrorFramebuffer = 0;
  Oculus::EyeRenderDesc m_eyeRenderDesc[2];
  Oculus::Pose m_eyeOffsets[2];
  Oculus::Pose m_eyePoses[2];
  Oculus::Session* m_session = nullptr;
  Oculus::HmdDesc m_hmdDesc;
  int32_t m_mirrorWidth = -1;
  int32_t m_mirrorHeight = -1;
  double m_sensorSampleTime = 0.0;
  bool m_splitEyeDisplay = true;
  std::vector<VR::IControllerPtr> m_devices;
  bool m_controllersChanged = false;
  ControllerPtr m_leftController;
  ControllerPtr m_rightController;
  double m_lastSubmitTime = 0.0;
  std::vector<int32_t> m_leftNow;
  std::vector<int32_t> m_rightNow;
  std::vector<int32_t> m_leftBefore;
  std::vector<int32_t> m_rightBefore;
};

}  // namespace NQ
