/*
 * Fills the tracing tool's wrist menu from the settings and the tool's state, and turns its GUI
 * actions into setting writes and calls on SWCToolLogic and the project's managers. LoadMenu
 * builds the state of a freshly loaded menu. OnEvent then gives an action to the handler of the
 * tab being shown and afterwards to the shared one, which switches tabs. Tab switches, LoadMenu
 * and Update share m_currentTab as the record of which tab is open. Settings are kept per hand, so
 * the right and left tools can differ.
 */
#include "toolchain/components/swctool/swctoolmenuhandler.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "menustates/menustatemachine.h"
#include "misc/colorpalette.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/tool.h"

namespace {

// One tab's element names and the two texts its label alternates between, plain when closed and
// bold when open.
struct SWCTabNames {
  const char* button;
  const char* content;
  const char* label;
  const char* plain;
  const char* selected;
};

// Indexed by m_currentTab, so the rows must stay in the order of the tab constants. The button
// name is also the action HandleShared compares with.
constexpr SWCTabNames kSWCTabs[SWCToolMenuHandler::kTabCount] = {
    {"manualTab", "manualTabContent", "ManualLabel", "Manual", "<b>Manual</b>"},
    {"assistedTab", "assistedTabContent", "AssistedLabel", "Assisted", "<b>Assisted</b>"}};

// The index is the channel number stored in the settings: 0 means no channel, thus manual tracing,
// and 3 shows as "Ch. 3".
constexpr const char* kSWCChannelNames[] = {"None", "Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};
// Must equal the length of kSWCChannelNames: ChannelNames copies up to this many entries, and
// ChooseChannel uses it as its exclusive upper bound.
constexpr int kSWCChannelNameCount = 5;
// Controls that SetGraphControlsActive switches as a group; ShowTab makes them inactive while the
// helper graph is being computed.
constexpr const char* kSWCGraphControls[] = {"edit_node_type_checkbox", "sholl_analysis_checkbox", "knn_slider",
                                             "calculate_nodes",         "clear_nodes",            "linker_type_checkbox"};
// 1/255, which brings colour components from 0..255 to 0..1.
constexpr float kSWCColourScale = 0.003921569f;

// A whole decimal number, nothing else.
std::optional<int> SWCDecimal(const std::string& text) {
  // from_chars takes a leading minus but no spaces or plus sign. "12" gives 12, while "12a" stops
  // before the end and gives nothing, as do an empty text and a number too large for int.
  int value = 0;
  const char* const end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || last != end || text.empty()) return std::nullopt;
  return value;
}

// Keeps empty pieces: "a;b;" gives "a", "b" and "". Even an empty text gives one empty piece, so
// callers may read element 0 without a check.
std::vector<std::string> SplitSWCText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // The test is <= so that a separator at the very end still yields its empty last piece; substr
  // accepts a start equal to the size.
  while (start <= text.size()) {
    const size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return pieces;
}

// snprintf cuts the text at 63 characters, so a long value is shortened rather than written past
// the buffer.
std::string FormatSWCMenuNumber(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof(text), format, value);
  return text;
}

}  // namespace

std::vector<std::string> SWCToolMenuHandler::ChannelNames(int channelCount) {
  // One more than the channels, for "None": 2 channels give 3 names, 6 are held to 5, and 0 leaves
  // just "None".
  const int count = std::clamp(channelCount + 1, 1, kSWCChannelNameCount);
  return std::vector<std::string>(kSWCChannelNames, kSWCChannelNames + count);
}

// Entries are "id:name" separated by semicolons. "1:Soma;x:Axon;3" gives {1, "Soma"}, {0, "Axon"}
// and {3, ""}: a bad id becomes 0 and a missing name stays empty. No entry is dropped, so
// positions in the result match positions in the setting.
std::vector<SWCToolMenuHandler::SWCType> SWCToolMenuHandler::ParseSWCTypes(const std::string& types) {
  std::vector<SWCType> entries;
  if (types.empty()) return entries;
  for (const std::string& entry : SplitSWCText(types, ';')) {
    const std::vector<std::string> parts = SplitSWCText(entry, ':');
    entries.push_back({SWCDecimal(parts[0]).value_or(0), parts.size() > 1 ? parts[1] : std::string()});
  }
  return entries;
}

