#pragma once
// The Oculus PC runtime as OculusVR uses it, in the engine's own terms: the
// runtime entry (initialise, create and destroy a session, headset
// detection) and the session (headset description, eye setup, tracking,
// Touch input and vibration, texture swap chains, the mirror texture and
// frame submission). An implementation forwards to the vendor's loader;
// tests use a scripted stand-in.
//
// Poses are y up, as the runtime reports them. Thread: render thread only.
// A Session stays valid until Runtime::Destroy.
#include <cstdint>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace NQ {
namespace Oculus {

constexpr int32_t kHmdNone = 0;
// Hand status flag: the hand's orientation is tracked.
constexpr uint32_t kHandTracked = 1;
constexpr int32_t kLeftHand = 0;
constexpr int32_t kRightHand = 1;

enum ControllerType : int32_t { kLeftTouch = 1, kRightTouch = 2 };

// Mirror options: both eyes, or the left eye only.
enum MirrorOptions : int32_t { kMirrorBothEyes = 0, kMirrorLeftEyeOnly = 2 };

// Bits of InputState::buttons and InputState::touches.
enum InputBit : uint32_t {
  kButtonA = 1u << 0,
  kButtonB = 1u << 1,
  kRightThumb = 1u << 2,
  kRightIndexTrigger = 1u << 3,
  kButtonX = 1u << 8,
  kButtonY = 1u << 9,
  kLeftThumb = 1u << 10,
  kLeftIndexTrigger = 1u << 11,
  kButtonEnter = 1u << 20,
};

struct Pose {
  glm::quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 position{0.0f};
};

struct FovPort {
  float upTan = 1.0f;
  float downTan = 1.0f;
  float leftTan = 1.0f;
  float rightTan = 1.0f;
};

struct HmdDesc {
  int32_t type = kHmdNone;
  std::string productName;
  std::string manufacturer;
  FovPort defaultEyeFov[2];
  float displayRefreshRate = 90.0f;
};

struct EyeRenderDesc {
  Pose hmdToEyePose;
};

struct TrackingState {
  Pose headPose;
  Pose handPoses[2];
  uint32_t handStatusFlags[2] = {0, 0};
};

// Per-hand arrays are indexed kLeftHand, kRightHand.
struct InputState {
  uint32_t buttons = 0;
  uint32_t touches = 0;
  float indexTrigger[2] = {0.0f, 0.0f};
  float handTrigger[2] = {0.0f, 0.0f};
  glm::vec2 thumbstick[2] = {glm::vec2(0.0f), glm::vec2(0.0f)};
};

struct SessionStatus {
  bool hmdMounted = false;
};

// Handles of runtime objects; 0 is none.
using SwapChainHandle = uint32_t;
using MirrorHandle = uint32_t;

// One eye-field-of-view layer (high quality, texture origin bottom left).
struct EyeFovLayer {
  SwapChainHandle colourTexture[2] = {0, 0};
  glm::ivec4 viewport[2];
  FovPort fov[2];
  Pose renderPose[2];
  double sensorSampleTime = 0.0;
};

struct ViewScale {
  Pose hmdToEyePose[2];
  float headSpaceToWorldScaleInMeters = 1.0f;
};

class Session {
 public:
  virtual ~Session() = default;
  virtual HmdDesc GetHmdDesc() = 0;
  virtual glm::ivec2 GetFovTextureSize(int32_t eye, const FovPort& fov, float pixelsPerDisplayPixel) = 0;
  virtual EyeRenderDesc GetRenderDesc(int32_t eye, const FovPort& fov) = 0;
  virtual double GetPredictedDisplayTime(int64_t frameIndex) = 0;
  virtual double GetTimeInSeconds() = 0;
  virtual TrackingState GetTrackingState(double absoluteTime, bool latencyMarker) = 0;
  virtual InputState GetInputState(ControllerType controller) = 0;
  virtual void SetControllerVibration(ControllerType controller, float frequency, float amplitude) = 0;
  virtual SessionStatus GetSessionStatus() = 0;

  // An sRGB RGBA8 2-D chain, one mip level, one sample; 0 on failure.
  virtual SwapChainHandle CreateTextureSwapChain(int32_t width, int32_t height) = 0;
  virtual int32_t GetSwapChainLength(SwapChainHandle chain) = 0;
  virtual int32_t GetSwapChainCurrentIndex(SwapChainHandle chain) = 0;
  // The GL texture of one image of the chain.
  virtual uint32_t GetSwapChainTexture(SwapChainHandle chain, int32_t index) = 0;
  virtual void CommitSwapChain(SwapChainHandle chain) = 0;
  virtual void DestroySwapChain(SwapChainHandle chain) = 0;

  // An sRGB RGBA8 mirror of the headset's view; 0 on failure.
  virtual MirrorHandle CreateMirrorTexture(int32_t width, int32_t height, MirrorOptions options) = 0;
  virtual uint32_t GetMirrorTexture(MirrorHandle mirror) = 0;
  virtual void DestroyMirrorTexture(MirrorHandle mirror) = 0;
  virtual std::string GetLastErrorText() = 0;

  virtual void SubmitFrame(int64_t frameIndex, const ViewScale& viewScale, const EyeFovLayer& layer) = 0;
};

class Runtime {
 public:
  virtual ~Runtime() = default;
  virtual bool Initialize() = 0;
  // A session on the default graphics adapter; null when none can be made.
  virtual Session* Create() = 0;
  virtual void Destroy(Session* session) = 0;
  virtual void Shutdown() = 0;
  // The headset type, asked without a session; kHmdNone when none is present.
  virtual int32_t DetectHmdType() = 0;
};

// The runtime of this platform. The Oculus PC runtime exists only on
// Windows: this one makes no session and detects no headset.
std::unique_ptr<Runtime> CreatePlatformRuntime();

}  // namespace Oculus
}  // namespace NQ
