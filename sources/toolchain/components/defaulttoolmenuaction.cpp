/*
 * Turns a controller's ray, trigger, menu button and thumbstick into cursor moves, clicks and
 * scrolls on the tablet or the virtual display. Update and both button handlers cast the ray at
 * the two targets anew and let the same comparison choose between them, so no hit is stored
 * between calls. In Update the cursor moves first, because the hit it settles on then decides how
 * the ray is drawn and what the stick scrolls. Apart from presses held by the tablet, the state
 * carried from frame to frame here is whether the stick has been centred.
 */
#include "toolchain/components/defaulttoolmenuaction.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"
#include "tutorial/tutorial.h"
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/tablet.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// A distance of 0 counts as a miss, as does a negative one.
bool MenuActionIsHit(const MenuViewIntersection& hit) { return hit.distance > 0.0f; }

// The tablet takes the pointer when it is hit in front of the display, or
// where the display is not hit.
bool TabletIsNearer(const MenuViewIntersection& tablet, const MenuViewIntersection& display) {
  // A tablet at 0.4 wins over a display at 0.6. At equal distances the answer is false, so a click
  // then goes to the display.
  return MenuActionIsHit(tablet) && (!MenuActionIsHit(display) || tablet.distance < display.distance);
}

bool IsCapturingKeyFrames(const Core& core) {
  const KeyFrameManager* const keyFrames = core.GetKeyFrameManager();
  return keyFrames != nullptr && keyFrames->GetIsCapturing();
}

// The buttons a tutorial step may ask a callout for: the step's flag, the
// text and where on the controller (controller space) the line starts.
struct MenuActionCallout {
  const char* flag;
  const char* text;
  glm::vec3 offset;
};
// DrawTutorialCallouts walks the whole table, so a step that sets two flags gets two callouts.
constexpr MenuActionCallout kMenuActionCallouts[] = {
    {"TriggerButton", "Trigger button", {0.0f, -0.045f, 0.05f}},
    {"MenuButton", "Menu button", {0.0f, 0.01f, 0.015f}},
    {"GripButton", "Grip button", {0.025f, -0.02f, 0.09f}},
};
constexpr glm::ivec2 kMenuActionCalloutPixels{350, 70};
constexpr glm::ivec4 kMenuActionCalloutColour{80, 80, 80, 255};
constexpr float kMenuActionCalloutLineWidth = 0.003f;
constexpr float kMenuActionCalloutBillboardSize = 0.0005f;

}  // namespace

int DefaultToolMenuAction::TypeId() { return ComponentTypeIdOf<DefaultToolMenuAction>(); }

bool DefaultToolMenuAction::IsHidden() const { return false; }

MenuViewIntersection DefaultToolMenuAction::DisplayHit() const {
  Core* const core = GetTool()->GetCore();
  VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (display == nullptr || !controller) return {};
  const MenuStateMachine* const menu = core->GetMenuStateMachine();
  // The display is told whether the menu is open; without a menu state machine it counts as
  // closed.
  return display->GetIntersection(controller, menu != nullptr && menu->IsMenuOpen());
}

MenuViewIntersection DefaultToolMenuAction::TabletHit() const {
  Core* const core = GetTool()->GetCore();
  const Tablet* const tablet = core != nullptr ? core->GetTablet() : nullptr;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  // A hidden tablet gives an empty hit, which leaves the pointer to the display.
  if (tablet == nullptr || !tablet->GetIsEnabled() || !controller) return {};
  return tablet->GetIntersection(controller);
}

MenuViewIntersection DefaultToolMenuAction::MovePointer(VirtualDisplay& display) const {
  const MenuViewIntersection tablet = TabletHit();
  const MenuViewIntersection hit = DisplayHit();
  if (TabletIsNearer(tablet, hit)) {
    // The display's cursor of this hand goes away while it points at the
    // tablet, and lets go of whatever it held there.
    display.HideCursor(tablet.id);
    display.ReleaseCursor(tablet.id);
    // The tablet exists here: it can only be the nearer one if TabletHit found it.
    GetTool()->GetCore()->GetTablet()->CursorMove(tablet);
    return tablet;
  }
  // The distance is compared again because the test above also fails on a tie; this one fails then
  // too, and the code falls through to the release.
  if (MenuActionIsHit(hit) && (!MenuActionIsHit(tablet) || tablet.distance > hit.distance)) {
    display.CursorMove(hit);
    return hit;
  }
  // The release is sent only while the display still has a previous intersection for this id, so
  // an idle pointer does not repeat it every frame.
  if (display.GetPrevIntersection(hit.id) != -1) display.ReleaseCursor(hit.id);
  // The copy keeps the id and view of the display hit but is marked as a miss. After a tie the hit
  // itself still has a positive distance, and without the mark the ray and the scrolling would
  // treat it as a target.
  MenuViewIntersection none = hit;
  none.distance = MenuViewIntersection::kMiss;
  return none;
}

