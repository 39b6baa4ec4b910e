// The persistent menus' actions as the menu state machine receives them:
// the navigation bar's menus and exit prompt, the hands' tool slots and
// drop-downs, the tool list, the tool menus' close and lock buttons, the
// menus' pin, and moving the menus by their grab bar.
#include <array>

#include "capture/capturemanager.h"
#include "core.h"
#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "interactiveobject/interactivepoint.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using NavigationViews = VirtualDisplay;
using NavigationAction = NQ::BasicEvents::GUIAction;

constexpr const char* kExitMessage =
    "Annotations are saved automatically. You can also save changes<n>to visualization settings before exiting the "
    "current project.";
constexpr const char* kExitTitle = "Exit the project?";
constexpr float kSavedNoticeSeconds = 1.0f;
constexpr const char* kPlaceholderToolName = "None";

// Indexed by tool slot in OpenToolList, so there must be a name for each of the
// Toolchain::kSlotCount slots.
constexpr const char* kDropdownNames[] = {"ToolListDropdownButton1", "ToolListDropdownButton2",
                                          "ToolListDropdownButton3"};

struct NavigationMenu {
  const char* action;
  IState::MenuID state;
};
constexpr NavigationMenu kNavigationMenus[] = {{"projects", IState::kMainMenuState},
                                               {"tutorials", IState::kHelpMenuState},
                                               {"settings", IState::kConfigMenuState},
                                               {"tools", IState::kToolSelectionState}};

// Slots count from 0 and action names from 1: slot 0 with kind "_dropdown" on the right gives
// "tool1_dropdown_right".
std::string SlotAction(size_t slot, const char* kind, bool right) {
  return "tool" + std::to_string(slot + 1) + kind + (right ? "_right" : "_left");
}

}  // namespace

void MenuStateMachine::RegisterPersistentActions() {
  ActionTable<NavigationAction>& actions = m_persistentActions;
  // Cursor 0 is the right hand, as in GrabMenus.
  actions.Set("toolbuttom_action", [this](const NavigationAction& a) { SetTool(a.cursor == 0, a.argument); });
  // Ends the drag that the press handler of the same name began in GrabMenus; this side only
  // clears the display's flag.
  actions.Set("move_menu", [this](const NavigationAction&) {
    if (m_display != nullptr) m_display->SetIsHandleObjectDragged(false);
  });
  actions.Set("tool_list_buttom_action_primary", [this](const NavigationAction& a) { ChooseFromToolList(true, a.argument); });
  actions.Set("tool_list_buttom_action_secondary", [this](const NavigationAction& a) { ChooseFromToolList(false, a.argument); });
  actions.Set("right_tool_icon_action", [](const NavigationAction&) {});
  actions.Set("left_tool_icon_action", [](const NavigationAction&) {});
  for (const NavigationMenu& menu : kNavigationMenus) {
    // The state is copied into the handler, which runs long after the loop has ended.
    actions.Set(menu.action, [this, id = menu.state](const NavigationAction&) { OpenOrToggle(id); });
  }
  actions.Set("image_settings", [this](const NavigationAction&) { OpenImageSettings(); });
  actions.Set("exit_project", [this](const NavigationAction&) { AskToExitProject(); });
  for (bool right : {true, false}) {
    for (size_t slot = 0; slot < Toolchain::kSlotCount; ++slot) {
      actions.Set(SlotAction(slot, "", right), [this, right, slot](const NavigationAction&) { PressToolSlot(right, slot); });
      actions.Set(SlotAction(slot, "_dropdown", right),
                  [this, right, slot](const NavigationAction&) { OpenToolList(right, slot); });
    }
  }
  actions.Set("close_right_tool_menu", [this](const NavigationAction&) {
    // State 0 closes the tool menu and 1 opens it, as in PressToolSlot.
    if (m_display != nullptr && m_toolchain) m_display->TransitionRightToolMenu(0, static_cast<int>(m_toolchain->GetRightSlotIndex()));
  });
  actions.Set("close_left_tool_menu", [this](const NavigationAction&) {
    if (m_display != nullptr && m_toolchain) m_display->TransitionLeftToolMenu(0, static_cast<int>(m_toolchain->GetLeftSlotIndex()));
  });
  actions.Set("close_tool_list", [this](const NavigationAction&) {
    if (m_display != nullptr) m_display->SetViewVisible(NavigationViews::kToolList, false);
  });
  actions.Set("lock_right_tool_menu", [this](const NavigationAction&) { ToggleToolMenuLock(true); });
  actions.Set("lock_left_tool_menu", [this](const NavigationAction&) { ToggleToolMenuLock(false); });
  actions.Set("lock_menu_position", [this](const NavigationAction&) { ToggleLocationLock(); });
  m_persistentPresses.Set("move_menu", [this](const NQ::BasicEvents::GUIPress& press) { GrabMenus(press); });
}

