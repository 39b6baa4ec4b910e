#pragma once
// NQ::ViveVR: the back end for OpenVR headsets. Each eye renders into a
// 4-sample framebuffer that EndEye resolves into a plain texture; Present
// submits both textures to the compositor and mirrors them into the window.
// It keeps a table of up to 64 tracked devices indexed like the runtime's
// devices, updates their poses every frame, decides which controller is
// which hand (a controller keeps its hand when the runtime swaps the roles)
// and turns the runtime's button events into listener calls.
//
// Thread: render thread, with the GL context current for the eye targets,
// EndEye and Present. The runtime is borrowed and must outlive the back end.
#include <array>
#include <string>
#include <vector>

#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "nqframework/nqvr/vrbackend.h"

namespace NQ {

class ViveVR : public VRBackend {
 public:
  explicit ViveVR(OpenVR::Runtime& runtime);
  // Shuts the runtime down and disables the hand controllers, which the
  // listener may keep.
  ~ViveVR() override;

  // Width and height play no part.
  bool Init(int32_t width, int32_t height) override;
  // The same, also handing back the runtime's description of a refusal.
  bool Init(std::string& errorText);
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
  // Waits for the compositor's poses, which paces the frame.
  void Update(float seconds) override;
  void Present(const ScreenBufferSizes& sizes) override;
  void PollEvents(VR::IControllerListener* listener) override;
  std::vector<VR::IControllerPtr>& GetDevices() override { return m_devices; }
  int32_t GetTrackingSpace() override;
  bool UsesMultisampling() override { return true; }
  void SetSplitEyeDisplay(bool split) override { m_splitEyeDisplay = split; }
  bool GetSplitEyeDisplay() override { return m_splitEyeDisplay; }
  void BindEyeTarget() override {}
  int32_t GetControllerModel() override;
  std::string GetControllerModelNumber(bool secondHand) override;
  bool IsHMDMounted() override;
  bool IsVendorStateActive() override { return m_vendorStateNow; }
  bool WasVendorStateActive() override { return m_vendorStatePrevious; }
  bool HasAButton() override;
  float GetEyeSeparation() override { return m_eyeSeparation; }
  std::string GetDeviceModelNumber(uint32_t device);

  // The resolved colour texture of an eye (0 before CreateEyeTargets).
  uint32_t GetResolveTexture(int32_t eye) const { return m_eyes[eye].resolveTexture; }

 private:
  struct EyeTarget {
    uint32_t depthTexture = 0;
    uint32_t colourTexture = 0;
    uint32_t renderFramebuffer = 0;
    uint32_t resolveTexture = 0;
    uint32_t resolveFramebuffer = 0;
  };

  OpenVR::Compositor* Compositor();
  void CreateEyeTarget(EyeTarget& target);
  void DeleteEyeTarget(EyeTarget& target);
  void HandleEvent(const OpenVR::Event& event, VR::IControllerListener* listener);
  // The event's button in its device's layout; false when the event is
  // dropped by the release debounce.
  bool MapButton(const OpenVR::Event& event, VR::IController::Button& button);
  void SynchroniseHands(VR::IControllerListener* listener);
  void RefreshDeviceTable();
  VR::IControllerPtr CreateDevice(uint32_t device);
  VR::IControllerPtr SlotOf(int64_t device) const;
  std::string StringProperty(int32_t device, OpenVR::Property property);

  OpenVR::Runtime& m_runtime;
  int32_t m_controllerModel = VR::kVive;
  float m_eyeSeparation = 0.063f;
  bool m_splitEyeDisplay = true;
  // Seconds since the last accepted debounced release; stops at 0.2.
  float m_releaseTimer = 0.0f;
  OpenVR::System* m_system = nullptr;
  OpenVR::Compositor* m_compositor = nullptr;
  uint32_t m_compositorToken = 0;
  std::array<EyeTarget, 2> m_eyes;
  bool m_targetsCreated = false;
  uint32_t m_renderWidth = 0;
  uint32_t m_renderHeight = 0;
  std::vector<OpenVR::TrackedPose> m_poses;
  std::vector<VR::IControllerPtr> m_slots;
  std::vector<VR::IControllerPtr> m_devices;
  bool m_devicesChanged = false;
  bool m_vendorStateNow = false;
  bool m_vendorStatePrevious = false;
  VR::IControllerPtr m_firstHand;
  VR::IControllerPtr m_secondHand;
  int32_t m_firstHandIndex = OpenVR::kNoDevice;
  int32_t m_secondHandIndex = OpenVR::kNoDevice;
};

}  // namespace NQ
