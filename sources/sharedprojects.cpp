/*
 * Matches the project names in the shared world state against the open projects.
 * ReadSharedProjectNames fetches the names and maps them to local ones, and the comparisons treat
 * the main and the attached project separately. The functions only decide or mark; none of them
 * opens or closes a project.
 */
#include "sharedprojects.h"

#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/roomchangemark.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace {

// The first project of that name decides. When the library gives no name for its hash, the shared
// name stays as it is.
void RenameByPresentationHash(const Core& core, std::string& name) {
  const PresentationManager* presentations = core.GetPresentationManager();
  if (presentations == nullptr || presentations->GetState() != PresentationManager::Playing) return;
  for (const PresentationFile::NarrationProject& project : presentations->GetCurrentPresentation().projects) {
    if (project.name != name) continue;
    const std::string local = core.GetVolumeLibrary()->GetProjectByHash(project.hash).name;
    if (!local.empty()) name = local;
    return;
  }
}

}  // namespace

SharedProjectNames ReadSharedProjectNames(const Core& core) {
  SharedProjectNames names;
  const StateSync::WorldState* world = core.GetWorldState();
  if (world == nullptr) return names;
  world->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, names.main);
  world->GetStateBuffer().ReadSection(StateBuffer::AttachedProject, names.attached);
  RenameByPresentationHash(core, names.main);
  RenameByPresentationHash(core, names.attached);
  return names;
}

bool IsFollowingSharedProjects(const Core& core, bool capturePending) {
  const NarrationPlayer* player = core.GetNarrationPlayer();
  const int narration = player != nullptr ? player->GetState() : NarrationPlayer::Idle;
  const bool playing = narration == NarrationPlayer::Playing;
  const MultiplayerClient* client = core.GetMultiplayerClient();
  const bool connected = client != nullptr && client->GetState() == MultiplayerClient::Connected;
  if (!connected && !playing && narration != NarrationPlayer::Paused) return false;
  const StateSync::WorldState* world = core.GetWorldState();
  // With a capture pending, a paused narration gives false, while a playing one can still give
  // true.
  return world != nullptr && world->GetIsRemoteState() && (!capturePending || playing);
}

bool IsSharedProjectChanged(const std::string& shared, const BaseProject* open) {
  // With nothing open, only "\n" counts as unchanged; with a project open, "\n" differs from its
  // name and so counts as a change.
  return open != nullptr ? open->GetProjectName() != shared : shared != "\n";
}

bool AreSharedProjectsChanged(const Core& core, const SharedProjectNames& names) {
  // An empty name is skipped first, because compared with an open project it would count as a
  // change.
  return (!names.main.empty() && IsSharedProjectChanged(names.main, core.GetProject())) ||
         (!names.attached.empty() && IsSharedProjectChanged(names.attached, core.GetAttachedProject()));
}

void KeepRoomItemsOfUnsharedProjects(Core& core, const SharedProjectNames& shown) {
  if (!RoomChangeMark::InRoom(core.GetMultiplayerClient())) return;
  // Has to run while the old projects are still open, since the mark takes effect when they close.
  const auto keepUnlessShown = [](VoxelProject* project, const std::string& name) {
    if (project != nullptr && project->GetProjectName() != name) project->KeepRoomItemsOnClose();
  };
  keepUnlessShown(BaseProject::ToVoxelProject(core.GetProject()), shown.main);
  keepUnlessShown(core.GetAttachedProject(), shown.attached);
}
