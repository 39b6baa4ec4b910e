// The library list of NarratorToolMenuHandler: its rows and its actions.
#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiscrollwindow.h"
#include "nqframework/nqgui/guiwidget.h"
#include "presentations/presentationmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/tool.h"

namespace {

using path = boost::filesystem::path;

constexpr const char* kRecordingsList = "recordings_scrollwindow";

// What a row stands for: kOpen and kClosed mark an expanded and a collapsed folder, and kNone
// strips both icons for a row that is a file.
enum class NarratorRowIcon { kNone, kOpen, kClosed };

// The row keeps one folder icon at most.
void KeepNarratorRowIcon(GUIElement& row, NarratorRowIcon icon) {
  if (icon != NarratorRowIcon::kOpen) row.RemoveChildByName("ButtonIconOpen");
  if (icon != NarratorRowIcon::kClosed) row.RemoveChildByName("ButtonIconClosed");
}

// The action picks the branch in OnListEvent and the argument tells it which folder or file was
// meant. A row without a "Button" widget is left as it is.
void SetNarratorRowAction(GUIElement& row, const char* action, const std::string& argument) {
  if (auto* const button = dynamic_cast<GUIWidget*>(row.FindChild("Button"))) {
    button->SetAction(action);
    button->SetArgument(argument);
  }
}

void AnchorNarratorRowChild(GUIElement& row, const char* name, int32_t kind, int32_t unit, float value) {
  if (GUIElement* const child = row.FindChild(name)) child->SetAnchor(kind, unit, value);
}

// A row without a rename button: its button spans the row but for the
// margin the rename button would take.
void DropNarratorRename(GUIElement& row) {
  row.RemoveChildByName("RenameButton");
  AnchorNarratorRowChild(row, "Button", kAnchorRight, kUnitPercent, 10.0f);
}

void IndentNarratorRowLabel(GUIElement& row) { AnchorNarratorRowChild(row, "ButtonLabel", kAnchorLeft, kUnitPercent, 15.0f); }

// An empty name stands for no project, so the filter in AddSceneRows can compare names without
// testing pointers.
std::string OpenedProjectName(const BaseProject* project) { return project != nullptr ? project->GetProjectName() : ""; }

}  // namespace

// Used to match parent folders, so paths that differ only in letter case count as the same folder.
// The size test comes first because std::equal reads as many characters from b as a has. The casts
// are needed since std::tolower is undefined for negative char values.
bool NarratorToolMenuHandler::SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// A strict ordering as std::sort requires: names that differ only in case are equivalent, and
// neither comes before the other. "Beta" sorts after "alpha", which a plain byte comparison would
// reverse.
bool NarratorToolMenuHandler::LessText(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

// Clones the item template and places it at top, in points from the list's start. The template
// must be loaded; RebuildList checks that before it adds rows.
std::unique_ptr<GUIElement> NarratorToolMenuHandler::NewRow(float top) const {
  std::unique_ptr<GUIElement> row = m_itemTemplate->Clone();
  row->SetAnchor(kAnchorTop, kUnitPoints, top);
  return row;
}

void NarratorToolMenuHandler::RebuildList() {
  GUIElement* const list = GetMenu() != nullptr ? GetMenu()->FindChild(kRecordingsList) : nullptr;
  if (list == nullptr || !m_itemTemplate) return;
  // The old rows are unregistered before they are deleted, and the new ones are registered at the
  // end, once all of them are in the list.
  list->UnregisterListeners();
  list->DeleteChildren();
  float top = 0.0f;
  // Both sections show at the two roots. Inside a presentation folder the scenes are left out, and
  // inside a narration folder the presentations are, so the list shows one folder's content at a
  // time. Each call returns the position where the next row would start.
  if (m_presentationFolder.empty()) top = AddSceneRows(*list, top);
  if (m_narrationFolder.string() == NarrationLibrary::kFolder) top = AddPresentationRows(*list, top);
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(list)) {
    // top is by now the row count times kRowPitch, so five rows give 5 * kRowPitch - kListTail.
    scroll->SetInternalLength(top - kListTail);
    scroll->SetItemSpacing(kSnapStep);
  }
  // The category follows the hand that holds the tool, so each hand's list listens under its own
  // category.
  if (NQ::EventManager* const events = GetTool()->GetCore()->GetEventManager())
    list->RegisterListeners(events, GetTool()->GetIsRight() ? MenuStateMachine::kRightToolMenuCategory
                                                            : MenuStateMachine::kLeftToolMenuCategory);
}