// A press for the menu that is already current toggles the view, so the first press opens the
// settings, the second hides them and the third shows them again without pushing a new state.
// Another menu makes the view visible even if it was hidden.
void MenuStateMachine::OpenOrToggle(IState::MenuID id) {
  if (m_display == nullptr) return;
  if (IsGivenState(id)) {
    m_display->SetViewVisible(NavigationViews::kMenuView, !m_display->IsViewVisible(NavigationViews::kMenuView));
    return;
  }
  m_display->SetViewVisible(NavigationViews::kMenuView, true);
  // Popping first lets menus opened from the bar replace one another instead of piling up on the
  // stack.
  PopToProjectViewer();
  PushState(id);
}

void MenuStateMachine::OpenImageSettings() {
  if (m_core == nullptr || m_core->GetCurrentProject() == nullptr || m_display == nullptr) return;
  if (IsGivenState(IState::kProjectBaseState)) {
    m_display->SetViewVisible(NavigationViews::kMenuView, !m_display->IsViewVisible(NavigationViews::kMenuView));
    return;
  }
  m_display->SetViewVisible(NavigationViews::kMenuView, true);
  PopUntil(IState::kProjectViewerState);
  PushState(IState::kProjectBaseState);
}

// Pressing the active slot toggles its tool menu; pressing another selects it and opens the menu
// if hidden, so an open menu stays open across a change of slot. With slot 0 active and the menu
// hidden, slot 2 opens the menu and is selected, and a second press on slot 2 closes it.
void MenuStateMachine::PressToolSlot(bool right, size_t slot) {
  if (!m_toolchain || m_display == nullptr) return;
  const int menuView = right ? NavigationViews::kRightToolMenu : NavigationViews::kLeftToolMenu;
  // The parameter "side" carries the slot index; the hand is fixed by the capture.
  const auto transition = [this, right](int state, size_t side) {
    if (right) {
      m_display->TransitionRightToolMenu(state, static_cast<int>(side));
    } else {
      m_display->TransitionLeftToolMenu(state, static_cast<int>(side));
    }
  };
  const size_t current = right ? m_toolchain->GetRightSlotIndex() : m_toolchain->GetLeftSlotIndex();
  if (current == slot) {
    transition(m_display->IsViewHidden(menuView) ? 1 : 0, slot);
    return;
  }
  if (m_display->IsViewHidden(menuView)) transition(1, slot);
  m_toolchain->SelectToolSlot(right, slot);
}

void MenuStateMachine::OpenToolList(bool right, size_t slot) {
  if (!m_toolchain || m_display == nullptr) return;
  // The slot is selected first because ChooseFromToolList later passes SetTool only a hand and a
  // name, with nothing to say which slot the list was opened for.
  m_toolchain->SelectToolSlot(right, slot);
  SetToolListHand(right);
  m_display->SetToolListPrimary(right);
  m_display->SetViewVisible(NavigationViews::kToolList, true);
  if (GUIElement* bar = m_roots[right ? NavigationViews::kRightToolBar : NavigationViews::kLeftToolBar]) {
    if (GUIElement* button = bar->FindChild(kDropdownNames[slot])) button->SetSelected(true);
  }
}

void MenuStateMachine::ChooseFromToolList(bool right, const std::string& tool) {
  SetTool(right, tool);
  if (m_display != nullptr) m_display->SetViewVisible(NavigationViews::kToolList, false);
  // Choosing "None" sets the placeholder first and then moves the hand on to its next tool, in
  // that order.
  if (tool == kPlaceholderToolName && m_toolchain) m_toolchain->SelectNextTool(right);
}

