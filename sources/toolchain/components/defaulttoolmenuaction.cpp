#include "toolchain/components/defaulttoolmenuaction.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/tool.h"
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

bool MenuActionIsHit(const MenuViewIntersection& hit) { return hit.distance > 0.0f; }

}  // namespace

int DefaultToolMenuAction::TypeId() { return ComponentTypeIdOf<DefaultToolMenuAction>(); }

bool DefaultToolMenuAction::IsHidden() const { return false; }

MenuViewIntersection DefaultToolMenuAction::DisplayHit() const {
  Core* const core = GetTool()->GetCore();
  VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (display == nullptr || !controller) return {};
  const MenuStateMachine* const menu = core->GetMenuStateMachine();
  return display->GetIntersection(controller, menu != nullptr && menu->IsMenuOpen());
}

bool DefaultToolMenuAction::ClicksDisplay(const MenuViewIntersection& hit) const {
  Core* const core = GetTool()->GetCore();
  const VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  return display != nullptr && (MenuActionIsHit(hit) || display->IsViewVisible(kMenuView));
}

bool DefaultToolMenuAction::OnButtonPress(NQ::VR::IControllerPtr, NQ::VR::IControllerPtr,
                                          NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Menu) return true;
  if (button != NQ::VR::IController::Trigger) return false;
  const MenuViewIntersection hit = DisplayHit();
  if (!ClicksDisplay(hit)) return false;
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
  const MenuViewIntersection hit = DisplayHit();
  if (!ClicksDisplay(hit)) return false;
  if (controller) controller->SetHapticPulse(kClickPulseMilliseconds, 0);
  core->GetVirtualDisplay()->CursorUp(hit);
  return true;
}

void DefaultToolMenuAction::Update(float) {
  Core* const core = GetTool()->GetCore();
  VirtualDisplay* const display = core != nullptr ? core->GetVirtualDisplay() : nullptr;
  if (display == nullptr || !GetTool()->GetController()) return;
  const MenuViewIntersection hit = DisplayHit();
  if (MenuActionIsHit(hit)) {
    display->CursorMove(hit);
  } else if (display->GetPrevIntersection(hit.id) != -1) {
    display->ReleaseCursor(hit.id);
  }
  // Key-frame captures hide the ray too, once key frames exist.
  DrawRay(hit);
  ScrollWithThumbstick(hit);
}

void DefaultToolMenuAction::ScrollWithThumbstick(const MenuViewIntersection& hit) {
  SwipeControlComponent* const swipe = GetTool()->GetSwipeControl();
  if (swipe == nullptr || !swipe->IsThumbstickActive()) return;
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  const std::vector<glm::vec2>& axes = controller->GetAxes();
  const int32_t state = ButtonState(controller, NQ::VR::IController::Touchpad);
  const glm::vec2 stick = axes.empty() ? glm::vec2(0.0f) : axes[0];
  // Touched but not clicked: a clicked stick is a button, not a wheel.
  const bool scrolls = MenuActionIsHit(hit) && state == NQ::VR::kButtonTouched;
  if (scrolls && std::abs(stick.y) > kScrollPush) {
    PublishScroll(hit, stick.y * kVerticalScrollRate);
    swipe->NotifyHandler();
  }
  if (glm::length(stick) < kStickRest) m_stickCentred = true;
  if (scrolls && m_stickCentred && std::abs(stick.x) > kScrollPush) {
    PublishScroll(hit, stick.x);
    swipe->NotifyHandler();
    m_stickCentred = false;
  }
}

void DefaultToolMenuAction::PublishScroll(const MenuViewIntersection& hit, float amount) const {
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  if (events == nullptr) return;
  events->Publish(NQ::BasicEvents::OnScrollEvent{amount, true, hit.id}, VirtualDisplay::GetMask(hit.view));
}

void DefaultToolMenuAction::DrawRay(const MenuViewIntersection& hit) const {
  LinePointerComponent* const pointer = GetLinePointer();
  if (pointer == nullptr) return;
  const VirtualDisplay* const display = GetTool()->GetCore()->GetVirtualDisplay();
  const bool hitSomething = MenuActionIsHit(hit);
  if (!hitSomething && !display->IsViewVisible(kPromptView) && !display->IsViewVisible(kMenuView)) return;
  const glm::vec4 colour =
      GUILoader::GetInstance().GetColorVariable(hitSomething ? "Accent" : "RedSolid") * 255.0f;
  pointer->Draw(GetTool()->GetController(), hitSomething ? hit.distance : 0.0f,
                hitSomething ? kHitRayWidth : kIdleRayWidth, static_cast<int>(colour.r),
                static_cast<int>(colour.g), static_cast<int>(colour.b), false);
}
