/*
 * Turns the menu's GUI actions into opacity changes on the current project's mesh manager, and
 * mirrors that manager's values back into sliders and labels. LoadMenu must run first, since it
 * registers the menu that the other methods search by element name. OnEvent then routes each
 * action to a setter, which writes the new value and has the mesh set refresh its opacities. Hands
 * stay in step through a flag pair in the mesh manager, raised by MarkOtherHandMenu and consumed
 * in Update. The views hidden during a drag are remembered in one file-level record that both
 * hands' handlers share.
 */
#include "toolchain/toolfactory/meshselectortoolmenuhandler.h"

#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "toolchain/toolconstants.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kSelectorListName = "mesh_tags_scrollwindow";
// AddTagRow gives this name to each cloned row and RebuildTagList removes children by it, so both
// must use the same constant or old rows would pile up.
constexpr const char* kSelectorItemRoot = "item_root";
const glm::vec4 kSelectorTransparent(0.0f);

// What a slider drag hid of the virtual display, shared by both hands'
// menus: whether a drag was under way at the last call and each view's
// visibility from before it.
struct SelectorDragViews {
  // Acts as the edge detector for IsolateDisplayViews, which does nothing while the state stays
  // the same.
  bool dragging = false;
  std::array<bool, VirtualDisplay::kViewCount> visible{true, true, true, true, true, true};
};
SelectorDragViews g_selectorDragViews;

// Formats a 0 to 1 opacity as a whole percentage: 0.354 becomes "35%" and 1 becomes "100%".
std::string SelectorPercent(float opacity) {
  char text[32];
  std::snprintf(text, sizeof(text), "%.0f%%", static_cast<double>(opacity * 100.0f));
  return text;
}

// The tag opacities with the all-surfaces entry set to the global one.
std::map<std::string, float> SelectorOpacities(const MeshManager& manager) {
  // Works on a local map, so adding the extra entry leaves the manager's own tags alone. A mesh
  // tag with the same name as the all-surfaces key would have its value replaced here by the
  // global opacity.
  std::map<std::string, float> opacities = manager.GetTagOpacities();
  opacities[MeshSelectorToolMenuHandler::kAllSurfaces] = manager.GetGlobalOpacity();
  return opacities;
}

// Gives an empty string when the root is null, the child is missing or the child is not a label,
// so callers can compare the result without checking.
std::string SelectorLabelText(GUIElement* root, const char* name) {
  const auto* const label = dynamic_cast<const Label*>(root != nullptr ? root->FindChild(name) : nullptr);
  return label != nullptr ? label->GetText() : std::string();
}

void SelectorCollapse(GUIElement* root, const char* element, const std::string& keep, bool collapsed,
                      const glm::vec4& colour) {
  if (GUIElement* const found = root != nullptr ? root->FindChild(element) : nullptr)
    found->SetCollapsed(keep, collapsed, colour);
}

}  // namespace

const char* const MeshSelectorToolMenuHandler::kAllSurfaces = ToolConstants::kAllSurfacesName;

MeshSelectorToolMenuHandler::MeshSelectorToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

MeshSelectorToolMenuHandler::~MeshSelectorToolMenuHandler() = default;

// Looked up afresh on every use rather than cached, because the current project can change or
// close while the menu exists. Null means no core or no project.
VoxelProject* MeshSelectorToolMenuHandler::CurrentProject() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetCurrentProject() : nullptr;
}

std::unique_ptr<GUIElement> MeshSelectorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MeshSelectorToolMenu.xml");
  // Must come before RebuildTagList below, which reaches the list through GetMenu. The caller
  // receives ownership of the tree; the handler registers only the raw pointer. A failed load
  // registers null, which the list methods check for.
  SetMenu(root.get());
  if (!root) return root;
  // Loaded with the menu: building a GUI tree needs the GL context that
  // showing the menu has.
  if (!m_itemTemplate) m_itemTemplate = GUILoader::GetInstance().LoadDOC("MeshSelectorItemTemplate.xml");
  // The selected index follows the order of the two labels: 0 is the lowest opacity, 1 the
  // highest. SetPrecedence reads its argument the same way.
  if (auto* const radio = dynamic_cast<RadioButton*>(root->FindChild("mesh_opacity_radio_button")))
    radio->Build({2, 1}, ConfigManager::GetBoolVariable("useHighestMeshTagOpacity") ? 1 : 0,
                 {"Use Lowest Tag Opacity", "Use Highest Tag Opacity"},
                 GUILoader::GetInstance().GetColorVariable("AccentSolid"));
  if (CurrentProject() != nullptr) RebuildTagList();
  return root;
}

void MeshSelectorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "mesh_tag_opacity") {
    SetTagOpacity(event);
  } else if (event.action == "opacity_precedence") {
    SetPrecedence(event.argument);
  } else if (event.action == "wrist_selection_action") {
    RebuildTagList();
  } else if (event.action == "opacities") {
    SetAllOpacities(event.argument);
  }
}

// Handles both drag steps and the release of a slider; event.inProgress tells them apart. The
// argument is the tag that AddTagRow stored in the slider, and the value is a percentage, so 35 is
// applied as opacity 0.35 and shown as "35%".
void MeshSelectorToolMenuHandler::SetTagOpacity(const NQ::BasicEvents::GUIAction& event) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetMeshManager() == nullptr) return;
  const std::string& tag = event.argument;
  const bool dragging = event.inProgress;
  IsolateTag(tag, dragging);
  SetMenuLabelText(GetMenu(), ("opacity_value_" + tag).c_str(), SelectorPercent(event.value * 0.01f));
  MeshManager& manager = *project->GetMeshManager();
  // The all-surfaces row has no tag entry of its own in the manager and goes to the global opacity
  // instead. For real tags the last argument is true only on the final event.
  if (tag != kAllSurfaces)
    manager.SetTagOpacity(tag, event.value * 0.01f, !dragging);
  else
    manager.SetGlobalOpacity(event.value * 0.01f);
  if (project->GetMeshSetPtr()) project->GetMeshSetPtr()->RefreshOpacities();
  // Drag steps stop here, after the surfaces were refreshed for a live preview. Notifying the
  // other hand and recapturing the key frame wait for the release.
  if (dragging) return;
  MarkOtherHandMenu();
  RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
}

void MeshSelectorToolMenuHandler::SetPrecedence(const std::string& argument) {
  const std::optional<int> value = ParseMenuInteger(argument);
  if (!value) {
    LOG_WARNING("Tag opacity precedence \"%s\" is not a number; ignored", argument.c_str());
    return;
  }
  // Any positive number selects the highest opacity; 0 and negative numbers select the lowest. The
  // setting is global, so it is saved and sent to the multiplayer client even with no project
  // open.
  const bool highest = *value > 0;
  ConfigManager::SetBoolVariable("useHighestMeshTagOpacity", highest);
  if (MultiplayerClient* const client = GetTool()->GetCore()->GetMultiplayerClient())
    client->UpdateUseHighestTagOpacity(highest);
  VoxelProject* const project = CurrentProject();
  if (project != nullptr && project->GetMeshSetPtr()) project->GetMeshSetPtr()->RefreshOpacities();
  MarkOtherHandMenu();
}

void MeshSelectorToolMenuHandler::SetAllOpacities(const std::string& argument) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetMeshManager() == nullptr) return;
  // Only the exact text "0" makes everything transparent; any other argument, an empty one
  // included, gives full opacity.
  const float opacity = argument == "0" ? 0.0f : 1.0f;
  MeshManager& manager = *project->GetMeshManager();
  manager.SetGlobalOpacity(opacity);
  for (const auto& [tag, previous] : manager.GetTagOpacities()) manager.SetTagOpacity(tag, opacity, true);
  if (project->GetMeshSetPtr()) project->GetMeshSetPtr()->RefreshOpacities();
  RefreshTagValues();
  RecaptureWorldStateKeyFrame(GetTool()->GetCore(), false);
}

// Without a project the list is rebuilt once, which empties it, and m_listCleared then prevents
// repeating that every frame. An open project resets the flag, so the next closing clears the list
// again.
void MeshSelectorToolMenuHandler::Update(float) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) {
    if (!m_listCleared) RebuildTagList();
    m_listCleared = true;
    return;
  }
  m_listCleared = false;
  MeshManager* const manager = project->GetMeshManager();
  if (manager == nullptr) return;
  std::pair<bool, bool> flags = manager->GetMenuRefreshFlags();
  // Refers into the local copy of the pair, so clearing it has no effect until the pair is written
  // back below. Writing the whole pair keeps the other hand's request: for the right hand, {true,
  // true} becomes {false, true}.
  bool& mine = IsRightHand() ? flags.first : flags.second;
  if (!mine) return;
  RefreshTagValues();
  mine = false;
  manager->SetMenuRefreshFlags(flags);
}