// Folders and files of the current narration folder in the library's
// order; with the filter, only scenes made with an opened project.
float NarratorToolMenuHandler::AddSceneRows(GUIElement& list, float top) {
  const std::string folder = m_narrationFolder.string();
  std::unique_ptr<GUIElement> header = NewRow(top);
  const std::string last = m_narrationFolder.filename().string();
  // At the library root the folder's own name gives way to "Scenes"; in a subfolder the header
  // shows that subfolder's name.
  SetMenuLabelText(header.get(), "ButtonLabel", last == NarrationLibrary::kFolder ? "Scenes" : last);
  KeepNarratorRowIcon(*header, m_narrationRootExpanded ? NarratorRowIcon::kOpen : NarratorRowIcon::kClosed);
  SetNarratorRowAction(*header, "narration_rootfolder", folder);
  AnchorNarratorRowChild(*header, "Button", kAnchorLeft, kUnitPoints, 0.0f);
  IndentNarratorRowLabel(*header);
  DropNarratorRename(*header);
  list.AddChild(std::move(header));
  top += kRowPitch;
  NarrationLibrary* const library = Library();
  // A collapsed section consists of its header alone, which must still be there so that it can be
  // opened again.
  if (!m_narrationRootExpanded || library == nullptr) return top;

  struct SceneRow {
    path folder;
    std::string file;
  };
  // The map sorts rows by library index, which mixes folders and files in the library's order.
  // Rows that share an index keep the order in which they were added, folders first.
  std::map<int, std::vector<SceneRow>> rows;
  for (const path& child : library->GetFolders())
    if (SameText(child.parent_path().string(), folder)) rows[library->GetIndexByPath(child)].push_back({child, {}});
  std::vector<std::string> listed;
  for (const std::string& name : Player()->GetRecordingNames()) {
    // A name shared by a narration and a learning module is listed twice:
    // once for each file.
    for (const char* extension : {".vqn", ".vqa"}) {
      const std::string file = name + extension;
      const path where = library->GetPathFromFilename(file);
      // An empty path means that the library has no file with this name and extension; a file from
      // another folder is passed over as well.
      if (where.empty() || !SameText(where.parent_path().string(), folder)) continue;
      if (std::find(listed.begin(), listed.end(), file) != listed.end()) continue;
      listed.push_back(file);
      rows[library->GetIndexByPath(where)].push_back({{}, file});
      // Each occurrence of a name adds one file at most. With "intro" reported twice, the first
      // pass lists intro.vqn and stops here; the second finds it in listed, moves on and adds
      // intro.vqa.
      break;
    }
  }

  const Core* const core = GetTool()->GetCore();
  const std::string current = OpenedProjectName(core->GetCurrentProject());
  const std::string attached = OpenedProjectName(core->GetAttachedProject());
  for (const auto& [index, entries] : rows) {
    for (const SceneRow& entry : entries) {
      std::unique_ptr<GUIElement> row = NewRow(top);
      if (!entry.folder.empty()) {
        SetMenuLabelText(row.get(), "ButtonLabel", entry.folder.filename().string());
        KeepNarratorRowIcon(*row, NarratorRowIcon::kClosed);
        SetNarratorRowAction(*row, "narration_subfolder", entry.folder.string());
        AnchorNarratorRowChild(*row, "Button", kAnchorLeft, kUnitPercent, 3.0f);
        IndentNarratorRowLabel(*row);
        DropNarratorRename(*row);
      } else {
        // Cuts at the last dot, so "cell.tour.vqn" becomes "cell.tour". The player knows
        // recordings by this stem, while the library is asked by the full file name.
        const std::string stem = entry.file.substr(0, entry.file.rfind('.'));
        const bool module = entry.file.find(".vqa") != std::string::npos;
        if (s_filterOpenedProjects) {
          const std::vector<std::string> required = Player()->GetRecordingRequiredProjects(stem);
          // One match is enough: a scene that needs several projects stays listed if either the
          // current or the attached one is among them.
          const bool made = std::any_of(required.begin(), required.end(), [&](const std::string& project) {
            return project == current || project == attached;
          });
          // Leaves before the row is added and before top moves on, so a filtered scene leaves no
          // gap. Folder rows never get here and stay visible whatever the filter says.
          if (!made) continue;
          // With nothing highlighted, the first scene that passes the filter is selected. This
          // happens before the colour test below, so the row is drawn as selected in this same
          // rebuild.
          if (Highlighted().empty()) {
            Player()->SetNameHighlightedInToolMenus(stem);
            s_presentationSelected = false;
          }
        }
        SetMenuLabelText(row.get(), "ButtonLabel", entry.file);
        KeepNarratorRowIcon(*row, NarratorRowIcon::kNone);
        SetNarratorRowAction(*row, module ? "selected_learningModule" : "selected_recording", stem);
        if (core->GetTorchMode()) {
          if (auto* const rename = dynamic_cast<GUIWidget*>(row->FindChild("RenameButton"))) {
            rename->SetAction("rename_narration");
            // Renaming gets the full file name, unlike the button above, because the stem alone
            // cannot tell a .vqn from a .vqa.
            rename->SetArgument(entry.file);
          }
        } else {
          DropNarratorRename(*row);
        }
        // The highlighted name is shared by scenes and presentations; s_presentationSelected tells
        // which kind it means, so a presentation of the same name does not colour a scene's row.
        if (!s_presentationSelected && stem == Highlighted()) SetMenuElementColor(row.get(), "Button", "Background");
      }
      list.AddChild(std::move(row));
      top += kRowPitch;
    }
  }
  return top;
}

