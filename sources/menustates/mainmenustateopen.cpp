// The main menu's opening of what the user picked: one project, or two
// chosen into numbered slots (the first opens as the main project, the
// second attached), the question before an open project is replaced, and
// the repair of an entry whose project file has moved.
#include <exception>
#include <functional>

#include <boost/filesystem/operations.hpp>

#include "capture/capturemanager.h"
#include "cards/cardmanager.h"
#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/elementtexture.h"
#include "menustates/mainmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nativefiledialog.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/projectfiles.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kReplaceProjectMessage =
    "Annotations are saved automatically. Before switching projects,<n>you can also save changes to visualization "
    "settings.";
constexpr const char* kReplaceProjectTitle = "Save visualization settings?";
constexpr float kOneProjectSavedSeconds = 1.0f;
constexpr float kTwoProjectsSavedSeconds = 2.0f;

// A prompt's answer runs after the prompt closed: it reaches the main menu
// through the machine, and does nothing when another menu is in front.
void OnFrontMainMenu(MenuStateMachine* machine, const std::function<void(MainMenuState&)>& answer) {
  // The cast also gives null when the machine has no front state, so a late answer is dropped
  // instead of reaching a menu that has gone.
  if (auto* menu = dynamic_cast<MainMenuState*>(machine->GetFrontState())) answer(*menu);
}

GUIElement* ListEntryPart(GUIElement* entry, const char* part) {
  return entry != nullptr ? entry->FindChild(part) : nullptr;
}

// The picture an element shows: its material's first texture.
NQ::TexturePtr ShownTexture(GUIElement* element) {
  // Each link may be missing: the element, its material, or a first texture. All give null. The
  // texture is returned by value, so a caller can hold it while the element gets another.
  if (element == nullptr || element->GetRenderProxy().GetMaterial() == nullptr) return nullptr;
  std::vector<NQ::TexturePtr>& textures = element->GetRenderProxy().GetMaterial()->GetTextures();
  return textures.empty() ? nullptr : textures.front();
}

// Runs the opening steps of one project file; false (logged) when the file
// does not open. The project keeps its library name, which the file's own
// would replace.
bool OpenInto(VoxelProject& project, const std::string& name, const std::string& path, bool attached) {
  // The name is set before the open as well as after it, so the project already carries its
  // library name while the file is read. On failure the project is left as the open left it, and
  // the caller must discard it: OpenProjects pops the viewer, OpenAttachedProject detaches.
  project.SetProjectName(name);
  try {
    project.OpenProjectFile(path.c_str(), attached, true);
  } catch (const std::exception& error) {
    LOG_ERROR("The project %s could not be opened from %s: %s", name.c_str(), path.c_str(), error.what());
    return false;
  }
  project.SetProjectName(name);
  project.ShareProjectSettings();
  return true;
}

}  // namespace

void MainMenuState::ToggleTwoProjectMode() {
  // The mode belongs to the volume library, so the switch does nothing while presentations are
  // listed. The two slots keep their names across a switch.
  if (ShowsPresentations()) return;
  m_twoProjectMode = !m_twoProjectMode;
  m_listDirty = true;
  SetTwoProjectControlsShown(m_twoProjectMode);
  if (auto* box = dynamic_cast<CheckBox*>(Find("TwoVolumeSelectionCheckbox"))) box->SetChecked(m_twoProjectMode);
  if (auto* label = dynamic_cast<Label*>(Find("TwoVolumeLabel"))) {
    // The label names what the next click switches to, not the current mode: it reads "Open one
    // project" while two-project mode is on.
    label->SetText(m_twoProjectMode ? "Open one project" : "Open two projects");
  }
}

GUIElement* MainMenuState::FindListEntry(const std::string& name) const {
  GUIElement* list = Find("ScrollList");
  // An empty slot's name gives null here, so the slot methods can pass m_firstProject or
  // m_secondProject without testing for "" first.
  return list != nullptr && !name.empty() ? list->FindChild(name) : nullptr;
}

