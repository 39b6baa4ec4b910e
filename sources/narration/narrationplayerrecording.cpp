// The narration player's recording: the countdown's request, the start with
// its scene constants and project blocks, the stop, the save prompt and
// its answers, and the upload of a saved narration.
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "audio/audiorecorder.h"
#include "capture/callbackcapturereceiver.h"
#include "capture/capturemanager.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/meshmanager/meshset.h"
#include "foundation/multivariatedata/scatterplot/visualization.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "foundation/voxels/rendering/densevoxelrenderer.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/worldstatecopy.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/rasterrecord.h"
#include "nqframework/nqvr/vrbackend.h"
#include "projects/itransformation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/roitool/roitoolmaskstab.h"
#include "toolchain/toolchain.h"
#include "vrselector/vrselector.h"

namespace {

// The bit toggled in the recorded skybox id while the room keeps its TV
// and floor.
constexpr int32_t kRecordedKeepTVBit = 8;
// The recorder's selector for a ".wav" voice file.
constexpr int kRecordedVoiceWav = 1;
// Seek thumbnails and the preview.
const glm::ivec2 kRecordedThumbnailSize(160, 90);
// The mask display value: bit 2 always, then one bit per mask visibility.
constexpr int32_t kRecordedMaskBase = 4;

// A project without a transformation is recorded at the identity, so that a placement is sent in
// either case.
glm::mat4 ProjectTransformOf(const BaseProject& project) {
  const ITransformation* transformation = project.GetTransformation();
  return transformation != nullptr ? transformation->GetTransform() : glm::mat4(1.0f);
}

// The tool whose stroke in progress goes into the index (its toolchain name).
constexpr const char* kRecordedStrokeTool = "DrawingTool";

}  // namespace

void NarrationPlayer::RecordWithCountdown(const std::string& name) {
  // Zero means that no countdown is running. A second request during a countdown is ignored, and
  // the first name stays.
  if (m_countdownSeconds != 0.0f) return;
  m_countdownSeconds = kCountdownSeconds;
  // The name also decides the voice's side file, so StartRecording and SaveRecording must see the
  // same value.
  m_recordingName = name;
}

void NarrationPlayer::RequireSupplementalFile(const std::string& name) {
  // An empty name stands for no image and is skipped; a name required twice is kept once, because
  // the container is a set.
  if (!name.empty()) m_requiredSupplementalFiles.insert(name);
}

// Needs a client even outside a room, because the client is what writes the frames into
// m_recording. The state must be Idle, so a recording still waiting for the answer to its save
// prompt blocks a new one.
bool NarrationPlayer::StartRecording() {
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (m_state != Idle || client == nullptr) {
    LOG_ERROR("NarrationPlayer is in wrong state for recording.");
    return false;
  }
  m_recording = NQ::FileHandle(new NQ::MemoryFileAppenable(), m_recordingName);
  // Cleared before StartSceneConstants, which adds the image on display; clearing later would lose
  // that one.
  m_requiredSupplementalFiles.clear();
  if (AudioRecorder* recorder = m_core->GetAudioRecorder()) {
    // The recorder gets the path without an extension and the format through its selector. The
    // file it fills is the ".wav" one that SaveRecording opens later.
    const std::string voice = SideFile(m_recordingName, "");
    // Opening the voice file makes the music folder and the missing ones
    // above it; the recorder then writes the file anew.
    NQ::FileSystem::OpenFile(voice + ".wav", NQ::IFile::FILE_WRITE, NQ::Location::UserMusic).Close();
    recorder->Start(NQ::FileSystem::GetAbsolutePath(voice, NQ::Location::UserMusic).string(), kRecordedVoiceWav);
  }
  m_elapsedSeconds = 0.0f;
  m_thumbnailTimer = 0.0f;
  m_indexTimer = 0.0f;
  m_narrationIndex.clear();
  client->Init();
  // Must come before the first Update call below, since those calls are what put the starting
  // scene into the stream. StopRecording undoes this with Disconnect and Deinit.
  client->Record(m_recording);
  m_state = Recording;
  StartSceneConstants();
  // The main project's block, whichever of the pair the user has selected.
  if (VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject())) {
    // The recorded name is what CheckRestoredProjects later compares with the open project; the
    // "\n" sent in the other branch is its mark for no project.
    SendProjectBlock(*main);
  } else {
    client->UpdateOpenedProject("\n");
  }
  if (m_core->GetAttachedProject() != nullptr) SendAttachedProjectBlock();
  SendViewer();
  // A seek before the first entry replays the whole stream, constants and all.
  m_narrationIndex[-1.0] = MakeIndexEntry(0, false);
  if (CaptureManager* capture = m_core->GetCaptureManager()) {
    capture->SetIsThumbnailCapture(true);
    // The preview arrives later through this callback, so m_preview is not filled when
    // StartRecording returns. The callback holds a bare pointer to the player, which must still
    // exist when the frame comes. It looks the capture manager up again and ends the thumbnail
    // capture after one frame.
    capture->SetReciever(std::make_shared<CallbackCaptureReceiver>(kRecordedThumbnailSize, false, [this](Raster frame) {
      if (CaptureManager* manager = m_core->GetCaptureManager()) manager->SetIsThumbnailCapture(false);
      m_preview = NQ::FileHandle(new NQ::MemoryFileAppenable());
      NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(m_preview);
      // The raster is mirrored vertically before it is stored.
      NQSerialisation::WriteRaster(s, frame.MirrorY());
    }));
  }
  m_hideInterfacesFrames = 2;
  return true;
}

