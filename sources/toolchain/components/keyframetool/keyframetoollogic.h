#pragma once
// KeyFrameToolLogic: the key-frame tool's logic, which edits the user's
// world-state track (track 1) of the Core's key-frame manager.
//
// Trigger: a press shows the camera gizmo of the key frame to come (grey,
// while the trigger stays down); the release places a key frame at the
// current time with hold 0 and no rotation, after the projects published
// their render settings into the world state, and asks for its preview
// picture. With the setting "placeFramesWithControllerTransform" the key
// frame's camera (the world state's slot-0 head) is the controller's world
// pose instead of the viewer's. A time inside a key frame's interval
// records that key frame again (the track keeps its time and hold). While a
// video capture runs, or without a main project, the trigger is not
// handled.
//
// Radial menu: item 0 switches key frames on and off (its icon and label
// follow the manager's state), item 1 "Copy Previous Keyframe" places a key
// frame with the camera of the one before the current time (nothing on an
// empty track), items 2 and 3 step the time back and forward 100 ms for
// every 50 ms they stay highlighted.
//
// Every frame the time is set again (also unchanged), or, in move mode,
// the key frame under the time is dragged with it; a time below 0 is
// refused by the manager. A step refreshes the tool's own menu. Move mode
// ends when no key frame is under the time (the one dragged was deleted,
// all were, another project opened): it would hold the time still, and the
// menu's box that ends it only works on a key frame.
//
// Without a key-frame manager nothing happens. The icons load when the
// radial menu is first filled, at the first update.
//
// Thread: render thread only.
#include <array>
#include <cstdint>

#include <glm/mat4x4.hpp>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class KeyFrameManager;

class KeyFrameToolLogic : public ToolComponent {
 public:
  static constexpr int32_t kTimeStepMs = 100;
  static constexpr float kStepSeconds = 0.05f;
  static constexpr const char* kControllerPlacementSetting = "placeFramesWithControllerTransform";

  static int TypeId();

  explicit KeyFrameToolLogic(Tool* tool);
  ~KeyFrameToolLogic() override;

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // The radial item actions, also for callers without a radial menu.
  void ToggleKeyFrames();
  void CopyPreviousKeyFrame();
  void SetIncreasing(bool increasing);
  void SetDecreasing(bool decreasing);

  bool GetMoveKeyFrame() const { return m_moveKeyFrame; }
  void SetMoveKeyFrame(bool move) { m_moveKeyFrame = move; }
  bool IsPreviewing() const { return m_previewing; }
  float GetStepAccumulator() const { return m_stepAccumulator; }

  // The controller's pose in the world: the world rotation times the
  // tracking-space pose, with the world position of the tracking origin
  // added to its translation.
  glm::mat4 ControllerPlacement(const NQ::VR::IController& controller) const;
  // The viewer's head in the world: its world-rotated axes at the world
  // head position.
  glm::mat4 HeadPlacement() const;
  // Whole 100 ms steps of an accumulator of `seconds` (one per 50 ms) and
  // what stays of it; no step at 50 ms or less.
  static int32_t StepsOf(float& seconds);

 private:
  enum Icon { kShowIcon, kHideIcon, kNextIcon, kPreviousIcon, kCaptureIcon, kIconCount };

  KeyFrameManager* KeyFrames() const;
  // Neither a capture nor a missing main project stops an edit.
  bool CanEdit() const;
  void FillRadialMenu();
  void ShowActiveState(bool active);
  // What a new key frame starts from: key frames on, the projects'
  // settings in the world state and no rotation.
  void PrepareKeyFrameState() const;
  void PlaceKeyFrame(const NQ::VR::IControllerPtr& controller);
  void EndMoveModeOffAKeyFrame();
  int32_t TakeStep(float seconds);
  void DrawPreview() const;
  void RefreshMenu() const;

  bool m_moveKeyFrame = false;
  bool m_increasing = false;
  bool m_decreasing = false;
  bool m_shownActive = false;
  bool m_previewing = false;
  bool m_radialFilled = false;
  float m_stepAccumulator = 0.0f;
  std::array<NQ::TexturePtr, kIconCount> m_icons;
};
