/*
 * Builds the label menu from two GUI templates and turns its button actions into changes to the
 * project's label manager. LoadMenu hands the root to SetMenu first, because the refresh code
 * finds its widgets through GetMenu. Selecting or deleting a template does not touch the rows
 * directly: it sets both halves of the manager's dirty pair, and each hand's Update then rebuilds
 * its own list. Destructive actions go through a prompt whose callback looks the project up again
 * when it runs, since the project may have changed by then.
 */
#include "toolchain/components/labeltool/labeltoolmenuhandler.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/labels/manager/labelmanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/project.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/labeltool/labeldictation.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/confirmationprompt.h"

namespace {

constexpr const char* kLabelShowSetting = "showLabels";
constexpr const char* kLabelRowEllipsis = "...";
constexpr const char* kLabelHelpText =
    "Add labels from the 2D interface via<n>Project > Labels.<n> <n>These labels can be placed in the data<n>using this "
    "tool.";
const glm::ivec4 kLabelRowMeasureColour(255, 255, 255, 255);

// Turns each "\r\n" pair into one space, so "a\r\nb" becomes "a b" and the text gets one character
// shorter per pair. The search resumes just after the inserted space. Other characters are left as
// they are.
void ReplaceLabelLineBreaks(std::string& text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 1)) text.replace(at, 2, 1, ' ');
}

}  // namespace

LabelToolMenuHandler::LabelToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

LabelToolMenuHandler::~LabelToolMenuHandler() = default;

// Returns null both without a project and for a project that has no label manager, so callers may
// dereference GetLabelManager() after one null test.
VoxelProject* LabelToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr && project->GetLabelManager() != nullptr ? project : nullptr;
}

std::unique_ptr<GUIElement> LabelToolMenuHandler::LoadMenu() {
  // Loaded with the first menu: the GUI files need the GL context that
  // tools made by a host without a display do not have.
  if (!m_itemTemplate) m_itemTemplate = GUILoader::GetInstance().LoadDOC("LabelItemTemplate.xml");
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("LabelToolMenu.xml");
  // Must come before RefreshMenu, which reaches the list and the check box through GetMenu. When
  // loading failed this stores null, and the refresh methods then find nothing and do nothing.
  SetMenu(root.get());
  if (!root) return root;
  // Found before the rows exist: each row has a label_text of its own.
  auto* const help = dynamic_cast<Label*>(root->FindChild("label_text"));
  RefreshMenu();
  const Core* const core = GetTool()->GetCore();
  if (core != nullptr && !core->GetTorchMode()) {
    if (help != nullptr) help->SetText(kLabelHelpText);
    if (GUIElement* const add = root->FindChild("add_label_button")) add->SetActive(false);
  }
  return root;
}

// Tolerates a missing menu or missing widgets. The check box is read back from the configuration
// here, so a change made through the other hand's panel appears at this panel's next refresh.
void LabelToolMenuHandler::RefreshMenu() {
  RebuildLabelList();
  if (auto* box = dynamic_cast<CheckBox*>(GetMenu() != nullptr ? GetMenu()->FindChild("check_showLabels") : nullptr))
    box->SetChecked(ConfigManager::GetBoolVariable(kLabelShowSetting));
}

// Measures the text after the line breaks are replaced, because the replacement changes its width.
// A text of exactly kMaxRowPixels still fits and is returned whole; a wider one loses characters
// from its end until the remainder fits, and then gets the ellipsis.
std::string LabelToolMenuHandler::RowText(const std::string& text, int style) {
  std::string row = text;
  ReplaceLabelLineBreaks(row);
  TextEngine& engine = TextEngine::GetInstance();
  if (engine.MeasureString(row, kLabelRowMeasureColour, style).x <= kMaxRowPixels) return row;
  while (!row.empty() && engine.MeasureString(row, kLabelRowMeasureColour, style).x > kMaxRowPixels) row.pop_back();
  return row + kLabelRowEllipsis;
}