// Replaces all tag rows with fresh ones from the current project. Needed when the set of tags
// changes, because RefreshTagValues only updates rows that already exist.
void MeshSelectorToolMenuHandler::RebuildTagList() {
  GUIElement* const list = GetMenu() != nullptr ? GetMenu()->FindChild(kSelectorListName) : nullptr;
  if (list == nullptr) return;
  // Only children with the row name go; anything else the menu layout placed in the list stays.
  // Listeners are unregistered before the row leaves the list, so that no event is sent to a
  // removed row.
  list->ForEachChild([list](GUIElement* child) {
    if (child->GetName() != kSelectorItemRoot) return;
    child->UnregisterListeners();
    list->RemoveChild(child);
  });
  auto* const scroll = dynamic_cast<ScrollWindow*>(list);
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetMeshManager() == nullptr) {
    if (scroll != nullptr) scroll->SetInternalLength(0.0f);
  } else {
    const std::map<std::string, float> opacities = SelectorOpacities(*project->GetMeshManager());
    const int count = static_cast<int>(opacities.size());
    // The map is ordered by key, so the all-surfaces entry can turn up anywhere. It is pinned to
    // slot 0 and does not advance the counter, which leaves the tags in slots 1, 2 and so on
    // without a gap.
    int position = 1;
    for (const auto& [tag, opacity] : opacities) {
      const bool all = tag == kAllSurfaces;
      AddTagRow(*list, tag, opacity, all ? 0 : position, count);
      if (!all) ++position;
    }
    if (scroll != nullptr) {
      scroll->SetDragThreshold(kListDragThreshold);
      scroll->SetItemSpacing(kRowPitch);
      // Counts the all-surfaces row too: two tags make three rows, with tops at 0, 165 and 330 and
      // a length of 495.
      scroll->SetInternalLength(kRowPitch * static_cast<float>(count));
    }
    if (project->GetMeshSetPtr()) project->GetMeshSetPtr()->RefreshOpacities();
  }
  if (GUIElement* const background = GetMenu()->FindChild("mesh_selector_background"))
    SelectorCollapse(background, "mesh_tags_background", kSelectorListName, false,
                     GUILoader::GetInstance().GetColorVariable("FaintBackground"));
}

// Clones the template and places the row by its slot alone. Does nothing if the template failed to
// load.
void MeshSelectorToolMenuHandler::AddTagRow(GUIElement& list, const std::string& tag, float opacity, int position,
                                            int count) {
  if (!m_itemTemplate) return;
  std::unique_ptr<GUIElement> row = m_itemTemplate->Clone();
  row->SetName(kSelectorItemRoot);
  row->ClearAnchors();
  row->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  row->AddAnchor(kAnchorTop, kUnitPoints, kRowPitch * static_cast<float>(position));
  row->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
  row->AddAnchor(kAnchorHeight, kUnitPoints, kRowPitch);
  const bool all = tag == kAllSurfaces;
  SetMenuLabelText(row.get(), "tag_number",
                   all ? std::string() : "(" + std::to_string(position) + "/" + std::to_string(count) + ")");
  SetMenuLabelText(row.get(), "tag_name", tag);
  // The value label gets a name unique to its tag, because SetTagOpacity looks it up from the menu
  // root, where all rows would otherwise share one name. The rename must precede the next call,
  // which already uses the new name.
  if (GUIElement* const value = row->FindChild("opacity_value")) value->SetName("opacity_value_" + tag);
  SetMenuLabelText(row.get(), ("opacity_value_" + tag).c_str(), SelectorPercent(opacity));
  if (auto* const slider = dynamic_cast<Slider*>(row->FindChild("mesh_tag_opacity_slider"))) {
    slider->SetValue(opacity * 100.0f);
    slider->SetArgument(tag);
  }
  // Registered under this hand's tool menu category. Without an event manager the row is still
  // added, but receives no events through this registration.
  if (NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager())
    row->RegisterListeners(events, IsRightHand() ? MenuStateMachine::kRightToolMenuCategory
                                                 : MenuStateMachine::kLeftToolMenuCategory);
  list.AddChild(std::move(row));
}

