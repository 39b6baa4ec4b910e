#pragma once
// DefaultToolObjectMover: grabs the interactive objects of the Core's
// ObjectScene (panel and image handles, measurement points, the display's
// grab handle) with the trigger. One hand carries the object rigidly; when
// the movers of both hands' active tools hold the same object and it
// allows two hands, the right hand's mover turns, moves and scales it from
// both controller tips: the object turns by half the turn of the line
// between the tips (about their midpoint) and scales by the change of
// their distance. While nothing is held the mover highlights the
// controller over the nearest grabbable object, pulses on entering it and
// calls its hover callbacks. Objects that are not movable stay in place,
// their callbacks still running.
//
// The two hands' movers find each other through the toolchain (the other
// hand's active tool); without it a grab stays one-handed. A tutorial step
// that sets "NoObjectMover" turns the mover off (no hover, grab or move);
// every grab and release tells a running tutorial "MenuMoveStep".
//
// Every frame the hand's world pose goes to the Core's podium (position
// and rotation: its hand button follows the hand) and image arc
// (position), even while a tutorial step turns the mover off; a trigger
// pressed all the way (touched and pressed) starts a sweep of the image
// arc from the hand's position. A trigger press of the hand that wears the
// watch that grabs nothing locks the flip menu on that wrist
// (FlipMenu::SetEnabled) until that trigger is released.
//
// Thread: render thread only.
#include <utility>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "toolchain/components/objectgrabstate.h"
#include "toolchain/toolcomponent.h"

class DefaultToolObjectMover : public ToolComponent {
 public:
  // Tip travel, metres, that refreshes the last tip.
  static constexpr float kTipRefreshDistance = 0.05f;
  static constexpr float kHoverPulseMilliseconds = 1.0f;
  static constexpr float kGrabPulseMilliseconds = 0.25f;
  // Grabs that start with the tips closer than this keep scale 1.
  static constexpr float kSmallestGrabSpan = 1e-6f;

  static int TypeId();

  explicit DefaultToolObjectMover(Tool* tool) : ToolComponent(tool) {}

  // Trigger on a hovered object while holding nothing: grab, consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Trigger while holding: release, consumed; otherwise not consumed.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  bool IsHidden() const override;

  // (tip of the tool's controller, tip of the other hand's), world space;
  // the second is the first when the other hand has no controller.
  std::pair<glm::vec3, glm::vec3> GetControllerTips() const;
  void StoreControllerMatrix(ObjectGrabState& state, const NQ::VR::IControllerPtr& controller) const;
  const ObjectGrabState& GetGrabState() const { return m_state; }
  void SetGrabState(const ObjectGrabState& state) { m_state = state; }
  bool IsHolding() const { return m_state.holding; }
  // Set while another component of the tool holds something with this
  // hand and lights its controller (the transformation tool's grab): the
  // mover then does not hover, so it leaves that highlight alone and
  // neither pulses for nor calls the hover callbacks of an object the
  // busy hand passes. The hand's poses still go to the podium and arc.
  void SetHoverSuspended(bool suspended) { m_hoverSuspended = suspended; }
  bool IsHoverSuspended() const { return m_hoverSuspended; }

 private:
  NQ::VR::IControllerPtr OtherHandController() const;
  // The hand's world pose to the podium and the image arc.
  void ReportHandPose(const NQ::VR::IControllerPtr& controller) const;
  // A trigger pressed through: the image arc's sweep starts at the hand.
  void ReportTriggerToImageArc(const NQ::VR::IControllerPtr& controller) const;
  // The mover of the other hand's active tool, or null.
  DefaultToolObjectMover* OtherHandMover(const NQ::VR::IControllerPtr& otherController) const;
  // Whether `other` holds the same object as this mover.
  bool HoldsSameObject(const DefaultToolObjectMover* other) const;
  // The right hand's mover takes the grab axis and midpoint of a
  // two-handed grab that starts now.
  void StartTwoHanded(DefaultToolObjectMover& other, const NQ::VR::IControllerPtr& otherController);
  void UpdateHover(const NQ::VR::IControllerPtr& controller);
  void UpdateHeld(const NQ::VR::IControllerPtr& controller);
  // Two hands: the right hand's mover computes newTransform; true when
  // the grab is two-handed.
  bool UpdateTwoHanded();
  glm::mat4 TwoHandedTransform(const DefaultToolObjectMover& other) const;

  ObjectGrabState m_state;
  // Secondary to primary tip, and the midpoint of the tips, in the
  // object's coordinates at the start of a two-handed grab.
  glm::vec3 m_grabAxis{0.0f};
  glm::vec3 m_grabMid{0.0f};
  bool m_hoverSuspended = false;
};
