#pragma once
// NQ::VRBackend: the device every frame is drawn through. It owns the eye
// render targets, tells the frame loop how many eyes to draw and how
// (NQ::VREyeSetup), finishes each eye, hands the frame to the headset
// runtime and draws the desktop window's view. It also owns the tracked
// devices, updates them once per frame and turns their buttons into calls
// on a controller listener.
//
// Per frame, in this order: Update and PollEvents during the application's
// update; then Resize, and per eye BeginEye, ApplyMSAASetting,
// GetEyeDepthTexture, BindEyeTarget, the scene pass, EndEyeMultisampled (the
// "MSAA" setting on) or EndEye; after the eyes Present.
//
// Thread: render thread only, with the GL context current.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqvr/vrcontroller.h"
#include "nqframework/nqrender/screenbuffersizes.h"

namespace NQ {

// One eye as BeginEye describes it: the target's size in pixels, the eye's
// orientation (no translation) and position in engine space (z up), and the
// tangents of the four half-angles of its frustum, all positive.
struct VREyeSetup {
  int32_t width = 0;
  int32_t height = 0;
  glm::mat4 orientation{1.0f};
  glm::vec3 position{0.0f};
  float leftTan = 0.0f;
  float rightTan = 0.0f;
  float upTan = 0.0f;
  float downTan = 0.0f;
};

// Tracking spaces (GetTrackingSpace).
constexpr int32_t kTrackingStanding = 0;
constexpr int32_t kTrackingSeated = 1;
constexpr int32_t kTrackingRaw = 2;

class VRBackend {
 public:
  virtual ~VRBackend() = default;

  // Starts the back end; false when its runtime cannot be used.
  virtual bool Init(int32_t width, int32_t height) = 0;
  // A headset is present and usable after Init.
  virtual bool IsReady() = 0;
  virtual void CreateEyeTargets() = 0;
  // Binds the eye's target and fills `setup`.
  virtual void BeginEye(int32_t eye, VREyeSetup& setup) = 0;
  // Finishes the eye after the scene pass.
  virtual void EndEye(int32_t eye) = 0;
  virtual void EndEyeMultisampled(int32_t eye, int32_t samples) = 0;
  // The GL depth texture of the eye's current target, created on demand.
  virtual uint32_t GetEyeDepthTexture(int32_t eye) = 0;
  virtual void Resize(const ScreenBufferSizes& sizes) = 0;
  // Follows a change of the "MSAA" setting.
  virtual void ApplyMSAASetting() = 0;
  virtual int32_t GetEyeCount() = 0;
  // Head position in engine space.
  virtual glm::vec3 GetHeadPosition() = 0;
  // Per-frame tracking: poses, controller input, haptics.
  virtual void Update(float seconds) = 0;
  // After the eyes: hands the frame on and draws the window's view.
  virtual void Present(const ScreenBufferSizes& sizes) = 0;
  // Delivers device changes and button events.
  virtual void PollEvents(VR::IControllerListener* listener) = 0;
  virtual std::vector<VR::IControllerPtr>& GetDevices() = 0;
  virtual int32_t GetTrackingSpace() = 0;
  // Whether the scene pass runs with GL multisampling enabled.
  virtual bool UsesMultisampling() = 0;
  virtual void SetSplitEyeDisplay(bool split) = 0;
  virtual bool GetSplitEyeDisplay() = 0;
  // Binds the eye target again before the scene pass.
  virtual void BindEyeTarget() = 0;
  // An NQ::VR::ControllerModel.
  virtual int32_t GetControllerModel() = 0;
  virtual std::string GetControllerModelNumber(bool secondHand) = 0;
  virtual bool IsHMDMounted() = 0;
  virtual bool IsVendorStateActive() = 0;
  virtual bool WasVendorStateActive() = 0;
  virtual bool HasAButton() = 0;
  // Distance between the two eye positions in metres.
  virtual float GetEyeSeparation() = 0;
  // 0 left, 1 right; set by off-screen renders and stereo back ends.
  virtual int32_t GetCurrentEye() { return m_currentEye; }
  virtual void SetCurrentEye(int32_t eye) { m_currentEye = eye; }

 protected:
  int32_t m_currentEye = 0;
};

}  // namespace NQ
