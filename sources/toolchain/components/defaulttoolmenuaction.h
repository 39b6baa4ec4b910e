#pragma once
// DefaultToolMenuAction: a tool's controller as the pointer of the in-VR
// menus. Every frame it finds what the controller's ray hits on the
// tablet (while it is shown) and on the virtual display, moves the nearer
// one's cursor there (or releases the display's when nothing is hit) and
// draws the pointer ray; the trigger clicks there and the menu button
// opens and closes the menu (at release; the press is consumed so no other
// component acts on it). While the tablet takes the pointer, the display's
// cursor of that hand is hidden and let go; a hit on both at the same
// distance moves neither.
//
// The ray is drawn through the tool's LinePointerComponent, never shared
// with the room: to the hit, 0.001 wide, in the GUI colour "Accent"; with
// no hit but the prompt or menu view shown, 0.0002 wide in "RedSolid" at
// the line pointer's default length. On thumbstick controllers (as the
// tool's swipe component reports) a touched stick over a hit view scrolls
// it: held up or down, by 0.2 x y every frame; pushed sideways, by x once,
// and again only after the stick has been back within 0.2 of its centre.
// Each scroll suppresses the swipe gesture of the same motion. A tool
// without a swipe component does not scroll. While a tutorial runs, the
// buttons its current step names get a callout at the controller.
//
// Thread: render thread only.
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "toolchain/toolcomponent.h"

struct MenuViewIntersection;
class VirtualDisplay;

class DefaultToolMenuAction : public ToolComponent {
 public:
  // Views of the virtual display that keep the ray on without a hit.
  static constexpr int kPromptView = 7;
  static constexpr int kMenuView = 8;
  static constexpr float kHitRayWidth = 0.001f;
  static constexpr float kIdleRayWidth = 0.0002f;
  static constexpr float kClickPulseMilliseconds = 2.0f;
  // Stick travel that scrolls, scroll per frame per unit of travel held up
  // or down, and the rest zone that re-arms the sideways scroll.
  static constexpr float kScrollPush = 0.5f;
  static constexpr float kVerticalScrollRate = 0.2f;
  static constexpr float kStickRest = 0.2f;

  static int TypeId();

  explicit DefaultToolMenuAction(Tool* tool) : ToolComponent(tool) {}

  // Menu: consumed. Trigger: a click on the tablet when it is hit nearer
  // than the display, else on the display when it is hit or the menu view
  // shows (consumed), else not consumed.
  bool OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  // Menu: the menu button's action, consumed. Trigger: as the press, with
  // a 2 ms pulse on the event's controller.
  bool OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Update(float seconds) override;
  bool IsHidden() const override;

  // A callout at `offset` (controller space) of the controller: a line in
  // `colour` (0-255) from there to a label point 0.07 to the side of it,
  // 0.05 towards the viewer's head and 0.05 up, and at that point a
  // billboard of `text` on `colour`, `pixels` large. Queued in the Core's
  // geometry renderer; asks the label texture outside a render pass.
  void DrawButtonCallout(const NQ::VR::IControllerPtr& controller, const glm::vec3& offset, const std::string& text,
                         const glm::ivec2& pixels, const glm::ivec4& colour) const;

 private:
  // The display hit of the tool's controller (distance not above 0: none).
  MenuViewIntersection DisplayHit() const;
  // The tablet hit of the tool's controller (none while the tablet hides).
  MenuViewIntersection TabletHit() const;
  // Moves the cursor of the hit that takes the pointer this frame and
  // answers that hit (distance not above 0: none).
  MenuViewIntersection MovePointer(VirtualDisplay& display) const;
  bool ClicksDisplay(const MenuViewIntersection& hit) const;
  // Ends on the tablet a press of this hand that started there; false
  // when the tablet holds none.
  bool ReleasesOffTablet() const;
  void DrawRay(const MenuViewIntersection& hit) const;
  void ScrollWithThumbstick(const MenuViewIntersection& hit);
  void PublishScroll(const MenuViewIntersection& hit, float amount) const;
  void DrawTutorialCallouts() const;

  // The stick has rested since the last sideways scroll.
  bool m_stickCentred = false;
};
