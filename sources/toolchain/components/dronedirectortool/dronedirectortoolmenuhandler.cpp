/*
 * Fills the drone director's menu from the stored settings and the live drone and teleprompter,
 * and turns its GUI actions into changes of those. LoadMenu shows the starting values but leaves
 * the script list marked as dirty; Update then builds the list and copies the on/off states of
 * both devices into the check boxes. OnEvent applies an action, stores the value where it is a
 * setting, and refreshes the labels it affects. Drone and Prompter look their object up again at
 * each call and can return null, so their callers test the result first.
 */
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"

#include <algorithm>
#include <cstdio>

#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "presentations/teleprompter.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/tool.h"

namespace {

// Ordered from largest to smallest, so a higher index means smaller text. The setting stores only
// the index, so reordering these names would change what a stored value is shown as.
constexpr const char* kFontSizeNames[DroneDirectorToolMenuHandler::kFontSizeCount] = {
    "Large", "Medium", "Regular", "Small", "Smaller", "Smallest"};
constexpr const char* kScriptList = "scripts_scrollwindow";

// The format must hold exactly one conversion, for a double. Text longer than 63 characters is
// cut, not written past the buffer.
std::string FormatDroneValue(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

// The value labels are centred vertically on their row.
void SetCentredLabel(GUIElement* root, const char* name, const std::string& text) {
  // dynamic_cast of a null pointer gives null, so a null menu, a missing element and an element
  // that is not a Label all end here with no effect.
  if (auto* const label = dynamic_cast<Label*>(root != nullptr ? root->FindChild(name) : nullptr)) {
    label->SetText(text);
    label->SetFlags(Label::kVCentre);
  }
}

}  // namespace

DroneDirectorToolMenuHandler::DroneDirectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {
  // The highlight starts on the teleprompter's current script. Without a teleprompter the name
  // stays empty until RebuildScriptList finds a script to pick.
  if (const Teleprompter* const prompter = Prompter()) m_selectedScript = prompter->GetCurrentScript();
}

// Defined here, where guielement.h is included, because destroying m_buttonTemplate needs the
// complete GUIElement type.
DroneDirectorToolMenuHandler::~DroneDirectorToolMenuHandler() = default;

DroneCamera* DroneDirectorToolMenuHandler::Drone() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetDroneCamera() : nullptr;
}

Teleprompter* DroneDirectorToolMenuHandler::Prompter() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetTeleprompter() : nullptr;
}

const char* DroneDirectorToolMenuHandler::FontSizeName(int index) {
  return kFontSizeNames[std::clamp(index, 0, kFontSizeCount - 1)];
}

int DroneDirectorToolMenuHandler::StoredFontSize() {
  // A stored 9 is read as 5 ("Smallest") and a stored -2 as 0 ("Large"). The stored value itself
  // is not corrected until the next step writes it.
  return std::clamp(ConfigManager::GetIntVariable("teleprompterFontSize"), 0, kFontSizeCount - 1);
}

std::unique_ptr<GUIElement> DroneDirectorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("DroneDirectorToolMenu.xml");
  // Must come before the Show functions below, which reach the menu through GetMenu(). Ownership
  // of the tree goes to the caller with the returned pointer.
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu rather than at construction: a GUI tree needs the
  // GL context that showing the menu has.
  if (!m_buttonTemplate) m_buttonTemplate = GUILoader::GetInstance().LoadDOC("ScriptToolButtonTemplate.xml");
  ShowFocus();
  ShowScrollSpeed(ConfigManager::GetFloatVariable("scrollSpeed"));
  ShowMirrorSize(ConfigManager::GetFloatVariable("mirrorSize"));
  const Teleprompter* const prompter = Prompter();
  SetMenuCheckBox(root.get(), "check_enable_teleprompter", prompter != nullptr && prompter->IsVisible());
  SetMenuLabelText(root.get(), "label_font_name", FontSizeName(StoredFontSize()));
  const bool single = ConfigManager::GetBoolVariable("SingleScript");
  SetMenuCheckBox(root.get(), "toggle_single_script", single);
  // Applies the stored setting to the teleprompter as well, so that it agrees with the check box
  // just set.
  SetSingleScript(single);
  // The rows are built by the next Update, not here.
  m_listDirty = true;
  return root;
}