// In two-project mode the slots take turns. Clicking A, B, C, D in that order gives A in the first
// slot, B in the second, then C replaces A and D replaces B. Outside that mode a click opens the
// entry at once, or after the question when a project is open.
void MainMenuState::SelectEntry(const NQ::BasicEvents::GUIAction& action) {
  const std::string& name = action.argument;
  if (m_twoProjectMode) {
    if (!FillFirstSlot(name)) FillSecondSlot(name);
    // Runs whichever slot took the entry, and also when neither did. It looks the name up in the
    // slots itself, so a refused entry stays plain.
    HighlightChosen(name);
    return;
  }
  const VolumeLibrary* library = GetCore() != nullptr ? GetCore()->GetVolumeLibrary() : nullptr;
  if (library == nullptr || !library->HasEntry(name)) return;
  if (GetCurrentProject() == nullptr) {
    OpenProjects(name, "");
    return;
  }
  // The answers capture the machine and a copy of the name, not this menu or the action, because
  // they run after this call has returned.
  AskBeforeReplacing([machine = GetStateMachine(), name] {
                       OnFrontMainMenu(machine, [&name](MainMenuState& menu) { menu.OpenProjects(name, ""); });
                     },
                     [machine = GetStateMachine(), name] {
                       OnFrontMainMenu(machine, [&name](MainMenuState& menu) { menu.SaveSettingsAndOpen(name); });
                     });
}

// The first slot takes the entry when it is empty or armed; false when
// the second slot is to be tried instead.
bool MainMenuState::FillFirstSlot(const std::string& name) {
  if (!m_firstProject.empty() && !m_choosingFirst) return false;
  // The clicked entry already sits in the second slot. With A and B chosen and the first slot
  // armed, clicking B swaps them to B and A. If A has no button in the list now shown, nothing is
  // swapped, and the second slot, not being armed, refuses the click too.
  if (name == m_secondProject) {
    if (!m_choosingFirst || FindListEntry(m_firstProject) == nullptr) return false;
    SwapSlots(m_firstProject);
  } else {
    // Clicking the first slot's own entry again also comes this way: it is unhighlighted, stored
    // again and highlighted by SelectEntry, and the turn passes to the second slot.
    if (FindListEntry(m_firstProject) != nullptr) Unhighlight(m_firstProject);
    m_firstProject = name;
  }
  // Exactly one slot is armed after a successful fill, which is what makes the clicks alternate.
  m_choosingFirst = false;
  m_choosingSecond = true;
  return true;
}

void MainMenuState::FillSecondSlot(const std::string& name) {
  if (!m_secondProject.empty() && !m_choosingSecond) return;
  // One project cannot fill both slots. Clicking A twice at the start stops here, since the empty
  // second slot has no list entry to swap with. With both slots filled and the second armed, the
  // click swaps them.
  if (name == m_firstProject) {
    if (!m_choosingSecond || FindListEntry(m_secondProject) == nullptr) return;
    SwapSlots(m_secondProject);
    m_choosingSecond = false;
    m_choosingFirst = true;
    return;
  }
  if (FindListEntry(m_secondProject) != nullptr) Unhighlight(m_secondProject);
  m_secondProject = name;
  m_choosingSecond = false;
  m_choosingFirst = true;
}

// Undoes the container colour and the number that HighlightChosen shows. The number's text and the
// slot's icon stay until the next choice overwrites them.
void MainMenuState::Unhighlight(const std::string& name) const {
  GUIElement* entry = FindListEntry(name);
  if (GUIElement* container = ListEntryPart(entry, "thumbnailContainer")) {
    container->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("TransparentGray"));
  }
  if (GUIElement* number = ListEntryPart(entry, "Number")) number->SetVisible(false);
}

