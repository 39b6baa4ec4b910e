#pragma once
// DVIDSliceToolLogic: the DVID slice tool's logic. The trigger places a
// square slice of the main project's DVID server through the controller
// (its x and z axes span the slice, its y axis is the slice's normal) and
// the slice follows the controller while the trigger is held; each
// placement also puts the project's cut plane "sliceDist" hundredths of a
// world metre from the slice along its normal and fixes the slice. A
// touchpad release flips whether the slice is fixed: a loose slice follows
// the hand's motion along its normal in whole project units, a fixed one
// is stepped by the scene's dial. Holding the touchpad for more than a
// second hides the slice with a short pulse.
//
// The slice's side is the hand's setting "sliceSize" (project units,
// clamped to kMinSliceSize..kMaxSliceSize so that a hand-edited setting
// cannot ask the grabber for a huge image). Without a DVID address the
// tool does no slice work, draws "Set DVID address to use this tool" at
// the controller and is unavailable (dimmed in the tool menus).
//
// Everything acts on the Core's main project, not the current one.
// Thread: render thread only.
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

class BaseProject;
class DVIDGrabber;
struct DVIDSlicePlane;

class DVIDSliceToolLogic : public ToolComponent {
 public:
  static constexpr int kMinSliceSize = 64;
  static constexpr int kMaxSliceSize = 2048;
  static constexpr float kHideHoldSeconds = 1.0f;
  static constexpr float kHidePulseMs = 0.5f;
  static constexpr float kOculusTipDistance = 0.07f;
  static constexpr int kPromptWidth = 200;
  static constexpr int kPromptHeight = 20;
  static constexpr const char* kAddressPrompt = "Set DVID address to use this tool";

  static int TypeId();

  explicit DVIDSliceToolLogic(Tool* tool) : ToolComponent(tool) {}

  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  // True when the Core's main project has a grabber without an address.
  bool IsUnavailable() const override;

  // The slice through the tool's controller handed to the grabber, the cut
  // plane placed beside it; the slice is then fixed and shown.
  void RequestSliceAtController();
  // The request for the tool's controller now, without sending it: from
  // the controller tip (0.07 in front of it) with the Oculus back end, from
  // the controller itself with the others.
  DVIDSlicePlane SliceAtController(const BaseProject& project) const;
  DVIDSlicePlane SliceAtController(const BaseProject& project, bool fromTip) const;
  // The hand's "sliceSize" within the allowed range.
  static int ClampedSliceSize(int size);

 private:
  BaseProject* MainProject() const;
  static DVIDGrabber* GrabberOf(const BaseProject* project);
  void FollowHand(DVIDGrabber& grabber);
  void DrawAddressPrompt() const;

  glm::vec3 m_lastTip{0.0f};
  bool m_triggerHeld = false;
  bool m_touchpadHeld = false;
  float m_holdTime = 0.0f;
};