void DroneDirectorToolMenuHandler::ShowFocus() const {
  const DroneCamera* const drone = Drone();
  // Every mode other than kFocusHead reads as "Data"; with no drone the label reads "User".
  const bool data = drone != nullptr && drone->GetFocusMode() != DroneCamera::kFocusHead;
  SetMenuLabelText(GetMenu(), "label_focus_name", data ? "Data" : "User");
}

std::string DroneDirectorToolMenuHandler::ScrollSpeedText(float speed) {
  // Rounded to a whole percentage: 0.256 becomes 25.6 and is shown as "26%". The doubled percent
  // sign prints a single one.
  return FormatDroneValue("%.0f%%", static_cast<double>(speed) * 100.0);
}

std::string DroneDirectorToolMenuHandler::MirrorSizeText(float size) {
  return FormatDroneValue("%.2f", static_cast<double>(size));
}

void DroneDirectorToolMenuHandler::ShowScrollSpeed(float speed) const {
  SetCentredLabel(GetMenu(), "scrollSpeedValue", ScrollSpeedText(speed));
  SetMenuSliderValue(GetMenu(), "scrollSpeedSlider", speed);
}

void DroneDirectorToolMenuHandler::ShowMirrorSize(float size) const {
  SetCentredLabel(GetMenu(), "mirrorSizeValue", MirrorSizeText(size));
  SetMenuSliderValue(GetMenu(), "mirrorSizeSlider", size);
}

void DroneDirectorToolMenuHandler::SetSingleScript(bool single) const {
  Teleprompter* const prompter = Prompter();
  // Passes the value on only when it differs, so loading the menu with an unchanged setting does
  // not call the setter.
  if (prompter != nullptr && prompter->GetSingleScript() != single) prompter->SetSingleScript(single);
}

// ConfigManager's setters store the settings file and call the host's
// variable-changed callback themselves.
void DroneDirectorToolMenuHandler::StepFontSize(int step) const {
  // From 2 ("Regular") a step of -1 gives 1 ("Medium"). At 0 a further -1 stays at 0, yet the
  // value is still stored and the script reloaded.
  const int index = std::clamp(StoredFontSize() + step, 0, kFontSizeCount - 1);
  ConfigManager::SetIntVariable("teleprompterFontSize", index);
  SetMenuLabelText(GetMenu(), "label_font_name", FontSizeName(index));
  // Comes after the setting is written, so the new size is already stored when the script reloads.
  if (Teleprompter* const prompter = Prompter()) prompter->ReloadScript();
}

void DroneDirectorToolMenuHandler::MarkOtherHand() const {
  DroneCamera* const drone = Drone();
  if (drone == nullptr) return;
  // The pair is written as a whole, so the entry that is not being set is passed back as it was
  // read; otherwise a refresh still pending for this hand would be lost.
  const BoolPair dirty = drone->GetAreMenusDirty();
  if (GetTool()->GetIsRight())
    drone->SetAreMenusDirty(dirty.first, true);
  else
    drone->SetAreMenusDirty(true, dirty.second);
}

void DroneDirectorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  DroneCamera* const drone = Drone();
  Teleprompter* const prompter = Prompter();
  if (event.action == "swap_focus_mode") {
    if (drone == nullptr) return;
    // Any mode that is not kFocusHead switches to kFocusHead, so the action alternates between
    // just two modes.
    drone->SetFocusMode(drone->GetFocusMode() == DroneCamera::kFocusHead ? DroneCamera::kFocusData
                                                                         : DroneCamera::kFocusHead);
    ShowFocus();
    MarkOtherHand();
  } else if (event.action == "selected_script") {
    if (prompter != nullptr) prompter->SetScript(event.argument);
    m_selectedScript = event.argument;
    // Rebuilding deletes the rows, including the button that was just pressed, so it is left to
    // Update instead of being done while that button's event is handled.
    m_listDirty = true;
  } else if (event.action == "scrollSpeed") {
    ShowScrollSpeed(event.value);
    ConfigManager::SetFloatVariable("scrollSpeed", event.value);
    if (prompter != nullptr) prompter->SetScrollSpeed(event.value);
  } else if (event.action == "toggleTeleprompter") {
    SetMenuCheckBox(GetMenu(), "check_enable_teleprompter", event.state);
    if (prompter != nullptr) prompter->SetVisible(event.state);
  } else if (event.action == "font_bigger" || event.action == "font_smaller") {
    // Bigger is a step of -1 because the sizes run from large to small.
    StepFontSize(event.action == "font_bigger" ? -1 : 1);
  } else if (event.action == "singleScript") {
    SetSingleScript(event.state);
    ConfigManager::SetBoolVariable("SingleScript", event.state);
  } else if (event.action == "droneToggle") {
    // No check box is set here; the next Update reads the drone's state and shows it.
    if (drone != nullptr) drone->SetDroneEnabled(!drone->GetIsDroneEnabled());
  } else if (event.action == "mirrorsize") {
    ShowMirrorSize(event.value);
    ConfigManager::SetFloatVariable("mirrorSize", event.value);
  }
}

