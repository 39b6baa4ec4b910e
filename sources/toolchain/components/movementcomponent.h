#pragma once
// MovementComponent: drags the world with the trigger while the flip
// menu's GrabMove is on and the room does not mirror. The point of the
// world under the controller when the grab starts stays under it: each
// frame the tracking origin is moved (never turned) by the controller's
// travel since the grab, rotated by the world angle at the grab. Grip or
// trigger released by the grabbing hand ends the grab; while the other
// hand still holds its trigger the grab passes to it, anchored where its
// controller is. Nothing moves while the grabbing hand's radial menu is
// open.
//
// One grab is shared by every instance (both hands' tools): the grabbing
// flag, the hand, the world angle and origin at the anchor live as long
// as the process; each instance only keeps where its own controller was at
// the anchor. Without a flip menu the component is disabled.
//
// Thread: render thread only; the shared grab is plain data, no lock.
#include <glm/vec3.hpp>

#include "toolchain/toolcomponent.h"

class MovementComponent : public ToolComponent {
 public:
  // The radial menu views of the left and the right hand.
  static constexpr int kLeftRadialView = 10;

  static int TypeId();

  explicit MovementComponent(Tool* tool) : ToolComponent(tool) {}

  // Trigger while enabled: starts the grab on the event's controller,
  // consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Grip or Trigger of the grabbing hand while enabled: ends the grab or
  // passes it to the other hand when that one holds its trigger; consumed.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;

  // Anchors the shared grab on `controller` (the movement component of its
  // hand's active tool keeps the controller's tracking position).
  void BeginGrab(const NQ::VR::IControllerPtr& controller) const;

  // The shared grab, for the frame loop's and the tests' eyes.
  static bool IsGrabbing();
  static bool IsGrabbingHandRight();

 private:
  // GrabMove on and mirror mode off.
  bool IsEnabled() const;
  void StartGrab(const NQ::VR::IControllerPtr& controller) const;
  void Drag(const NQ::VR::IControllerPtr& controller) const;

  // The controller's tracking position at the anchor.
  glm::vec3 m_grabStart{0.0f};
};