// `other` is the entry in the slot the clicked one does not hold: it takes
// the clicked entry's number, and the slots and their icons change places.
void MainMenuState::SwapSlots(const std::string& other) {
  // Must be worked out before the names are swapped below. With A first and B second, other = A
  // gives clicked = B, and A's number takes B's "2". B's own number still reads "2" until
  // SelectEntry calls HighlightChosen, which writes "1".
  const std::string clicked = other == m_firstProject ? m_secondProject : m_firstProject;
  const auto* clickedNumber = dynamic_cast<const Label*>(ListEntryPart(FindListEntry(clicked), "Number"));
  if (auto* otherNumber = dynamic_cast<Label*>(ListEntryPart(FindListEntry(other), "Number"));
      otherNumber != nullptr && clickedNumber != nullptr) {
    otherNumber->SetText(clickedNumber->GetText());
  }
  std::swap(m_firstProject, m_secondProject);
  GUIElement* firstIcon = Find("FirstProjectIcon");
  GUIElement* secondIcon = Find("SecondProjectIcon");
  if (firstIcon == nullptr || secondIcon == nullptr) return;
  // Held in a local because the next line replaces the first icon's texture, which would otherwise
  // be lost before the second icon gets it.
  const NQ::TexturePtr first = ShownTexture(firstIcon);
  SetElementTexture(*firstIcon, ShownTexture(secondIcon));
  SetElementTexture(*secondIcon, first);
}

void MainMenuState::HighlightChosen(const std::string& name) const {
  GUIElement* entry = FindListEntry(name);
  if (entry == nullptr) return;
  // The slots must already hold their new names: the number and the icon to fill both follow from
  // which slot matches.
  const bool first = name == m_firstProject;
  if (!first && name != m_secondProject) return;
  if (GUIElement* container = entry->FindChild("thumbnailContainer")) {
    container->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Accent"));
  }
  if (auto* number = dynamic_cast<Label*>(entry->FindChild("Number"))) {
    number->SetVisible(true);
    number->SetText(first ? "1" : "2");
    if (IsGridView()) number->SetFontIndex(TextEngine::GetInstance().GetFontIndex("Heading2"));
  }
  if (GUIElement* icon = Find(first ? "FirstProjectIcon" : "SecondProjectIcon")) {
    SetElementTexture(*icon, ShownTexture(entry->FindChild("thumbnail")));
  }
}

// Cancel has an empty handler, so the open project and the menu stay as they are. The other two
// buttons run the caller's handlers.
void MainMenuState::AskBeforeReplacing(const std::function<void()>& exit, const std::function<void()>& saveAndExit) {
  GetStateMachine()->ShowPrompt(kReplaceProjectMessage, kReplaceProjectTitle, "Cancel", "Exit", "Save & Exit", [] {},
                                exit, saveAndExit, nullptr);
}

void MainMenuState::ConfirmSelection() {
  // Both slots must be filled; with one still empty the confirmation is ignored.
  if (m_firstProject.empty() || m_secondProject.empty()) return;
  if (GetCurrentProject() == nullptr) {
    OpenProjects(m_firstProject, m_secondProject);
    return;
  }
  MenuStateMachine* machine = GetStateMachine();
  AskBeforeReplacing(
      [machine] {
        // The slots are read from the front menu when the answer runs, not captured when the
        // question is asked.
        OnFrontMainMenu(machine, [](MainMenuState& menu) { menu.OpenProjects(menu.m_firstProject, menu.m_secondProject); });
      },
      [machine] {
        OnFrontMainMenu(machine, [machine](MainMenuState& menu) {
          // A failed save ends here: the open project stays open and no "Settings Saved" prompt
          // appears.
          if (!machine->SaveOpenedProjectsSettings()) return;
          machine->ShowPrompt("Settings Saved", kTwoProjectsSavedSeconds);
          menu.OpenProjects(menu.m_firstProject, menu.m_secondProject);
        });
      });
}

// A capture of the project being left (a thumbnail, a photo) stops with it.
void MainMenuState::SaveSettingsAndOpen(const std::string& name) {
  // The save comes first because opening replaces the project whose settings are saved. If it
  // fails, neither the capture nor the open project is touched.
  if (!GetStateMachine()->SaveOpenedProjectsSettings()) return;
  if (Core* core = GetCore()) {
    if (CaptureManager* capture = core->GetCaptureManager()) {
      capture->SetReciever(nullptr);
      capture->SetIsThumbnailCapture(false);
    }
  }
  GetStateMachine()->ShowPrompt("Settings saved", kOneProjectSavedSeconds);
  OpenProjects(name, "");
}