// The scene constants, in the order a replay expects them.
void NarrationPlayer::StartSceneConstants() {
  // Dereferenced without a check: StartRecording has already refused to run without a client.
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  SupplementalFileManager* slides = m_core->GetSupplementalFileManager();
  const std::string image = slides != nullptr ? slides->GetDisplayImageName() : std::string();
  // Sent even when the name is empty, so that the stream also states that no image was on display.
  client.UpdateSupplementalImage(image, NQ::FileHandle());
  RequireSupplementalFile(image);
  client.UpdateAvatarEmotion(static_cast<uint8_t>(ConfigManager::GetIntVariable("avatarEmotion")));
  client.UpdateUserColor(ConfigManager::GetIntVariable("avatarColorARGB"));
  client.UpdateIsRoomOn(m_services->IsRoomOn());
  const int32_t skybox = ConfigManager::GetIntVariable("skyboxID");
  // The bit is toggled, not set: id 3 is recorded as 11, and an id of 11 as 3. A reader gets the
  // original id back by toggling the same bit again.
  client.UpdateSkyboxID(m_services->GetKeepTVAndFloor() ? skybox ^ kRecordedKeepTVBit : skybox);
  client.UpdateNarrationMenuState(static_cast<uint16_t>(m_services->GetFrontStateId()));
  float brightness = ConfigManager::GetFloatVariable("roomBrightness");
  client.UpdateRoomBrightnessValue(brightness);
  bool autoBrightness = ConfigManager::GetBoolVariable("useAutoRoomBrightness");
  client.UpdateAutoBrightness(autoBrightness);
  client.UpdateConferenceTableID(m_services->GetTableMode());
  client.UpdateChairCount(m_services->GetChairCount());
  client.UpdateUserAvatarInfo(ConfigManager::GetStringVariable("avatarGlbURL"),
                              static_cast<uint8_t>(ConfigManager::GetIntVariable("avatarGlbVersion")), true);
  const float cutDistance = ConfigManager::GetFloatVariable("surfaceCutOffset");
  client.UpdateMeshCutDistance(cutDistance);
  const bool cutMeshes = ConfigManager::GetBoolVariable("cutMesh");
  client.UpdateCutMeshes(cutMeshes);
  if (StateSync::WorldState* world = m_core->GetWorldState()) {
    // Both values go into the world state as well as the stream. MakeIndexEntry copies the world
    // state, so the entry stored at -1 carries them too.
    world->SetField<float>(StateSync::GlobalStateRecord::MeshCutDistance, cutDistance);
    world->SetField<uint8_t>(StateSync::GlobalStateRecord::CutMeshes, cutMeshes ? 1 : 0);
  }
  client.UpdateCutplaneAngleOffset(ConfigManager::GetFloatVariable("cutplaneAngleOffset"));
  const VRSelector* selector = m_core->GetVRSelector();
  const std::shared_ptr<NQ::VRBackend> backend = selector != nullptr ? selector->GetVR() : nullptr;
  // Without a selector or a VR backend the controller model is recorded as 0.
  client.UpdateHardwareType(static_cast<uint8_t>(backend != nullptr ? backend->GetControllerModel() : 0));
  client.UpdateUseHighestTagOpacity(ConfigManager::GetBoolVariable("useHighestMeshTagOpacity"));
  client.UpdateAreMenusOpen(0, m_services->IsMenuOpen());
}