void DroneDirectorToolMenuHandler::Update(float) {
  DroneCamera* const drone = Drone();
  if (drone != nullptr) {
    const BoolPair dirty = drone->GetAreMenusDirty();
    const bool right = GetTool()->GetIsRight();
    // The right menu reads the first entry and the left the second, the reverse of what
    // MarkOtherHand sets for its own hand, so a change on one hand reaches the other.
    if (right ? dirty.first : dirty.second) {
      ShowFocus();
      drone->SetAreMenusDirty(right ? false : dirty.first, right ? dirty.second : false);
      m_listDirty = true;
    }
  }
  // The mark is kept while there is no menu, so a rebuild asked for early still happens once one
  // is set.
  if (m_listDirty && GetMenu() != nullptr) {
    RebuildScriptList();
    m_listDirty = false;
  }
  const Teleprompter* const prompter = Prompter();
  // Read again on every update, so a change made elsewhere, such as by the controller's buttons,
  // also shows in an open menu.
  SetMenuCheckBox(GetMenu(), "check_enable_teleprompter", prompter != nullptr && prompter->IsVisible());
  SetMenuCheckBox(GetMenu(), "toggle_drone_camera", drone != nullptr && drone->GetIsDroneEnabled());
}

void DroneDirectorToolMenuHandler::RebuildScriptList() {
  GUIElement* const list = GetMenu()->FindChild(kScriptList);
  if (list == nullptr) return;
  // The old rows give up their listeners before they are deleted; the new ones are registered at
  // the end, once all of them are in the list.
  list->UnregisterListeners();
  list->DeleteChildren();
  const Teleprompter* const prompter = Prompter();
  const std::vector<std::string> names = prompter != nullptr ? prompter->GetScriptNames() : std::vector<std::string>();
  ShowMenuElement(GetMenu(), "default_text", names.empty());
  // With nothing chosen yet, the last name gets the highlight.
  if (m_selectedScript.empty() && !names.empty()) m_selectedScript = names.back();
  float top = 0.0f;
  for (const std::string& name : names) {
    if (!m_buttonTemplate) break;
    // Each row is its own copy, so the template stays unchanged for the next row and the next
    // rebuild.
    std::unique_ptr<GUIElement> row = m_buttonTemplate->Clone();
    row->SetAnchor(GUIAnchorKind::kAnchorTop, GUIAnchorUnit::kUnitPoints, top);
    if (auto* const button = dynamic_cast<GUIWidget*>(row->FindChild("Button"))) {
      button->SetAction("selected_script");
      // The name travels with the button and comes back as event.argument in OnEvent.
      button->SetArgument(name);
      if (name == m_selectedScript) SetMenuElementColor(row.get(), "Button", "Background");
    }
    SetMenuLabelText(row.get(), "ButtonLabel", name);
    list->AddChild(std::move(row));
    top += kRowPitch;
  }
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(list)) {
    // Three scripts give 3 * 85 - 30 = 225 points. With none the result would be -30, which is
    // held to 0.
    scroll->SetInternalLength(std::max(0.0f, kRowPitch * static_cast<float>(names.size()) - kListTail));
    scroll->SetItemSpacing(kSnapStep);
  }
  // The category follows the hand, which keeps the rows of the left and right menus apart.
  if (NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager())
    list->RegisterListeners(events, GetTool()->GetIsRight() ? MenuStateMachine::kRightToolMenuCategory
                                                            : MenuStateMachine::kLeftToolMenuCategory);
}