bool DefaultToolMenuAction::ClicksDisplay(const MenuViewIntersection& hit) const {
  Core* const core = GetTool()->GetCore();
  const VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  // While the menu view shows, a click that misses still goes to the display. The prompt view has
  // no such effect, although it does keep the ray visible in DrawRay.
  return display != nullptr && (MenuActionIsHit(hit) || display->IsViewVisible(kMenuView));
}

// A press that started on the tablet ends there, though the ray has left
// the screen (or the tablet was hidden) since: its button would stay
// pressed, and the whiteboard would go on drawing.
bool DefaultToolMenuAction::ReleasesOffTablet() const {
  Core* const core = GetTool()->GetCore();
  Tablet* const tablet = core != nullptr ? core->GetTablet() : nullptr;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (tablet == nullptr || !tablet->HoldsPressOf(controller)) return false;
  tablet->ReleasePressOf(controller);
  return true;
}

bool DefaultToolMenuAction::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Menu) return true;
  if (button != NQ::VR::IController::Trigger) return false;
  const MenuViewIntersection tablet = TabletHit();
  const MenuViewIntersection hit = DisplayHit();
  if (TabletIsNearer(tablet, hit)) {
    Core* const core = GetTool()->GetCore();
    core->GetVirtualDisplay()->HideCursor(tablet.id);
    core->GetTablet()->CursorDown(tablet);
    return true;
  }
  if (!ClicksDisplay(hit)) return false;
  // ClicksDisplay has already established that the core and the display exist.
  GetTool()->GetCore()->GetVirtualDisplay()->CursorDown(hit);
  return true;
}

bool DefaultToolMenuAction::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                            NQ::VR::IController::Button button) {
  Core* const core = GetTool()->GetCore();
  if (button == NQ::VR::IController::Menu) {
    if (core != nullptr && core->GetMenuStateMachine() != nullptr) core->GetMenuStateMachine()->OnMenuButton();
    return true;
  }
  if (button != NQ::VR::IController::Trigger) return false;
  const MenuViewIntersection tablet = TabletHit();
  const MenuViewIntersection hit = DisplayHit();
  const bool onTablet = TabletIsNearer(tablet, hit);
  // This comes before the display is considered, so a press begun on the tablet and released over
  // the display ends on the tablet and does not also click the display. This path gives no pulse.
  if (!onTablet && ReleasesOffTablet()) return true;
  if (!onTablet && !ClicksDisplay(hit)) return false;
  // Placed after the early returns, so the pulse is felt only when a cursor release follows.
  if (controller) controller->SetHapticPulse(kClickPulseMilliseconds, 0);
  if (onTablet) {
    core->GetVirtualDisplay()->HideCursor(tablet.id);
    core->GetTablet()->CursorUp(tablet);
  } else {
    core->GetVirtualDisplay()->CursorUp(hit);
  }
  return true;
}

void DefaultToolMenuAction::Update(float) {
  Core* const core = GetTool()->GetCore();
  VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  if (display == nullptr || !GetTool()->GetController()) return;
  const MenuViewIntersection hit = MovePointer(*display);
  // A video shows the scene, not the user's pointer at the menus.
  if (!IsCapturingKeyFrames(*core)) DrawRay(hit);
  // Not tied to the capture test above: scrolling goes on while the ray is left out of a video.
  ScrollWithThumbstick(hit);
  if (Tutorial::GetInstance().IsActive()) DrawTutorialCallouts();
}

void DefaultToolMenuAction::ScrollWithThumbstick(const MenuViewIntersection& hit) {
  SwipeControlComponent* const swipe = GetTool()->GetSwipeControl();
  if (swipe == nullptr || !swipe->IsThumbstickActive()) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const std::vector<glm::vec2>& axes = controller->GetAxes();
  const int32_t state = ButtonState(controller, NQ::VR::IController::Touchpad);
  // A controller that reports no axes counts as a centred stick, so it scrolls nothing and re-arms
  // the sideways scroll below.
  const glm::vec2 stick = axes.empty() ? glm::vec2(0.0f) : axes[0];
  // Touched but not clicked: a clicked stick is a button, not a wheel.
  const bool scrolls = MenuActionIsHit(hit) && state == NQ::VR::kButtonTouched;
  // A stick held at y = 0.8 publishes 0.16 in each frame, and at -0.8 it publishes -0.16. At
  // exactly 0.5 nothing happens.
  if (scrolls && std::abs(stick.y) > kScrollPush) {
    PublishScroll(hit, stick.y * kVerticalScrollRate);
    swipe->NotifyHandler();
  }
  // Checked without regard to hit or touch, so letting go of the stick away from the menus re-arms
  // it as well. The full length counts: a stick at x = 0 but y = 0.6 is not at rest.
  if (glm::length(stick) < kStickRest) m_stickCentred = true;
  // Pushing to x = 0.7 publishes 0.7 once. Easing back to 0.4 and pushing again does nothing,
  // since the stick must first come within 0.2 of the centre. The flag starts false, so the first
  // scroll needs that rest too.
  if (scrolls && m_stickCentred && std::abs(stick.x) > kScrollPush) {
    PublishScroll(hit, stick.x);
    swipe->NotifyHandler();
    m_stickCentred = false;
  }
}

