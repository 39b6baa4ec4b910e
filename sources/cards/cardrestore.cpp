// Restoring a card: its projects open from the volume library on the render
// thread and take the card's time point, render settings, placement and
// viewer pose. In a multiplayer room the card's project names go to the
// room first; while connected, the room's answer brings the projects back
// through vqApplication::OpenProjectByPath, which restores the shared card
// with applyInRoom set.
//
// The menus take part through the project viewer state, which makes the new
// main project current (a Core without menus makes it here); once the
// projects are open the project-dependent menus follow their channels, the
// volume action menu comes up and an open menu's display makes way. A playing
// narration opens its own projects, so a restore during one neither shares
// the card nor waits for the room; a narration that restores a scene hands
// the scene's shared state back to the projects once they are open. A card
// with a pose ends the key frames' intro sequence.
//
// A card that names no project, or whose pose holds numbers no view can be
// made of, is refused before anything is shared (cardcheck.h). Every restore
// that goes wrong later, or opens without the card's attached project, logs
// which card and why.
#include <json/json.h>

#include <boost/filesystem/operations.hpp>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <memory>

#include "cards/cardcheck.h"
#include "cards/cardmanager.h"
#include "core.h"
#include "misc/csharpcallback.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projectfileio/projectfiles.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The attached-project name that tells the room there is none.
const std::string kNoProject = "\n";

// The render the settings name as active, made current with its own
// values; settings that do not parse are left to Deserialize to report.
void MakeSavedRenderCurrent(RenderSchemes& schemes, const std::string& settings) {
  Json::Value document;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  if (!reader->parse(settings.data(), settings.data() + settings.size(), &document, nullptr)) return;
  if (!document.isObject() || !document["ActiveRenderer"].isString()) return;
  const std::string active = document["ActiveRenderer"].asString();
  for (int index = 0; index < schemes.GetRenderCount(); ++index) {
    if (schemes.GetRender(index)->GetName() == active) schemes.ActivateRender(index, true);
  }
}

// Deserialize ends by switching to the saved render the way the user does,
// carrying the sliders of the render current before over to it: a project
// opens in its own render, whose values would then replace those the card
// saved for its render. With the card's render current first, it carries
// its own values over to itself.
void ApplySettings(VoxelProject& project, const std::string& settings) {
  RenderSchemes* schemes = project.GetRenderSchemes();
  if (settings.empty() || schemes == nullptr) return;
  MakeSavedRenderCurrent(*schemes, settings);
  schemes->Deserialize(Json::Value(settings));
  project.MatchRendersToChannels();
  project.ShareProjectSettings();
}

// A project converted again since the card was taken may have fewer time
// points; one not there would leave the project showing none at all.
// A card that never chose one (-1) opens at the first without a word.
void LoadCardFrame(VoxelProject& project, const CardRecord& card) {
  const int count = project.GetFrameCount();
  if (card.m_currentFrame >= 0 && card.m_currentFrame < count) {
    project.LoadFrame(card.m_currentFrame, true);
    return;
  }
  if (card.m_currentFrame != -1) {
    LOG_WARNING("The card %s shows time point %d, which the project (time points 0 to %d) does not have; it opens "
                "at time point 0", CardCheck::Describe(card).c_str(), card.m_currentFrame, count - 1);
  }
  project.LoadFirstFrame();
}

}  // namespace

CardManager::RoomNames CardManager::ReadRoomNames() const {
  RoomNames names;
  const StateSync::WorldState* world = m_core != nullptr ? m_core->GetWorldState() : nullptr;
  if (world == nullptr) return names;
  world->GetStateBuffer().ReadSection(StateBuffer::OpenedProject, names.opened);
  world->GetStateBuffer().ReadSection(StateBuffer::AttachedProject, names.attached);
  return names;
}

bool CardManager::IsInRoom() const {
  const MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  return client != nullptr && client->GetState() == MultiplayerClient::Connected;
}