// Null when the tool has no core or no project is open; callers have to test it.
VoxelProject* SWCToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

// Looked up at each call and may be null, hence the checks at the callers.
SWCToolLogic* SWCToolMenuHandler::Logic() const { return GetTool()->GetComponent<SWCToolLogic>(); }

const char* SWCToolMenuHandler::HandSetting(const char* right, const char* left) const {
  return GetTool()->GetIsRight() ? right : left;
}

std::unique_ptr<GUIElement> SWCToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("SWCToolMenu.xml");
  // Has to come before the setters below, which find their elements through GetMenu. The menu is
  // kept here as a plain pointer, while ownership goes to the caller with the returned root.
  SetMenu(root.get());
  if (!root) return root;
  const VoxelProject* const project = CurrentProject();
  const int mode = Logic() != nullptr ? Logic()->GetMode() : SWCToolMode::Idle;
  SetChecked("trace_cut_checkbox", ConfigManager::GetBoolVariable(HandSetting("swcCutR", "swcCutL")));
  SetChecked("edit_node_type_checkbox", mode == SWCToolMode::EditType);
  SetChecked("linker_type_checkbox", mode == SWCToolMode::Link || mode == SWCToolMode::LinkPath);
  if (project != nullptr && project->GetCountingPointManager() != nullptr)
    SetChecked("show_counting_points_checkbox", project->GetCountingPointManager()->GetShowCount());
  SetChecked("sholl_analysis_checkbox", mode == SWCToolMode::Sholl);
  SetChecked("swctool_lockRadius", ConfigManager::GetBoolVariable(HandSetting("lockRadiusR", "lockRadiusL")));
  BuildChannelRadio();
  const float patch = ConfigManager::GetFloatVariable(HandSetting("patchSizeR", "patchSizeL"));
  SetSliderValue("patch_size_slider", patch);
  SetLabel("patch_size_value", FormatSWCMenuNumber("%.2f", patch));
  BuildTypeRadio();
  // Closes both tabs before opening m_currentTab, so a menu loaded again comes up on the tab last
  // used.
  ResetTabs();
  SetLabel(kSWCTabs[m_currentTab].label, kSWCTabs[m_currentTab].selected);
  ShowTab();
  return root;
}

// Expects a loaded menu, since GetMenu is used untested; LoadMenu calls it after its own null
// check.
void SWCToolMenuHandler::BuildChannelRadio() {
  auto* const radio = dynamic_cast<RadioButton*>(GetMenu()->FindChild("swc_channel_radio_button"));
  if (radio == nullptr) return;
  const VoxelProject* const project = CurrentProject();
  const std::vector<std::string> names = ChannelNames(project != nullptr ? project->GetChannelCount() : 0);
  const int count = static_cast<int>(names.size());
  // Keeps the selected index inside the list: a stored channel 4 with 2 channels selects index 2.
  // The setting itself is left as it is.
  const int selected =
      std::clamp(ConfigManager::GetIntVariable(HandSetting("assistedTracingCh.R", "assistedTracingCh.L")), 0, count - 1);
  radio->Build(glm::ivec2(1, count), selected, names, glm::vec4(-1.0f));
  radio->SetVisible(true);
  radio->SetActive(true);
}