// Folders first, then presentations, each group sorted without regard to
// letter case. Folder rows carry the folder's path below the library root.
float NarratorToolMenuHandler::AddPresentationRows(GUIElement& list, float top) {
  std::unique_ptr<GUIElement> header = NewRow(top);
  SetMenuLabelText(header.get(), "ButtonLabel",
                   m_presentationFolder.empty() ? "Narrations" : m_presentationFolder.filename().string());
  KeepNarratorRowIcon(*header, m_presentationRootExpanded ? NarratorRowIcon::kOpen : NarratorRowIcon::kClosed);
  SetNarratorRowAction(*header, "presentation_rootfolder", "");
  AnchorNarratorRowChild(*header, "Button", kAnchorLeft, kUnitPoints, 0.0f);
  IndentNarratorRowLabel(*header);
  DropNarratorRename(*header);
  list.AddChild(std::move(header));
  top += kRowPitch;
  const PresentationLibrary* const library = GetTool()->GetCore()->GetPresentationLibrary();
  if (!m_presentationRootExpanded || library == nullptr) return top;

  const std::string folder = m_presentationFolder.string();
  std::vector<std::string> folders;
  for (const path& child : library->GetFolders())
    if (SameText(child.parent_path().string(), folder)) folders.push_back(child.string());
  std::vector<std::string> files;
  for (const PresentationLibrary::PresentationEntry& entry : library->GetEntries())
    if (SameText(entry.parentPath.string(), folder)) files.push_back(entry.fileName);
  std::sort(folders.begin(), folders.end(), LessText);
  std::sort(files.begin(), files.end(), LessText);
  // Without a highlighted name the last presentation in sorted order is selected: of "b.vqp" and
  // "A.vqp" that is "b". It has to follow the sort and precede the rows, which compare their stems
  // with it. Since scenes are added first, a scene picked by the filter there takes precedence.
  if (Highlighted().empty() && !files.empty()) {
    Player()->SetNameHighlightedInToolMenus(path(files.back()).stem().string());
    s_presentationSelected = true;
  }
  for (const std::string& child : folders) {
    std::unique_ptr<GUIElement> row = NewRow(top);
    SetMenuLabelText(row.get(), "ButtonLabel", path(child).filename().stem().string());
    KeepNarratorRowIcon(*row, NarratorRowIcon::kClosed);
    SetNarratorRowAction(*row, "presentation_subfolder", child);
    IndentNarratorRowLabel(*row);
    DropNarratorRename(*row);
    list.AddChild(std::move(row));
    top += kRowPitch;
  }
  for (const std::string& file : files) {
    const std::string stem = path(file).stem().string();
    std::unique_ptr<GUIElement> row = NewRow(top);
    SetMenuLabelText(row.get(), "ButtonLabel", stem);
    KeepNarratorRowIcon(*row, NarratorRowIcon::kNone);
    // Carries the stem without its extension; OnListEvent puts ".vqp" back when it checks the
    // projects.
    SetNarratorRowAction(*row, "selected_presentation", stem);
    DropNarratorRename(*row);
    if (s_presentationSelected && stem == Highlighted()) SetMenuElementColor(row.get(), "Button", "Background");
    list.AddChild(std::move(row));
    top += kRowPitch;
  }
  return top;
}