void CardManager::TellRoom(const std::string& opened, const std::string& attached) const {
  MultiplayerClient* client = m_core != nullptr ? m_core->GetMultiplayerClient() : nullptr;
  if (client == nullptr) return;
  client->UpdateOpenedProject(opened);
  client->UpdateAttachedProject(attached.empty() ? kNoProject : attached);
}

void CardManager::QueueJob(void (CardManager::*job)(const CardRecord&, bool, bool, const std::string&),
                           const CardRecord& card, bool applyInRoom, bool roomPlaceholders,
                           const std::string& attachedName) {
  ++m_pendingRestores;
  TaskManager::GetInstance().RunOnMainThread(
      [alive = std::weak_ptr<CardManager*>(m_alive), job, card, applyInRoom, roomPlaceholders, attachedName] {
        if (const std::shared_ptr<CardManager*> manager = alive.lock()) {
          --(*manager)->m_pendingRestores;
          ((*manager)->*job)(card, applyInRoom, roomPlaceholders, attachedName);
        }
      });
}

bool CardManager::AcceptForRestore(CardRecord& card) const {
  const std::string refusal = m_core == nullptr ? "there is no application core" : CardCheck::Refusal(card);
  if (!refusal.empty()) {
    LogNotRestored(card, refusal);
    return false;
  }
  CardCheck::NormaliseRotations(card);
  return true;
}

bool CardManager::RestoreState(CardRecord card, bool applyInRoom, bool roomPlaceholders) {
  if (!AcceptForRestore(card)) return false;
  const NarrationPlayer* narration = m_core->GetNarrationPlayer();
  const bool narrationPlaying = narration != nullptr && narration->GetState() == NarrationPlayer::Playing;
  const RoomNames room = ReadRoomNames();
  const bool sameAsRoom = card.m_projectName == room.opened && card.m_projectName_2 == room.attached;
  if (!roomPlaceholders && !narrationPlaying && !sameAsRoom) {
    SetSharedCard(true, card);
    TellRoom(card.m_projectName, card.m_projectName_2);
    if (IsInRoom() && !applyInRoom) return true;
  }
  QueueJob(&CardManager::RestoreCardJob, card, applyInRoom, roomPlaceholders, "");
  return true;
}

bool CardManager::RestoreState(CardRecord card, const std::string& attachedName) {
  if (!AcceptForRestore(card)) return false;
  QueueJob(&CardManager::RestoreCardWithAttachedJob, card, false, false, attachedName);
  return true;
}

void CardManager::LogNotRestored(const CardRecord& card, const std::string& why) {
  LOG_WARNING("The card %s was not restored: %s", CardCheck::Describe(card).c_str(), why.c_str());
}

void CardManager::LogWithoutAttached(const CardRecord& card, const std::string& attachedName,
                                     const std::string& why) {
  LOG_WARNING("The card %s opens without its attached project \"%s\": %s", CardCheck::Describe(card).c_str(),
              attachedName.c_str(), why.c_str());
}

// Opening the project replaces the one shown: a card whose local project
// file has gone (moved or deleted) leaves the view as it is. A remote
// project's file comes once the host has heard of the opening.
VolumeLibrary* CardManager::FindMainEntry(const CardRecord& card) const {
  VolumeLibrary* library = m_core->GetVolumeLibrary();
  if (library == nullptr || !library->HasEntry(card.m_projectName)) {
    LogNotRestored(card, "the project library has no project of that name");
    return nullptr;
  }
  const VolumeLibrary::LibraryEntry entry = library->GetEntry(card.m_projectName);
  boost::system::error_code error;
  if (entry.local && !boost::filesystem::exists(entry.path, error)) {
    LogNotRestored(card, "its project file " + entry.path + " is not there");
    return nullptr;
  }
  return library;
}

bool CardManager::HasAttachedProjectFile(const VolumeLibrary& library, const CardRecord& card) {
  if (!library.HasEntry(card.m_projectName_2)) {
    LogWithoutAttached(card, card.m_projectName_2, "the project library has no such project");
    return false;
  }
  const std::string path = library.GetEntry(card.m_projectName_2).path;
  if (!ProjectIO::IsAProjectFile(path)) {
    LogWithoutAttached(card, card.m_projectName_2, "its file " + path + " is not there or not a project file");
    return false;
  }
  return true;
}