// Labels and colours are built in the order of "swcTypes", because the button's position is what
// SelectNodeType later reads back.
void SWCToolMenuHandler::BuildTypeRadio() {
  auto* const radio = dynamic_cast<RadioButton*>(GetMenu()->FindChild("swc_color_radio_button"));
  if (radio == nullptr) return;
  const std::vector<SWCType> types = ParseSWCTypes(ConfigManager::GetStringVariable("swcTypes"));
  const int current = Logic() != nullptr ? Logic()->GetNodeType() : 0;
  std::vector<std::string> labels;
  std::vector<glm::vec4> colours;
  int selected = 0;
  for (size_t index = 0; index < types.size(); ++index) {
    labels.push_back(types[index].name);
    colours.push_back(GetVec4Color(types[index].id) * kSWCColourScale);
    // With duplicate ids the last match wins; when no entry has the current type, the first button
    // stays selected.
    if (types[index].id == current) selected = static_cast<int>(index);
  }
  radio->UpdateLabels(glm::ivec2(static_cast<int>(types.size()), 1), selected, labels, colours);
}

// The tab's handler runs first, so an action that switches tabs is still offered to the tab it was
// pressed on. HandleShared runs whether or not that handler knew the action.
void SWCToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (m_currentTab == kManualTab)
    HandleManual(event);
  else
    HandleAssisted(event);
  HandleShared(event);
}

// Returns false for an action this tab does not know. Each setting is written under the name for
// this tool's hand.
bool SWCToolMenuHandler::HandleManual(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "swctool_snapping") {
    ChooseChannel(event.argument);
  } else if (event.action == "swctool_cut") {
    ConfigManager::SetBoolVariable(HandSetting("swcCutR", "swcCutL"), event.state);
  } else if (event.action == "swc_patch_size") {
    ConfigManager::SetFloatVariable(HandSetting("patchSizeR", "patchSizeL"), event.value);
    SetLabel("patch_size_value", FormatSWCMenuNumber("%.2f", event.value));
  } else if (event.action == "swctool_lockRadius") {
    ConfigManager::SetBoolVariable(HandSetting("lockRadiusR", "lockRadiusL"), event.state);
  } else if (event.action == "select_swc_color") {
    SelectNodeType(event.argument);
  } else if (event.action == "edit_node_type") {
    SetModeWithProject(event.state, SWCToolMode::EditType);
  } else if (event.action == "sholl_analysis") {
    SetModeWithProject(event.state, SWCToolMode::Sholl);
  } else {
    return false;
  }
  return true;
}

void SWCToolMenuHandler::ChooseChannel(const std::string& argument) {
  const std::optional<int> channel = SWCDecimal(argument);
  // Accepts 0 to 4, the range of the name table; other text or numbers leave the setting
  // unchanged.
  if (!channel || *channel < 0 || *channel >= kSWCChannelNameCount) return;
  ConfigManager::SetIntVariable(HandSetting("assistedTracingCh.R", "assistedTracingCh.L"), *channel);
}

// The argument is a position in "swcTypes", not a type id: with "1:Soma;3:Dendrite", "1" selects
// the second entry and sets type 3.
void SWCToolMenuHandler::SelectNodeType(const std::string& argument) {
  const std::optional<int> index = SWCDecimal(argument);
  const std::vector<SWCType> types = ParseSWCTypes(ConfigManager::GetStringVariable("swcTypes"));
  if (!index || *index < 0 || *index >= static_cast<int>(types.size()) || Logic() == nullptr) return;
  Logic()->SetNodeType(types[*index].id);
}

// Unchecking goes back to Idle whichever mode was on. Without a project or logic the request is
// dropped.
void SWCToolMenuHandler::SetModeWithProject(bool on, int mode) {
  if (CurrentProject() == nullptr || Logic() == nullptr) return;
  Logic()->SetMode(on ? mode : SWCToolMode::Idle);
}