// Replaces the whole list rather than patching it, so row positions, index arguments and the
// highlight cannot drift from the manager's order. Without a project the list ends up empty.
void LabelToolMenuHandler::RebuildLabelList() {
  auto* const container =
      dynamic_cast<ScrollWindow*>(GetMenu() != nullptr ? GetMenu()->FindChild("labels_list_container") : nullptr);
  if (container == nullptr) return;
  // The old rows were registered with the event manager when they were built, so they are
  // unregistered before they are destroyed; otherwise it could be left with listeners that no
  // longer exist.
  container->ForEachChild([](GUIElement* child) { child->UnregisterListeners(); });
  container->DeleteChildren();
  const VoxelProject* const project = CurrentProject();
  const std::vector<std::string> texts =
      project != nullptr ? project->GetLabelManager()->GetAvailableLabels() : std::vector<std::string>{};
  if (m_itemTemplate == nullptr) return;
  // -1 matches no row, so nothing is highlighted when there is no project.
  const int current = project != nullptr ? project->GetLabelManager()->GetCurrentLabelIndex() : -1;
  NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager();
  const uint64_t channel = GetTool()->GetIsRight() ? kRightHandChannel : kLeftHandChannel;
  for (size_t i = 0; i < texts.size(); ++i) {
    std::unique_ptr<GUIElement> item = m_itemTemplate->Clone();
    // Rows are placed by index from the top: row 0 at 0, row 1 at 90, row 2 at 180.
    item->SetAnchor(kAnchorTop, kUnitPoints, kRowPitch * static_cast<float>(i));
    const std::string index = std::to_string(i);
    GUIElement* const root = item->FindChild("item_root");
    // The index travels as text in the widget's argument and comes back in the GUIAction, where
    // OnEvent parses it. The delete button gets the same index, so both actions name the same row.
    if (auto* widget = dynamic_cast<GUIWidget*>(root)) widget->SetArgument(index);
    if (auto* label = dynamic_cast<Label*>(item->FindChild("label_text")))
      label->SetText(RowText(texts[i], std::max(0, label->GetFontIndex())));
    if (auto* widget = dynamic_cast<GUIWidget*>(item->FindChild("delete_item"))) widget->SetArgument(index);
    if (root != nullptr) {
      if (static_cast<int>(i) == current)
        root->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Background"));
      // Renamed after the lookups above, which need the template's original name; the suffix makes
      // the name unique within the list.
      root->SetName("item_root_" + index);
    }
    // Registered while the row is still owned here, since the move into the container empties the
    // pointer.
    if (events != nullptr) item->RegisterListeners(events, channel);
    container->AddChild(std::move(item));
  }
  // The scrollable length follows the row count: five labels give 450.
  container->SetInternalLength(kRowPitch * static_cast<float>(texts.size()));
  container->SetItemSpacing(kRowPitch);
}

void LabelToolMenuHandler::Update(float) {
  const VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  LabelManager& manager = *project->GetLabelManager();
  std::pair<bool, bool> dirty = manager.GetAreMenusDirty();
  // A reference into the local copy of the pair, with the right hand using the first half.
  // Clearing it changes nothing in the manager until SetAreMenusDirty writes the pair back, and
  // the other hand's half goes back as it was read.
  bool& mine = GetTool()->GetIsRight() ? dirty.first : dirty.second;
  if (!mine) return;
  RefreshMenu();
  mine = false;
  manager.SetAreMenusDirty(dirty);
}

void LabelToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  // Handled before the project test, because the setting belongs to the configuration and can be
  // switched with no project open.
  if (event.action == kLabelShowSetting) {
    ConfigManager::SetBoolVariable(kLabelShowSetting, event.state);
    return;
  }
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  if (event.action == "clear_labels") {
    ShowClearPrompt();
  } else if (event.action == "select_label") {
    const std::optional<int> index = ParseMenuInteger(event.argument);
    if (!index) return;
    project->GetLabelManager()->SetCurrentLabelIndex(*index);
    // Marks both panels, so the highlight moves on each at its next Update and the rows are not
    // deleted while this event is still being handled.
    project->GetLabelManager()->SetAreMenusDirty({true, true});
  } else if (event.action == "delete_label") {
    ConfirmDeletion(*project, event.argument);
  } else if (event.action == "add_label") {
    LabelDictation::Start(GetTool()->GetCore());
  }
}