// The menus of the projects it replaces go with them; the new project's
// own menus are built over the project viewer.
VoxelProject* CardManager::OpenMainProject(const std::string& path, bool resetAndShare) {
  DemoModeMenuState::ResetStack(m_core->GetMenuStateMachine(), IState::kProjectViewerState);
  VoxelProject* project = BaseProject::ToVoxelProject(m_core->GetProject());
  if (project == nullptr) {
    project = new VoxelProject(m_core, false);
    project->Init();
    m_core->SetProject(project);
  }
  try {
    project->OpenProjectFile(path.c_str(), false, resetAndShare);
  } catch (const std::exception& error) {
    // A project without its file must not be drawn or restored further.
    LOG_ERROR("The project %s could not be opened: %s", path.c_str(), error.what());
    m_core->SetProject(nullptr);
    return nullptr;
  }
  return project;
}

VoxelProject* CardManager::OpenAttachedProject(const std::string& path) {
  auto* project = new VoxelProject(m_core, true);
  project->Init();
  project->SetIsCurrent(false);
  project->SetIsBound(true);
  m_core->SetAttachedProject(project);
  project->ResetFrameHz();
  try {
    project->OpenProjectFile(path.c_str(), true, true);
  } catch (const std::exception& error) {
    LOG_ERROR("The attached project %s could not be opened: %s", path.c_str(), error.what());
    m_core->SetAttachedProject(nullptr);
    return nullptr;
  }
  return project;
}

void CardManager::RestoreCardJob(const CardRecord& card, bool applyInRoom, bool roomPlaceholders,
                                 const std::string&) {
  const RoomNames room = ReadRoomNames();
  VolumeLibrary* library = FindMainEntry(card);
  if (library == nullptr) {
    ClearSharedCard();
    return;
  }
  const VolumeLibrary::LibraryEntry entry = library->GetEntry(card.m_projectName);
  VoxelProject* main = OpenMainProject(entry.path, applyInRoom);
  if (main == nullptr) {
    LogNotRestored(card, "its project could not be opened");
    ClearSharedCard();
    return;
  }
  const bool adoptRoomName = roomPlaceholders && room.opened != entry.name;
  if (adoptRoomName) {
    main->SetProjectName(room.opened);
    library->DeleteEntry(entry.name);
  }
  if (m_refreshProjectInfoCallback != nullptr) {
    m_refreshProjectInfoCallback->PerformVoidCallbackStringArg(library->GetEntry(card.m_projectName).dataType);
  }
  const bool keepRoomPlacement = IsInRoom() && !applyInRoom;
  if (card.m_has_2 && HasAttachedProjectFile(*library, card)) {
    const std::string attachedName = card.m_projectName_2;
    if (VoxelProject* attached = OpenAttachedProject(library->GetEntry(attachedName).path)) {
      if (roomPlaceholders && room.attached != attachedName) {
        library->DeleteEntry(attachedName);
        attached->SetProjectName(room.attached);
      } else {
        attached->SetProjectName(attachedName);
      }
      ApplySettings(*attached, card.m_shaderSettings_2);
      if (card.m_hasPose) {
        attached->SetProjectDefaultScale(card.m_scale_2);
        attached->SetProjectDefaultRotation(card.m_rotation_2);
        attached->SetProjectDefaultPosition(card.m_position_2);
      }
      if (!keepRoomPlacement) attached->ResetPositionInRoom();
      attached->LoadFirstFrame();
      attached->FadeBoundingBox();
    }
  }
  ReloadProjectMenus(*main);
  ApplyMainView(*main, card, adoptRoomName ? room.opened : card.m_projectName, !keepRoomPlacement);
  FinishRestore();
}

