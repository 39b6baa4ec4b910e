#pragma once
// Wristwatch: the watch worn on one controller in VR. It shows the local
// time as four seven-segment digits (24-hour clock) and holds the wrist
// frame the flip menu follows. Core owns one and calls Init once; every
// frame the toolchain's wrist attachment hands it the wrist matrix of the
// controller the setting "isPrimaryWristHand" names, the application calls
// Update and, in VR, NonGUIDraw.
//
// The model "models/Wristwatch/Wristwatch.bdae" has the nodes "WatchBody",
// "WatchBody2" and the digit nodes "segDisplay_0" (tens of hours) to
// "segDisplay_3" (minutes); a digit node shows a digit through the first
// texture slot of its first proxy's material. A model that cannot be
// loaded (no material factory, a missing file) leaves the watch without
// one: it then tracks the time and the wrist and draws nothing.
//
// Thread: render thread only; Init and NonGUIDraw with the GL context
// current. Core must outlive the watch.
#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include <glm/mat4x4.hpp>

#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "virtualdisplay/watchdigits.h"

class Core;
namespace NQ {
class SceneNode;
}  // namespace NQ

class Wristwatch {
 public:
  static constexpr const char* kModelFile = "models/Wristwatch/Wristwatch.bdae";
  // The local time now; tests replace it.
  using LocalClock = std::function<std::tm()>;

  // The watch's own clock: the local time in the time zone in force now.
  static std::tm LocalTimeNow();

  explicit Wristwatch(Core* core);
  ~Wristwatch();
  Wristwatch(const Wristwatch&) = delete;
  Wristwatch& operator=(const Wristwatch&) = delete;

  // Loads the digit textures "7_segment_0.pvr" to "7_segment_9.pvr" and
  // the model with Core's material factory, and colours the body.
  void Init();
  // The controller family of the running back end; 5 (none) until a back
  // end is started.
  void SetControllerType(int type) { m_controllerType = type; }
  int GetControllerType() const { return m_controllerType; }
  void SetClock(LocalClock clock) { m_clock = std::move(clock); }

  // The watch's frame: the wrist matrix with its translation moved to
  // wrist x (offset, 1), the offset of the controller family and the
  // hand "isPrimaryWristHand" names (read at every call).
  void UpdateWristTransform(const glm::mat4& wrist);
  const glm::mat4& GetTransform() const { return m_transform; }
  // Shows the digits that changed since the last call.
  void Update();
  void NonGUIDraw();

  // The model's root; null without a model.
  NQ::SceneNode* GetRoot() const { return m_root.get(); }
  const std::vector<NQ::TexturePtr>& GetDigitTextures() const { return m_digitTextures; }

 private:
  void LoadModel();
  void ShowDigit(int display, int digit) const;

  Core* m_core;
  std::unique_ptr<NQ::SceneNode> m_root;
  std::array<NQ::SceneNode*, WatchDigits::kDisplayCount> m_displays{};
  NQ::RenderQueue m_queue;
  std::vector<NQ::TexturePtr> m_digitTextures;
  glm::mat4 m_transform{1.0f};
  int m_controllerType = NQ::VR::kNoModel;
  WatchDigits m_digits;
  LocalClock m_clock;
};
