#pragma once
// A scripted Oculus runtime for the back-end tests: the test sets the
// headset description, eye offsets, head and hand tracking, Touch input,
// refusals and the runtime clock; the stand-in records vibrations, swap-chain
// commits, mirrors and submitted frames. Swap-chain images and mirrors are
// real GL textures, so the eye targets need a current GL context; tracking
// and input do not. Render thread (the test's thread) only.
#include <map>
#include <string>
#include <vector>

#include "nqframework/nqvr/oculusvr/oculusruntime.h"

namespace testing_support {

class StandInOculus : public NQ::Oculus::Runtime, public NQ::Oculus::Session {
 public:
  struct Vibration {
    NQ::Oculus::ControllerType controller;
    float frequency;
    float amplitude;
  };
  struct Frame {
    NQ::Oculus::ViewScale viewScale;
    NQ::Oculus::EyeFovLayer layer;
  };
  struct Mirror {
    int32_t width;
    int32_t height;
    NQ::Oculus::MirrorOptions options;
    uint32_t texture;
    bool destroyed = false;
  };
  struct SwapChain {
    std::vector<uint32_t> textures;
    int32_t current = 0;
    int commits = 0;
  };

  StandInOculus();
  ~StandInOculus() override;

  // Script.
  bool createFails = false;
  bool mirrorFails = false;
  int32_t hmdType = 14;
  NQ::Oculus::HmdDesc hmdDesc;
  glm::ivec2 fovTextureSize{24, 12};
  NQ::Oculus::Pose eyeOffset[2];
  NQ::Oculus::TrackingState tracking;
  NQ::Oculus::InputState input;
  bool mounted = false;
  // Every clock reading advances by this much.
  double clockStep = 0.004;
  void TrackHands(bool left, bool right);

  // Record.
  std::vector<Vibration> vibrations;
  std::vector<Frame> frames;
  std::vector<double> submitClock;
  std::vector<Mirror> mirrors;
  std::map<NQ::Oculus::SwapChainHandle, SwapChain> swapChains;
  int shutdowns = 0;
  bool sessionDestroyed = false;
  double clock = 0.0;

  // Runtime
  bool Initialize() override { return true; }
  NQ::Oculus::Session* Create() override;
  void Destroy(NQ::Oculus::Session*) override { sessionDestroyed = true; }
  void Shutdown() override { ++shutdowns; }
  int32_t DetectHmdType() override { return hmdType; }

  // Session
  NQ::Oculus::HmdDesc GetHmdDesc() override { return hmdDesc; }
  glm::ivec2 GetFovTextureSize(int32_t, const NQ::Oculus::FovPort&, float) override { return fovTextureSize; }
  NQ::Oculus::EyeRenderDesc GetRenderDesc(int32_t eye, const NQ::Oculus::FovPort&) override {
    return {eyeOffset[eye]};
  }
  double GetPredictedDisplayTime(int64_t) override { return clock + 0.011; }
  double GetTimeInSeconds() override { return clock += clockStep; }
  NQ::Oculus::TrackingState GetTrackingState(double, bool) override { return tracking; }
  NQ::Oculus::InputState GetInputState(NQ::Oculus::ControllerType) override { return input; }
  void SetControllerVibration(NQ::Oculus::ControllerType controller, float frequency, float amplitude) override {
    vibrations.push_back({controller, frequency, amplitude});
  }
  NQ::Oculus::SessionStatus GetSessionStatus() override { return {mounted}; }
  NQ::Oculus::SwapChainHandle CreateTextureSwapChain(int32_t width, int32_t height) override;
  int32_t GetSwapChainLength(NQ::Oculus::SwapChainHandle chain) override;
  int32_t GetSwapChainCurrentIndex(NQ::Oculus::SwapChainHandle chain) override;
  uint32_t GetSwapChainTexture(NQ::Oculus::SwapChainHandle chain, int32_t index) override;
  void CommitSwapChain(NQ::Oculus::SwapChainHandle chain) override;
  void DestroySwapChain(NQ::Oculus::SwapChainHandle chain) override;
  NQ::Oculus::MirrorHandle CreateMirrorTexture(int32_t width, int32_t height,
                                               NQ::Oculus::MirrorOptions options) override;
  uint32_t GetMirrorTexture(NQ::Oculus::MirrorHandle mirror) override;
  void DestroyMirrorTexture(NQ::Oculus::MirrorHandle mirror) override;
  std::string GetLastErrorText() override { return "stand-in mirror refused"; }
  void SubmitFrame(int64_t, const NQ::Oculus::ViewScale& viewScale, const NQ::Oculus::EyeFovLayer& layer) override;

 private:
  NQ::Oculus::SwapChainHandle m_nextChain = 1;
};

}  // namespace testing_support