// Opens the main project, then the attached one if a name is given. The order matters: the viewer
// state is pushed first, the file is opened into the project the core then holds, and the
// dependent menus are reloaded with the channel count known after that.
void MainMenuState::OpenProjects(const std::string& name, const std::string& attached) {
  Core* core = GetCore();
  if (core == nullptr) return;
  if (CardManager* cards = core->GetCardManager()) cards->SetIsRestoringSharedCard(true);
  if (MultiplayerClient* client = core->GetMultiplayerClient()) {
    // The client is told before the connection test, so it knows the choice both in a room and
    // outside one.
    client->UpdateOpenedProject(name);
    if (!attached.empty()) client->UpdateAttachedProject(attached);
    // In a room the room's answer opens the projects.
    if (client->GetState() == MultiplayerClient::Connected) return;
  }
  MenuStateMachine* machine = GetStateMachine();
  machine->PushState(kProjectViewerState);
  VolumeLibrary* library = core->GetVolumeLibrary();
  VoxelProject* main = BaseProject::ToVoxelProject(core->GetProject());
  // Checks that the push really brought the viewer to the front and that there is a voxel project
  // to open into.
  if (!machine->IsProjectViewerState() || library == nullptr || main == nullptr) return;
  if (!OpenInto(*main, name, library->GetEntry(name).path, false)) {
    // The viewer closes the empty project as it leaves.
    machine->PopState();
    return;
  }
  machine->ReloadProjectDependentMenus(main->GetChannelCount());
  main->LoadFirstFrame();
  main->FadeBoundingBox();
  // The attached project comes after the main one is complete, and its failure leaves the main
  // project open.
  if (!attached.empty()) OpenAttachedProject(*library, attached, main->GetChannelCount());
  machine->PushState(kProjectBaseState);
  if (VirtualDisplay* display = machine->GetVirtualDisplay()) {
    display->SetViewVisible(VirtualDisplay::kMenuView, false);
    display->ResetPosition(true, false);
  }
}

// The project is registered with the core before its file opens, and a failed open sets the
// attached project back to null.
void MainMenuState::OpenAttachedProject(VolumeLibrary& library, const std::string& attached, int channels) {
  Core* core = GetCore();
  auto* project = new VoxelProject(core, true);
  project->Init();
  project->SetIsCurrent(false);
  project->SetIsBound(true);
  core->SetAttachedProject(project);
  project->ResetFrameHz();
  if (!OpenInto(*project, attached, library.GetEntry(attached).path, true)) {
    core->SetAttachedProject(nullptr);
    return;
  }
  // The channel count is the main project's, passed in by OpenProjects, not the attached project's
  // own.
  GetStateMachine()->ReloadProjectDependentMenus(channels);
  project->ResetPositionInRoom();
  project->LoadFirstFrame();
  project->FadeBoundingBox();
}

void MainMenuState::RelocateProjectFile(const NQ::BasicEvents::GUIAction& action) {
  const std::string& name = action.argument;
  VolumeLibrary* library = GetCore() != nullptr ? GetCore()->GetVolumeLibrary() : nullptr;
  if (library == nullptr || !library->HasEntry(name)) return;
  // A copy is edited, so the library's entry is unchanged until PutEntry stores it.
  VolumeLibrary::LibraryEntry entry = library->GetEntry(name);
  boost::system::error_code error;
  const boost::filesystem::path workingFolder = boost::filesystem::current_path(error);
  NativeFileDialog picked;
  ShowNativeFileDialog(picked, kProjectFileFilter, false);
  // The dialog may have moved the working folder.
  if (!workingFolder.empty()) boost::filesystem::current_path(workingFolder, error);
  if (!picked.IsOk() || picked.GetPath().empty()) return;
  if (!ProjectIO::IsAProjectFile(picked.GetPath())) {
    LOG_WARNING("%s is not a project file; %s keeps its path %s", picked.GetPath().c_str(), name.c_str(),
                entry.path.c_str());
    return;
  }
  // The path alone changes; the entry's other fields go back as they were read.
  entry.path = picked.GetPath();
  library->PutEntry(entry, "", true);
  m_listDirty = true;
}