void NarratorToolMenuHandler::ScrollToTop() const {
  if (auto* const scroll = dynamic_cast<ScrollWindow*>(GetMenu() != nullptr ? GetMenu()->FindChild(kRecordingsList)
                                                                            : nullptr))
    scroll->SetScrollOffset(0.0f);
}

// Goes up one level and hides the back button on reaching the root. From kFolder/a/b the first
// press leads to kFolder/a with the button still shown, the second to kFolder without it. The
// presentation root is the empty path, which is what parent_path() gives for a single folder name.
// At both roots nothing happens, and the list is not marked for rebuilding.
void NarratorToolMenuHandler::LeaveFolder() {
  if (m_narrationFolder != path(NarrationLibrary::kFolder)) {
    m_narrationFolder = m_narrationFolder.parent_path();
    MarkDirty();
    if (m_narrationFolder == path(NarrationLibrary::kFolder)) ShowBackButton(false);
    ScrollToTop();
  } else if (!m_presentationFolder.empty()) {
    m_presentationFolder = m_presentationFolder.parent_path();
    MarkDirty();
    if (m_presentationFolder.empty()) ShowBackButton(false);
    ScrollToTop();
  }
}

// Returns whether the action belonged to the list. Branches that do not return on their own fall
// through to the MarkDirty at the end, so the rows are rebuilt to show the new state.
bool NarratorToolMenuHandler::OnListEvent(const NQ::BasicEvents::GUIAction& event) {
  NarrationPlayer* const player = Player();
  const std::string& action = event.action;
  if (action == "narration_rootfolder") {
    m_narrationRootExpanded = !m_narrationRootExpanded;
  } else if (action == "presentation_rootfolder") {
    m_presentationRootExpanded = !m_presentationRootExpanded;
  } else if (action == "narration_subfolder" || action == "presentation_subfolder") {
    (action == "narration_subfolder" ? m_narrationFolder : m_presentationFolder) = path(event.argument);
    ShowBackButton(true);
    ScrollToTop();
  } else if (action == "previous_dir") {
    // Returns at once because LeaveFolder marks the list itself, and only if the folder changed.
    LeaveFolder();
    return true;
  } else if (action == "selected_recording" || action == "selected_learningModule") {
    player->SetNameHighlightedInToolMenus(event.argument);
    s_learningModuleSelected = action == "selected_learningModule";
    s_presentationSelected = false;
  } else if (action == "selected_presentation") {
    player->SetNameHighlightedInToolMenus(event.argument);
    s_presentationSelected = true;
    s_learningModuleSelected = false;
    MarkDirty();
    // Warns on the HUD when projects the presentation shows are missing.
    if (const PresentationManager* const presentations = Presentations())
      presentations->CheckProjects(event.argument + ".vqp");
    return true;
  } else if (action == "filter_opened_projects") {
    const auto* const box = dynamic_cast<const CheckBox*>(
        GetMenu() != nullptr ? GetMenu()->FindChild("filter_opened_projects_checkbox") : nullptr);
    // A missing checkbox counts as unticked. Dropping the highlighted name lets the next rebuild
    // choose again, as the old choice may no longer be listed: with the filter on, the first scene
    // that passes, or failing that the last presentation.
    s_filterOpenedProjects = box != nullptr && box->IsChecked();
    s_presentationSelected = false;
    player->SetNameHighlightedInToolMenus("");
  } else if (action != "recording_deleted") {
    return false;
  }
  MarkDirty();
  return true;
}