bool SWCToolMenuHandler::HandleAssisted(const NQ::BasicEvents::GUIAction& event) {
  VoxelProject* const project = CurrentProject();
  SWCToolLogic* const logic = Logic();
  if (event.action == "linker_type") {
    SetModeWithProject(event.state, SWCToolMode::Link);
  } else if (event.action == "show_counting_points") {
    if (project != nullptr && project->GetCountingPointManager() != nullptr)
      project->GetCountingPointManager()->SetShowCount(event.state, {true, true});
  } else if (event.action == "calculate_nodes") {
    if (project == nullptr || logic == nullptr) return true;
    // Read before the graph is cleared and restarted, so that the test below sees the mode the
    // user was in.
    const int mode = logic->GetMode();
    // StartHelperGraph starts its job once until the graph is cleared, so a recalculation needs
    // this call first.
    logic->ClearHelperGraph();
    logic->StartHelperGraph();
    // LinkPath also returns to Link, as a path begun on the old graph does not carry over. While
    // the job runs, SetMode holds the request until the job ends.
    if (mode == SWCToolMode::Link || mode == SWCToolMode::LinkPath) logic->SetMode(SWCToolMode::Link);
  } else if (event.action == "set_knn_radius") {
    if (project != nullptr && project->GetSWCManager() != nullptr) {
      // The manager gets the exact slider value, while the label drops the fraction: 12.7 shows as
      // 12.
      project->GetSWCManager()->SetHelperGraphRadius(event.value);
      SetLabel("knn_value", std::to_string(static_cast<int>(event.value)));
    } else {
      // With no skeleton to hold the radius, the slider is put back to 1.
      SetSliderValue("knn_slider", 1.0f);
    }
  } else if (event.action == "clear_nodes") {
    AskToClearNodes();
  } else {
    return false;
  }
  return true;
}

// Only asks; the clearing happens in the prompt's confirm callback, and Cancel does nothing.
void SWCToolMenuHandler::AskToClearNodes() {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  Tool* const tool = GetTool();
  machine->ShowPrompt(
      "All nodes will be deleted from the Velquor project.", "Delete all nodes?", "Cancel", "Delete", "", [] {},
      [core, tool] {
        // Fetched again when the user answers, because the project may have been closed or changed
        // while the prompt was open.
        VoxelProject* const project = core->GetCurrentProject();
        if (project == nullptr || project->GetSWCManager() == nullptr) return;
        project->GetSWCManager()->SetVisualizeHelperGraph(false);
        if (SWCToolLogic* const logic = tool->GetComponent<SWCToolLogic>()) logic->ClearHelperGraph();
      },
      {}, nullptr);
}

void SWCToolMenuHandler::HandleShared(const NQ::BasicEvents::GUIAction& event) {
  for (int tab = 0; tab < kTabCount; ++tab) {
    if (event.action != kSWCTabs[tab].button) continue;
    // ResetTabs turns every label plain, so the bold one must be set after it; m_currentTab must
    // change before ShowTab, which reads it.
    ResetTabs();
    SetLabel(kSWCTabs[tab].label, kSWCTabs[tab].selected);
    m_currentTab = tab;
    ShowTab();
    return;
  }
  if (event.action == "wrist_selection_action" && Logic() != nullptr) Logic()->ClearHelperGraph();
}

// Leaves no tab open, so callers follow it with the bold label and ShowTab. Content is made
// inactive as well as invisible.
void SWCToolMenuHandler::ResetTabs() {
  for (const SWCTabNames& tab : kSWCTabs) {
    ColorElement(tab.button, "Transparent");
    if (GUIElement* const content = GetMenu() ? GetMenu()->FindChild(tab.content) : nullptr) {
      content->SetVisible(false);
      content->SetActive(false);
    }
    SetLabel(tab.label, tab.plain);
  }
}

// Opens m_currentTab without closing the other one; ResetTabs has to run first when the tab
// changes.
void SWCToolMenuHandler::ShowTab() {
  const SWCTabNames& tab = kSWCTabs[m_currentTab];
  ColorElement(tab.button, "Background");
  if (GUIElement* const content = GetMenu() ? GetMenu()->FindChild(tab.content) : nullptr) {
    content->SetVisible(true);
    content->SetActive(true);
  }
  const VoxelProject* const project = CurrentProject();
  if (m_currentTab == kAssistedTab && project != nullptr && project->GetSWCManager() != nullptr) {
    // Read from the manager on each opening, so the slider and label follow the current project's
    // radius, cut to a whole number.
    const int radius = static_cast<int>(project->GetSWCManager()->GetHelperGraphRadius());
    SetLabel("knn_value", std::to_string(radius));
    SetSliderValue("knn_slider", static_cast<float>(radius));
  }
  // Without a logic component no job can be running, so the controls are active.
  SetGraphControlsActive(Logic() == nullptr || !Logic()->IsGraphComputing());
}