// The callback captures the Core and asks for the current project when "Delete" is chosen. A
// project closed in the meantime is therefore not touched.
void LabelToolMenuHandler::ShowClearPrompt() const {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (machine == nullptr) return;
  machine->ShowPrompt(
      "All placed labels will be deleted from the Velquor project.", "Delete all labels?", "Cancel", "Delete", "",
      [] {},
      [core] {
        VoxelProject* const current = core->GetCurrentProject();
        if (current != nullptr && current->GetLabelManager() != nullptr) current->GetLabelManager()->ClearLabels();
      },
      {}, nullptr);
}

// Resolves the row index to its text before asking. An argument that is not a number, or an index
// outside the present list, opens no prompt.
void LabelToolMenuHandler::ConfirmDeletion(VoxelProject& project, const std::string& argument) const {
  ConfirmationPrompt* const prompt = GetTool()->GetCore()->GetConfirmationPrompt();
  const std::optional<int> index = ParseMenuInteger(argument);
  const std::vector<std::string> texts = project.GetLabelManager()->GetAvailableLabels();
  if (prompt == nullptr || !index || *index < 0 || *index >= static_cast<int>(texts.size())) return;
  // The text, not the row: the list may change while the prompt is open.
  const std::string text = texts[static_cast<size_t>(*index)];
  Core* const core = GetTool()->GetCore();
  // Used in the callback purely for comparison with the projects the Core holds. It is not
  // dereferenced there, so a project destroyed while the prompt is open does no harm.
  const VoxelProject* const captured = &project;
  prompt->SetAcceptText("Delete");
  prompt->SetAcceptCallback([core, captured, text] {
    // Only a project the Core still holds is written.
    VoxelProject* const open = core->GetCurrentProject() == captured    ? core->GetCurrentProject()
                               : core->GetAttachedProject() == captured ? core->GetAttachedProject()
                                                                        : nullptr;
    if (open != nullptr && open->GetLabelManager() != nullptr) DeleteLabelTemplate(*open, text);
  });
  prompt->SetDeclineText("Cancel");
  prompt->SetDeclineCallback([] {});
  prompt->SetTitleAndMessage("This will also delete all placed copies of this label.", "Delete this label?");
  prompt->Show();
}

// Finds the template by text and takes the first match; a text that is no longer listed changes
// nothing. The index is taken before the deletion, because it is needed afterwards to tell whether
// the current template has moved.
void LabelToolMenuHandler::DeleteLabelTemplate(VoxelProject& project, const std::string& text) {
  LabelManager& manager = *project.GetLabelManager();
  const std::vector<std::string> texts = manager.GetAvailableLabels();
  const auto found = std::find(texts.begin(), texts.end(), text);
  if (found == texts.end()) return;
  const int index = static_cast<int>(found - texts.begin());
  ProjectIO::Project file = project.GetProjectFile();
  file.DeleteLabel(file.GetCurrentExperiment(), text);
  // Reloads the list from the project file, so the size tests below see the list without the
  // deleted template.
  manager.LoadLabelsFromDB();
  const int current = manager.GetCurrentLabelIndex();
  // Removing an earlier row shifts the current one up: with current 3 and row 1 deleted, the same
  // template is now at 2. If the index is then past the end it becomes the last row, and -1 when
  // the list is empty.
  if (index < current) manager.SetCurrentLabelIndex(current - 1);
  // The current template may have been the last one.
  if (manager.GetCurrentLabelIndex() >= manager.GetAvailableLabelsSize())
    manager.SetCurrentLabelIndex(manager.GetAvailableLabelsSize() - 1);
  manager.SetAreMenusDirty({true, true});
}