// Updates sliders and labels in place, matching each row to its opacity by the text of its
// "tag_name" label. That text therefore has to stay the exact tag. A row whose tag is no longer in
// the map shows 0%.
void MeshSelectorToolMenuHandler::RefreshTagValues() {
  VoxelProject* const project = CurrentProject();
  GUIElement* const list = GetMenu() != nullptr ? GetMenu()->FindChild(kSelectorListName) : nullptr;
  if (project == nullptr || project->GetMeshManager() == nullptr) return;
  const std::map<std::string, float> opacities = SelectorOpacities(*project->GetMeshManager());
  if (list != nullptr) {
    list->ForEachChild([&opacities](GUIElement* item) {
      const std::string tag = SelectorLabelText(item, "tag_name");
      const auto found = opacities.find(tag);
      const float opacity = found != opacities.end() ? found->second : 0.0f;
      SetMenuSliderValue(item, "mesh_tag_opacity_slider", opacity * 100.0f);
      SetMenuLabelText(item, ("opacity_value_" + tag).c_str(), SelectorPercent(opacity));
    });
  }
  if (project->GetMeshSetPtr()) project->GetMeshSetPtr()->RefreshOpacities();
}

void MeshSelectorToolMenuHandler::MarkOtherHandMenu() const {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr || project->GetMeshManager() == nullptr) return;
  // The pair is ordered right, left, so the right hand writes {false, true} to address the left
  // one.
  project->GetMeshManager()->SetMenuRefreshFlags(IsRightHand() ? std::pair{false, true} : std::pair{true, false});
}

// Called for every slider event with the drag state: true hides all but the dragged row, false
// undoes it.
void MeshSelectorToolMenuHandler::IsolateTag(const std::string& tag, bool dragging) {
  const bool right = IsRightHand();
  Core* const core = GetTool()->GetCore();
  const MenuStateMachine* const machine = core->GetMenuStateMachine();
  if (GUIElement* const frame = machine != nullptr ? machine->GetToolMenuRoot(right) : nullptr)
    frame->SetCollapsed(right ? "UserContentRight" : "UserContentLeft", dragging, kSelectorTransparent);
  GUIElement* const menu = GetMenu();
  SelectorCollapse(menu, "mesh_selector_background", "mesh_tags_background", dragging, kSelectorTransparent);
  GUIElement* const list = menu != nullptr ? menu->FindChild(kSelectorListName) : nullptr;
  // Keeps the list from scrolling while the slider is being dragged.
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(list)) scroll->SetFrozen(dragging);
  SelectorCollapse(menu, "mesh_tags_background", kSelectorListName, dragging,
                   GUILoader::GetInstance().GetColorVariable("FaintBackground"));
  // On release the first condition holds for every child, so all rows return whatever their tag.
  if (list != nullptr)
    list->ForEachChild([&](GUIElement* item) { item->SetVisible(!dragging || SelectorLabelText(item, "tag_name") == tag); });
  IsolateDisplayViews(dragging);
}

void MeshSelectorToolMenuHandler::IsolateDisplayViews(bool dragging) {
  // Acts only on the start and the end of a drag. A second pass during the same drag would record
  // the views as already hidden, and the release would then leave them hidden.
  if (dragging == g_selectorDragViews.dragging) return;
  g_selectorDragViews.dragging = dragging;
  VirtualDisplay* const display = GetTool()->GetCore()->GetVirtualDisplay();
  if (display == nullptr) return;
  const int own = IsRightHand() ? VirtualDisplay::kRightToolMenu : VirtualDisplay::kLeftToolMenu;
  for (int view = 0; view < VirtualDisplay::kViewCount; ++view) {
    // This hand's own menu holds the slider in use, so it is neither hidden nor recorded.
    if (view == own) continue;
    if (dragging) {
      g_selectorDragViews.visible[static_cast<size_t>(view)] = display->IsViewVisible(view);
      display->SetViewVisible(view, false);
    } else {
      // Restores the recorded state instead of showing everything: a view that was hidden before
      // the drag stays hidden.
      display->SetViewVisible(view, g_selectorDragViews.visible[static_cast<size_t>(view)]);
    }
  }
}