// The project as the recording starts: its placement, look and every kind
// of annotation, so that a replay from the start shows them all.
void NarrationPlayer::SendProjectBlock(VoxelProject& project) {
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  // The name goes first, so that everything after it in the stream follows the project it belongs
  // to.
  client.UpdateOpenedProject(project.GetProjectName());
  client.UpdateProjectTransform(ProjectTransformOf(project));
  std::shared_ptr<MeshSet> meshes = project.GetMeshSetPtr();
  // The transform of the whole set is sent here; those of the single meshes follow after the
  // project's settings. A project without meshes skips both.
  if (meshes != nullptr) client.UpdateMeshTransform(meshes->GetTransform());
  project.ShareProjectSettings();
  if (meshes != nullptr) meshes->ShareMeshTransforms();
  if (const DecoratorToolManager* decorations = project.GetDecoratorToolManager()) {
    client.UpdateArrowDecorations(decorations->GetArrowContainer());
    client.UpdateBoxDecorations(decorations->GetBoxContainer());
  }
  SendScatterplot(project);
  if (const RenderSchemes* schemes = project.GetRenderSchemes()) client.UpdateRasterPalette(schemes->GetRaster());
  OnionTrackingManager* series = project.GetOnionTrackingManager();
  if (series != nullptr) series->UpdateWorldState();
  client.UpdateTimepointID(static_cast<uint32_t>(project.GetCurrentFrameId()));
  client.UpdateIsMoviePlaying(project.IsPlaying());
  // This is the index of the chosen frame rate, not the rate in hertz, and it must fit into one
  // byte.
  client.UpdateFrameHz(static_cast<uint8_t>(project.GetFrameHzIndex()));
  if (CountingPointManager* points = project.GetCountingPointManager()) points->SyncCountingPoints();
  if (series != nullptr) series->UpdateWorldState();
  client.UpdateSpinData(project.GetRotateZ());
  if (const LabelManager* labels = project.GetLabelManager()) client.UpdateLabels(labels->GetPlacedLabels());
  if (const MeasuringToolManager* measurements = project.GetMeasuringToolManager()) {
    client.UpdateLengthMeasurements(measurements->GetDistanceMeasurements());
    client.UpdateAngleMeasurements(measurements->GetAngleMeasurements());
  }
  // The renderer is held only weakly by the project and may be absent. The value sent is then 4,
  // which is bit 2 alone with no mask visibility set.
  const std::shared_ptr<DenseVoxelRenderer> renderer = project.GetDVR().lock();
  client.UpdateShowHideMasks(renderer != nullptr ? RoiToolMasksTab::ShowHideMasksFlags(renderer->GetShowMaskedVoxels(),
                                                                                      renderer->GetShowUnmaskedVoxels(),
                                                                                      renderer->GetShowMaskLayer())
                                                 : kRecordedMaskBase);
}

// The scatterplot of the data source in view: its placement and axes.
void NarrationPlayer::SendScatterplot(const VoxelProject& project) {
  const MVD::DataSource source = project.GetCurrentMultivariateDataSource();
  // Source 0 stands for no data source in view, so nothing about a scatterplot is recorded.
  if (static_cast<int>(source) == 0) return;
  const auto plot = project.GetMultivariateDataMap().find(source);
  // The source in view may have no plot yet, either because the map lacks it or because its entry
  // is null.
  if (plot == project.GetMultivariateDataMap().end() || plot->second == nullptr) return;
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  client.UpdateMVDTransform(plot->second->GetFrameTransform());
  client.UpdateMVDAxisIndex(plot->second->GetAxisIndex());
}

// The attached project has messages of its own, so that a replay can tell the two projects apart.
// Only its placement, settings, palette and movie state are sent; labels, measurements,
// decorations and mask display go out for the main project alone.
void NarrationPlayer::SendAttachedProjectBlock() {
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  // The attached project must exist when this is called; StartRecording checks it first.
  VoxelProject& attached = *m_core->GetAttachedProject();
  client.UpdateAttachedProject(attached.GetProjectName());
  client.UpdateAttachedProjectTransform(ProjectTransformOf(attached));
  if (std::shared_ptr<MeshSet> meshes = attached.GetMeshSetPtr()) {
    client.UpdateAttachedMeshTransform(meshes->GetTransform());
  }
  attached.ShareProjectSettings();
  if (std::shared_ptr<MeshSet> meshes = attached.GetMeshSetPtr()) meshes->ShareMeshTransforms();
  if (const RenderSchemes* schemes = attached.GetRenderSchemes()) client.UpdateAttachedRasterPalette(schemes->GetRaster());
  client.UpdateAttachedTimepointID(static_cast<uint32_t>(attached.GetCurrentFrameId()));
  client.UpdateIsAttachedMoviePlaying(attached.IsPlaying());
  client.UpdateAttachedFrameHz(static_cast<uint8_t>(attached.GetFrameHzIndex()));
}