// The lock changes even when the button or its icon can't be found; only the picture is then left
// as it was.
void MenuStateMachine::ToggleToolMenuLock(bool right) {
  if (m_display == nullptr) return;
  const int view = right ? NavigationViews::kRightToolMenu : NavigationViews::kLeftToolMenu;
  const bool locked = !m_display->IsViewLocked(view);
  m_display->SetViewLocked(view, locked);
  GUIElement* menu = GetToolMenuRoot(right);
  GUIElement* button = menu != nullptr ? menu->FindChild(right ? "LockButtonRight" : "LockButtonLeft") : nullptr;
  GUIElement* icon = button != nullptr ? button->FindChild("Icon") : nullptr;
  if (icon == nullptr) return;
  SetElementOnlyTexture(
      *icon, NQ::TextureManager::GetInstance().GetTexture(locked ? "lock_visible.pvr" : "visible.pvr", false));
}

void MenuStateMachine::ToggleLocationLock() {
  if (m_display == nullptr) return;
  const bool locked = !m_display->GetIsLocationLocked();
  m_display->SetIsLocationLocked(locked);
  GUIElement* bar = m_roots[NavigationViews::kNavigationBar];
  // The bar or the pin may be absent; the lock itself has changed by then and only the tint is
  // skipped.
  if (GUIElement* pin = bar != nullptr ? bar->FindChild("PinIcon") : nullptr) {
    pin->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(locked ? "Accent" : "OffWhite"));
  }
}

void MenuStateMachine::AskToExitProject() {
  if (m_core == nullptr || m_core->GetCurrentProject() == nullptr) return;
  // The callbacks follow the order of the button labels: Cancel does nothing, Exit closes without
  // saving and Save & Exit goes through SaveAndExit.
  ShowPrompt(kExitMessage, kExitTitle, "Cancel", "Exit", "Save & Exit", [] {}, [this] { CloseProject(); },
             [this] { SaveAndExit(); }, nullptr);
}

// A capture of the project being left (a thumbnail, a photo) stops with it.
void MenuStateMachine::SaveAndExit() {
  // A failed save ends here with the project still open; SaveOpenedProjectsSettings has already
  // shown the notice.
  if (!SaveOpenedProjectsSettings()) return;
  if (m_core != nullptr) {
    if (CaptureManager* capture = m_core->GetCaptureManager()) {
      capture->SetReciever(nullptr);
      capture->SetIsThumbnailCapture(false);
    }
  }
  ShowPrompt("Settings saved", kSavedNoticeSeconds);
  CloseProject();
}

// Without a core there is nothing to save, and that counts as success, as does a missing current
// project.
bool MenuStateMachine::SaveOpenedProjectsSettings() {
  if (m_core == nullptr) return true;
  VoxelProject* const current = m_core->GetCurrentProject();
  VoxelProject* const attached = m_core->GetAttachedProject();
  bool saved = current == nullptr || current->SaveSettings();
  // SaveSettings stands left of && so that the attached project is saved even after the current
  // one failed; the other way round, the short circuit would skip it. A project that is both
  // current and attached is saved once.
  if (attached != nullptr && attached != current) saved = attached->SaveSettings() && saved;
  if (!saved) ShowPrompt(kSettingsNotSavedText, kSettingsNotSavedSeconds);
  return saved;
}

// A controller whose active tool has no object mover cannot carry the
// menus: the press does nothing then.
void MenuStateMachine::GrabMenus(const NQ::BasicEvents::GUIPress& press) {
  if (!m_toolchain || m_display == nullptr) return;
  const NQ::VR::IControllerPtr controller =
      press.cursor == 0 ? m_toolchain->GetRightController() : m_toolchain->GetLeftController();
  // The tool is held for the whole call because the mover is a bare pointer obtained from it.
  const std::shared_ptr<Tool> tool = m_toolchain->GetActiveToolForController(controller);
  DefaultToolObjectMover* mover = tool ? tool->GetObjectMover() : nullptr;
  const InteractivePointPtr& handle = m_display->GetHandleObject();
  if (mover == nullptr || handle == nullptr) return;
  ObjectGrabState grab;
  grab.holding = true;
  grab.target = handle;
  grab.objectAtGrab = handle->GetWorldTransform();
  // The new transform starts out equal to the one at the grab, so the menus don't jump before the
  // controller first moves.
  grab.newTransform = grab.objectAtGrab;
  // The controller's matrix has to be stored for this grab before SetGrabState hands the grab to
  // the mover.
  mover->StoreControllerMatrix(grab, controller);
  mover->SetGrabState(grab);
  // Set only once the mover has its grab; the "move_menu" action clears it.
  m_display->SetIsHandleObjectDragged(true);
}