void DefaultToolMenuAction::PublishScroll(const MenuViewIntersection& hit, float amount) const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events == nullptr) return;
  // The mask addresses the event to the view that was hit, and the id tells which pointer
  // scrolled.
  events->Publish(NQ::BasicEvents::OnScrollEvent{amount, true, hit.id}, VirtualDisplay::GetMask(hit.view));
}

void DefaultToolMenuAction::DrawTutorialCallouts() const {
  const Tutorial& tutorial = Tutorial::GetInstance();
  for (const MenuActionCallout& callout : kMenuActionCallouts) {
    if (!tutorial.GetCurrentStepValue(callout.flag)) continue;
    DrawButtonCallout(GetTool()->GetController(), callout.offset, callout.text, kMenuActionCalloutPixels,
                      kMenuActionCalloutColour);
  }
}

void DefaultToolMenuAction::DrawButtonCallout(const NQ::VR::IControllerPtr& controller, const glm::vec3& offset,
                                              const std::string& text, const glm::ivec2& pixels,
                                              const glm::ivec4& colour) const {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core != nullptr ? core->GetGeometryRenderer() : nullptr;
  LabelTextureFactory* const labels = core != nullptr ? core->GetLabelTextureFactory() : nullptr;
  if (renderer == nullptr || labels == nullptr || !controller) return;
  const NQ::VRWorldTransform& world = *core->GetVRWorldTransform();
  const glm::vec3 position = world.TransformPoint(controller->GetPosition());
  const glm::mat4 pose = world.TransformPose(controller->GetOrientation(), controller->GetPosition());
  // The w of 1 makes the pose's translation apply, so the offset turns and travels with the
  // controller.
  const glm::vec3 anchor(pose * glm::vec4(offset, 1.0f));
  const glm::vec3 towardsHead = glm::normalize(world.GetWorldHeadPosition() - position);
  // A quarter turn about the vertical axis with the height dropped, so the label moves level
  // across the line of sight. For towardsHead (1, 0, 0) the side is (0, 1, 0) and the label lies
  // at the anchor plus (0.05, 0.07, 0.05).
  const glm::vec3 side = glm::normalize(glm::vec3(-towardsHead.y, towardsHead.x, 0.0f));
  const glm::vec3 label = anchor + 0.07f * side + 0.05f * towardsHead + glm::vec3(0.0f, 0.0f, 0.05f);
  renderer->AddVertex(anchor, kMenuActionCalloutLineWidth, colour);
  renderer->AddVertex(label, kMenuActionCalloutLineWidth, colour);
  // Ends the line's two vertices before the billboard's vertex is added, so that the two shapes
  // stay separate.
  renderer->EndLinesWithPoints();
  const glm::vec4 white(255.0f);
  renderer->SetBillboardTexture(labels->GetLabelTexture(text, white, glm::vec4(colour) / 255.0f, 0, pixels, false),
                                pixels, pixels / 2);
  renderer->AddVertex(label, kMenuActionCalloutBillboardSize, glm::ivec4(255));
  renderer->EndBillboards();
}

void DefaultToolMenuAction::DrawRay(const MenuViewIntersection& hit) const {
  LinePointerComponent* const pointer = GetLinePointer();
  if (pointer == nullptr) return;
  // Used without a test because Update, the caller, returns early when there is no display.
  const VirtualDisplay* const display = GetTool()->GetCore()->GetVirtualDisplay();
  const bool hitSomething = MenuActionIsHit(hit);
  if (!hitSomething && !display->IsViewVisible(kPromptView) && !display->IsViewVisible(kMenuView)) return;
  // The GUI colours are scaled from 0-1 to the 0-255 integers the pointer takes; the casts cut
  // fractions off, so 0.5 becomes 127.
  const glm::vec4 colour =
      GUILoader::GetInstance().GetColorVariable(hitSomething ? "Accent" : "RedSolid") * 255.0f;
  // On a miss the length passed is 0, which asks the line pointer for its default length.
  pointer->Draw(GetTool()->GetController(), hitSomething ? hit.distance : 0.0f,
                hitSomething ? kHitRayWidth : kIdleRayWidth, static_cast<int>(colour.r),
                static_cast<int>(colour.g), static_cast<int>(colour.b), false);
}