void NarrationPlayer::SendViewer() {
  MultiplayerClient& client = *m_core->GetMultiplayerClient();
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  // Without a world transform the head is placed at the origin.
  const glm::vec3 head = world != nullptr ? world->GetWorldHeadPosition() : glm::vec3(0.0f);
  const NQ::Camera* camera = m_core->GetCamera();
  const glm::vec3 cameraDirection = camera != nullptr ? camera->GetDirection() : glm::vec3(0, 1, 0);
  // With the drone on, the recorded view is the drone's instead of the narrator's. The head
  // transform below still follows the narrator's own head in both cases.
  if (m_services->IsDroneEnabled()) {
    const glm::vec3 drone = m_services->GetDronePosition();
    client.UpdateNarrationViewerPosition(drone);
    // The studio camera looks from itself at its focus; standing on the
    // focus it has no direction of its own and the camera's stands in.
    const glm::vec3 towards = m_services->GetDroneFocusPoint() - drone;
    // Normalising a zero vector would divide by zero, hence the length check. A drone at (0, 0, 2)
    // with its focus at (0, 4, 2) gives (0, 4, 0), recorded as the direction (0, 1, 0).
    client.UpdateNarrationViewerLookDirection(glm::length(towards) > 0.0f ? glm::normalize(towards) : cameraDirection);
  } else {
    client.UpdateNarrationViewerPosition(head);
    client.UpdateNarrationViewerLookDirection(cameraDirection);
  }
  const glm::mat4 headTransform = world != nullptr ? world->GetHeadPose() : glm::mat4(1.0f);
  // The factors apply from right to left: first the head's pose, then the move to its position in
  // the world.
  client.UpdateHeadTransform(glm::translate(glm::mat4(1.0f), head) * headTransform);
}

// Bundles what Seek needs to continue from one moment: the world state, the drawings and the byte
// offset of the next frame to replay. The offset must belong to the same moment as the state, or a
// seek would skip frames or apply some twice.
NarrationFile::NarrationIndexEntry NarrationPlayer::MakeIndexEntry(uint64_t fileOffset, bool withStrokes) const {
  NarrationFile::NarrationIndexEntry entry;
  // The copy is detached because the live world state goes on changing while the recording runs.
  if (const StateSync::WorldState* world = m_core->GetWorldState()) entry.state = DetachedWorldStateCopy(*world);
  entry.fileOffset = fileOffset;
  if (m_core->GetCurrentProject() != nullptr) {
    entry.drawingNodes = m_services->GetCurrentUserDrawings();
    if (withStrokes) {
      // Strokes still being drawn are added as if finished, so that a seek into the middle of one
      // shows the part drawn by then.
      for (const auto& stroke : StrokesInProgress()) entry.drawingNodes.push_back(stroke);
    }
  }
  return entry;
}

// A tool that has never been equipped draws nothing, so the lookup sets up
// no tool scene.
NarrationServices::StrokeList NarrationPlayer::StrokesInProgress() const {
  NarrationServices::StrokeList strokes;
  if (m_toolchain == nullptr) return strokes;
  ToolSelector& tools = *m_toolchain->GetToolSelector();
  // Both hands are searched, as each may hold a drawing tool with a stroke of its own.
  for (const std::shared_ptr<Tool>& tool :
       {tools.FindTool(kRecordedStrokeTool), tools.FindOtherHandTool(kRecordedStrokeTool)}) {
    const DrawingToolLogic* logic = tool != nullptr ? tool->GetComponent<DrawingToolLogic>() : nullptr;
    if (logic == nullptr) continue;
    DrawingNodes::Stroke stroke = logic->GetCurrentStroke();
    // An empty stroke means that the hand is not drawing at the moment.
    if (!stroke.empty()) strokes.push_back(std::move(stroke));
  }
  return strokes;
}

// Drops the recorded data and returns to Idle, so that a new recording can start with empty
// thumbnails and index. It leaves the prompt and menus alone; DiscardAnswer takes care of those.
void NarrationPlayer::DiscardRecording() {
  m_recording = NQ::FileHandle();
  m_preview = NQ::FileHandle();
  m_seekThumbnails.clear();
  m_narrationIndex.clear();
  m_state = Idle;
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateNarrationState(0);
}