void SWCToolMenuHandler::SetGraphControlsActive(bool active) {
  if (GetMenu() == nullptr) return;
  for (const char* name : kSWCGraphControls) {
    if (GUIElement* const control = GetMenu()->FindChild(name)) control->SetActive(active);
  }
}

// Brings the boxes in line with the logic's mode, which can also change outside this menu. One
// mode holds at a time, so at most one box is checked; Link and LinkPath share a box.
void SWCToolMenuHandler::RefreshModeCheckboxes() {
  if (GetMenu() == nullptr || GetTool()->GetCore() == nullptr || GetTool()->GetCore()->GetProject() == nullptr ||
      Logic() == nullptr)
    return;
  const int mode = Logic()->GetMode();
  SetChecked("edit_node_type_checkbox", mode == SWCToolMode::EditType);
  SetChecked("sholl_analysis_checkbox", mode == SWCToolMode::Sholl);
  SetChecked("linker_type_checkbox", mode == SWCToolMode::Link || mode == SWCToolMode::LinkPath);
}

void SWCToolMenuHandler::Update(float) {
  // Repainted at every update, ahead of the early returns below, so the open tab keeps its colour
  // even without a project.
  for (int tab = 0; tab < kTabCount; ++tab)
    ColorElement(kSWCTabs[tab].button, tab == m_currentTab ? "Background" : "Transparent");
  VoxelProject* const project = CurrentProject();
  CountingPointManager* const points = project != nullptr ? project->GetCountingPointManager() : nullptr;
  if (points == nullptr) return;
  std::pair<bool, bool> dirty = points->GetAreMenusDirty();
  // Refers into the local copy: first is the right hand's flag, second the left's. Clearing it
  // changes nothing in the manager until the pair is written back, and the other hand's flag goes
  // back as it was read.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!mine) return;
  SetChecked("show_counting_points_checkbox", points->GetShowCount());
  mine = false;
  points->SetAreMenusDirty(dirty);
}

// Sets both hands back to channel 0, manual tracing, since channel numbers belong to a project.
// The helper graph is cleared for this tool's logic.
void SWCToolMenuHandler::ReloadProjectDependentMenu() {
  ConfigManager::SetIntVariable("assistedTracingCh.L", 0);
  ConfigManager::SetIntVariable("assistedTracingCh.R", 0);
  if (SWCToolLogic* const logic = Logic()) logic->ClearHelperGraph();
}

// Does nothing without a menu, or when the element is absent or of another type, so callers need
// no checks of their own. SetChecked and SetSliderValue work the same way.
void SWCToolMenuHandler::SetLabel(const char* name, const std::string& text) const {
  if (auto* label = dynamic_cast<Label*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) label->SetText(text);
}

void SWCToolMenuHandler::SetChecked(const char* name, bool checked) const {
  if (auto* box = dynamic_cast<CheckBox*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) box->SetChecked(checked);
}

void SWCToolMenuHandler::SetSliderValue(const char* name, float value) const {
  if (auto* slider = dynamic_cast<Slider*>(GetMenu() ? GetMenu()->FindChild(name) : nullptr)) slider->SetValue(value);
}

// The second name is a colour variable of the GUI loader, such as "Background", not a colour
// value.
void SWCToolMenuHandler::ColorElement(const char* name, const char* variable) const {
  if (GUIElement* const element = GetMenu() ? GetMenu()->FindChild(name) : nullptr)
    element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}