void CardManager::RestoreCardWithAttachedJob(const CardRecord& card, bool, bool, const std::string& attachedName) {
  TellRoom(card.m_projectName, attachedName);
  VolumeLibrary* library = FindMainEntry(card);
  if (library == nullptr) return;
  VoxelProject* main = OpenMainProject(library->GetEntry(card.m_projectName).path, true);
  if (main == nullptr) {
    LogNotRestored(card, "its project could not be opened");
    return;
  }
  if (!attachedName.empty() && !library->HasEntry(attachedName)) {
    LogWithoutAttached(card, attachedName, "the project library has no such project");
  } else if (!attachedName.empty()) {
    if (VoxelProject* attached = OpenAttachedProject(library->GetEntry(attachedName).path)) {
      attached->ResetPositionInRoom();
      attached->LoadFirstFrame();
      attached->FadeBoundingBox();
    }
  }
  ReloadProjectMenus(*main);
  ApplyMainView(*main, card, card.m_projectName, true);
  FinishRestore();
}

void CardManager::ApplyMainView(VoxelProject& project, const CardRecord& card, const std::string& name,
                                bool resetInRoom) {
  project.SetProjectName(name);
  if (card.m_hasPose) {
    ApplyPose(project, card);
  } else {
    project.LoadFirstFrame();
    project.FadeBoundingBox();
  }
  // The file opens the project at the size of its voxels; its room position
  // (the card's, when it has a pose) fits it to the room before the viewer.
  if (resetInRoom) project.ResetPositionInRoom();
}

void CardManager::ApplyPose(VoxelProject& project, const CardRecord& card) {
  LoadCardFrame(project, card);
  ApplySettings(project, card.m_shaderSettings);
  if (!IsInRoom()) TurnViewerTo(card);
  project.FadeBoundingBox();
  project.SetProjectDefaultPosition(card.m_scene_position);
  project.SetProjectDefaultRotation(card.m_scene_rotation);
  project.SetProjectDefaultScale(card.m_scene_scale);
  project.SetFrustum(card.m_user_position, glm::mat4(glm::mat3_cast(card.m_user_rotation)));
  if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) keyFrames->SetPlayIntroSequence(false);
}

// Turns and moves the tracking space so that the viewer's head stands where
// the card's viewer stood, looking the same way about the up (z) axis.
void CardManager::TurnViewerTo(const CardRecord& card) {
  NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  if (world == nullptr) return;
  const glm::vec4 looking = world->GetRotatedHeadPose() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
  const float currentHeading = std::atan2(looking.y, looking.x);
  const glm::vec3 direction = -glm::mat3_cast(card.m_user_rotation)[2];
  const float cardHeading = std::atan2(direction.y, direction.x);
  world->SetRotation(world->GetRotation() + cardHeading - currentHeading);
  const glm::vec3 target = world->GetPosition() + (card.m_user_position - world->GetWorldHeadPosition());
  world->SetPosition(target);
  world->MoveTo(target);
  if (NQ::Camera* camera = m_core->GetCamera()) camera->SetDirection(direction);
}

// The world state a narration restores is applied to the projects now open
// (the remote-state flag asks every manager to take it over).
void CardManager::FinishRestore() {
  NarrationPlayer* narration = m_core->GetNarrationPlayer();
  StateSync::WorldState* world = m_core->GetWorldState();
  if (narration != nullptr && narration->GetIsRestoringState()) {
    if (world != nullptr) world->SetIsRemoteState(true);
    narration->SetIsRestoringState(false);
  }
  ClearSharedCard();
  ShowActionMenu();
}

void CardManager::ReloadProjectMenus(const VoxelProject& main) {
  MenuStateMachine* menus = m_core->GetMenuStateMachine();
  if (menus != nullptr) menus->ReloadProjectDependentMenus(main.GetChannelCount());
}

// The volume action menu comes up over the project viewer; while a menu is
// open the menu view of the display goes, and the display takes its place
// before the viewer again.
void CardManager::ShowActionMenu() {
  MenuStateMachine* menus = m_core->GetMenuStateMachine();
  if (menus == nullptr) return;
  menus->PushState(IState::kProjectBaseState);
  VirtualDisplay* display = m_core->GetVirtualDisplay();
  if (display == nullptr || !menus->IsMenuOpen()) return;
  display->SetViewVisible(VirtualDisplay::kMenuView, false);
  display->ResetPosition(false, false);
}