void NarrationPlayer::DiscardAnswer() {
  DiscardRecording();
  m_hidePrompt = {true, true};
  m_nameHighlightedInToolMenus.clear();
}

// Ends in AskingToSave, not in Idle. The recording, index and thumbnails stay in memory until the
// prompt's answer leads to SaveRecording or DiscardAnswer.
bool NarrationPlayer::StopRecording() {
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (m_state != Recording || client == nullptr) {
    LOG_ERROR("NarrationPlayer is in wrong state to stop recording.");
    return false;
  }
  // The projects and, further down, the recorded time are read from the client before it is
  // disconnected and shut down. The set gives each project once, in sorted order.
  const std::set<std::string> projects = client->GetRecordedProjects();
  m_requiredProjects.assign(projects.begin(), projects.end());
  AudioRecorder* recorder = m_core->GetAudioRecorder();
  // Without a recorder there is no voice that could have been cut, so it counts as whole.
  const bool voiceWhole = recorder == nullptr || recorder->Stop();
  // The fraction is dropped: 12.9 seconds are stored as 12.
  m_recordedDurationSeconds = static_cast<int32_t>(client->GetTime());
  client->Disconnect();
  client->Deinit();
  ReinjectProjectDatabases();
  m_state = AskingToSave;
  // A voice the disk could not take whole would be saved cut: the user
  // chooses knowing it.
  const std::string cutVoice = voiceWhole ? "" : kCutVoiceText;
  // Buttons and actions belong together by position: Cancel discards, Save stores, and the third
  // has neither text nor action. The actions run after this method has returned and use the player
  // through its pointer.
  m_services->ShowPrompt(cutVoice + "The narration will be saved to the narration list and can be<n>"
                                    "deleted at any time.",
                         "Save narration?", {"Cancel", "Save", ""},
                         {[this] { DiscardAnswer(); },
                          [this] {
                            SaveRecording();
                            m_hidePrompt = {true, true};
                          },
                          NarrationServices::PromptAction()});
  return true;
}

// What the recording or the replay showed lives in the managers' memory
// only; each takes its project's stored annotations again.
void NarrationPlayer::ReinjectProjectDatabases() { m_services->InjectCurrentProjectDB(); }

void NarrationPlayer::SaveRecording() {
  // Two names are in use: this one is what the library stores the narration under, while the voice
  // file is still found under m_recordingName.
  std::string name = GetCurrentRecordingName();
  NQ::FileHandle audio = NQ::FileSystem::OpenFile(SideFile(m_recordingName, ".wav"), NQ::IFile::FILE_READ,
                                                  NQ::Location::UserMusic);
  NarrationLibrary* library = m_core->GetNarrationLibrary();
  if (library != nullptr) {
    const std::vector<std::string> supplemental(m_requiredSupplementalFiles.begin(),
                                                m_requiredSupplementalFiles.end());
    // Must run before the members are cleared below, since the recording, preview, index and
    // thumbnails are all handed over from them.
    const NarrationLibrary::path saved =
        library->CreateNarrationFile(m_core->GetBuildNumber(), name, m_recording, m_recordedDurationSeconds,
                                     m_requiredProjects, supplemental, m_preview, audio, m_narrationIndex,
                                     m_seekThumbnails);
    m_nameHighlightedInToolMenus = name;
    // Only a narration created in the library is uploaded, so without a library this step is left
    // out.
    UploadSavedNarration(saved.string());
  }
  // Closed before the deletion, because Windows can refuse to delete a file that is still open.
  audio.Close();
  NQ::FileSystem::Delete(SideFile(m_recordingName, ".wav"), NQ::Location::UserMusic);
  m_recording = NQ::FileHandle();
  m_preview = NQ::FileHandle();
  m_seekThumbnails.clear();
  // Idle again, which StartRecording and TrimNarration both require.
  m_state = Idle;
  m_narrationIndex.clear();
  m_areMenusDirty = {true, true};
  if (MultiplayerClient* client = m_core->GetMultiplayerClient()) client->UpdateNarrationState(0);
}

void NarrationPlayer::UploadSavedNarration(const std::string& libraryPath) {
  // The library's path is relative to the program data folder, while the upload needs an absolute
  // one. The upload's name is the last part only: "a/b.c" is sent as "b.c".
  const NQ::FileSystem::path absolute = NQ::FileSystem::GetAbsolutePath(libraryPath, NQ::Location::ProgramData);
  m_services->UploadFile(absolute.string(), NQ::FileSystem::path(libraryPath).filename().string());
}
