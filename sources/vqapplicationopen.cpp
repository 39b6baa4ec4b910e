// Opening projects by path: the library entries, then a card for the card
// manager, whose restore opens the projects on the render thread; and when
// the opened projects' view has settled, and how much of it is damaged.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "cards/cardmanager.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "menustates/demomodemenustate.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/projectfiles.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "vqapplication.h"

namespace {

using Entry = VolumeLibrary::LibraryEntry;

// The library names of the placeholder projects that stand for a room's
// projects missing here: their entries follow whatever file is opened.
constexpr const char* kMainPlaceholder = "empty";
constexpr const char* kAttachedPlaceholder = "empty2";
// The attached-project name of a card without one.
const std::string kNoProject = "\n";

bool SameFile(const std::string& first, const std::string& second) {
  if (first == second) return true;
  boost::system::error_code error;
  return boost::filesystem::equivalent(first, second, error) && !error;
}

// The library outlives the working folder of the run that adds an entry:
// its paths are absolute.
std::string LibraryPath(const std::string& path) {
  return boost::filesystem::absolute(path).lexically_normal().string();
}

// `stem`, or the first of "stem (2)", "stem (3)", ... not in the library.
std::string FreeName(const VolumeLibrary& library, const std::string& stem) {
  std::string name = stem;
  for (int n = 2; library.HasEntry(name); ++n) name = stem + " (" + std::to_string(n) + ")";
  return name;
}

// The library entry of the project file at `path`: the entry named after
// its stem when that is this file, else the entry already holding this
// file, else a new one. A stem already naming another project gets a name
// of its own, so that the file asked for is the one that opens.
Entry EntryFor(VolumeLibrary& library, const std::string& path, const char* placeholder) {
  const std::string stem = boost::filesystem::path(path).stem().string();
  std::string name = stem;
  if (stem != placeholder && library.HasEntry(stem)) {
    const Entry known = library.GetEntry(stem);
    if (SameFile(known.path, path)) return known;
    for (const Entry& entry : library.GetLibraryEntries()) {
      if (SameFile(entry.path, path)) return entry;
    }
    name = FreeName(library, stem);
    Log(1, "A project named %s is already in the library; %s joins it as %s", stem.c_str(), path.c_str(),
        name.c_str());
  }
  Entry entry;
  entry.path = path;
  entry.name = name;
  entry.isSigned = 2;
  entry.local = true;
  entry.mandatory = false;
  library.PutEntry(entry, "", true);
  return entry;
}

}  // namespace

bool vqApplication::OpenProjectByPath(const std::string& givenPath, const std::string& givenAttachedPath,
                                      bool force) {
  const bool hasAttached = !givenAttachedPath.empty();
  const std::string path = LibraryPath(givenPath);
  const std::string attachedPath = hasAttached ? LibraryPath(givenAttachedPath) : std::string();
  if (!ProjectIO::IsAProjectFile(path)) return false;
  if (hasAttached && !ProjectIO::IsAProjectFile(attachedPath)) return false;
  VolumeLibrary* library = m_core != nullptr ? m_core->GetVolumeLibrary() : nullptr;
  CardManager* cards = m_core != nullptr ? m_core->GetCardManager() : nullptr;
  if (library == nullptr || cards == nullptr) {
    Log(1, "Projects open once the application is initialised: %s", path.c_str());
    return false;
  }
  const Entry main = EntryFor(*library, path, kMainPlaceholder);
  const std::string attachedName = hasAttached ? EntryFor(*library, attachedPath, kAttachedPlaceholder).name
                                               : kNoProject;
  auto [restoringShared, card] = cards->GetIsRestoringSharedCard();
  card.m_projectName = main.name;
  card.m_projectName_2 = attachedName;
  card.m_has_2 = hasAttached;
  cards->RestoreState(card, restoringShared, force);
  return true;
}

bool vqApplication::IsViewSettled() const {
  if (m_core == nullptr) return false;
  const VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject());
  const VoxelProject* attached = m_core->GetAttachedProject();
  const RoomManager* room = m_core->GetRoom();
  return main != nullptr && main->HasStreamedView() && (attached == nullptr || attached->HasStreamedView()) &&
         (room == nullptr || !room->IsBrightnessFading());
}

int vqApplication::CountDamagedBlocksInView() const {
  if (m_core == nullptr) return 0;
  int64_t damaged = 0;
  for (VoxelProject* project : {BaseProject::ToVoxelProject(m_core->GetProject()), m_core->GetAttachedProject()}) {
    if (project != nullptr) damaged += project->GetOctree()->CountDamagedBlocks();
  }
  return static_cast<int>(std::min<int64_t>(damaged, INT32_MAX));
}

std::string vqApplication::GetUndrawnVolumeReason() const {
  if (m_core == nullptr) return std::string();
  for (VoxelProject* project : {BaseProject::ToVoxelProject(m_core->GetProject()), m_core->GetAttachedProject()}) {
    const std::shared_ptr<DenseVoxelRenderer> renderer = project != nullptr ? project->GetDVR().lock() : nullptr;
    const std::string failure = renderer != nullptr ? renderer->GetTargetFailure() : std::string();
    if (!failure.empty()) return failure;
  }
  return std::string();
}

bool vqApplication::IsShowingOrOpeningProjects() const {
  if (m_core == nullptr) return false;
  const CardManager* cards = m_core->GetCardManager();
  return m_core->GetProject() != nullptr || (cards != nullptr && cards->IsRestorePending());
}

void vqApplication::OpenProjectList() {
  if (m_core == nullptr) return;
  if (m_core->GetProject() != nullptr) m_core->CloseProjects();
  DemoModeMenuState::ResetStack(m_core->GetMenuStateMachine(), IState::kMainMenuState);
}
