// The frame loop's share of vqApplication: the per-frame update and the
// drawing of every view. Both run as tables of numbered steps; a step done
// elsewhere is listed without a function and skipped, so the order stays
// visible.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "audio/audioscene.h"
#include "audio/mp4decoder.h"
#include "avatarmanager/avatarmanager.h"
#include "avatarmanager/avatarseat.h"
#include "aws/s3handler.h"
#include "capture/capturemanager.h"
#include "capture/confettimanager.h"
#include "capture/dronecamera.h"
#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "interactiveobject/objectscene.h"
#include "keyframes/keyframemanager.h"
#include "menustates/menustatemachine.h"
#include "misc/frametime.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/roomchangemark.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "presentations/teleprompter.h"
#include "presentations/preview.h"
#include "network/packet.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqscene/nqskybox.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "online/ddehandler/ddehandler.h"
#include "nqframework/nqvr/eyepose.h"
#include "nqframework/nqvr/nullvr.h"
#include "nqframework/nqrender/renderstats.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/arcballcontroller.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "profilerwindow.h"
#include "projectstreaming.h"
#include "statesync/globalstaterecord.h"
#include "scene/hud.h"
#include "scene/monitorlaser.h"
#include "scene/primativemeshrenderer.h"
#include "scene/roommanager.h"
#include "scene/roomuserlabels.h"
#include "screensaver.h"
#include "sharedprojects.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/tablet.h"
#include "virtualdisplay/wristwatch.h"
#include "statesync/worldstate.h"
#include "statesync/statebuffer.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "datalibraries/volumelibrary.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/toolchain.h"
#include "tutorial/tutorial.h"
#include "usagereporter/usagereporter.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/voiceprompt.h"
#include "vqapplication.h"
#include "vrselector/selectorpanel.h"
#include "vrselector/vrselector.h"

namespace {
// Vertical field of view of on-screen views, degrees.
constexpr float kScreenFov = 60.0f;
constexpr int32_t kResolveSamples = 16;
// Pixels per radian of a view of height h: h x 0.95492965 (h / (pi/3 rad)).
constexpr float kPixelsPerRadianPerPixel = 0.95492965f;
// Anaglyph eyes turn this far (1 degree) towards each other.
constexpr float kAnaglyphEyeTurn = 0.01745328f;

// The dots per inch text on the desktop monitor is sized for.
constexpr int kMonitorDpi = 92;

// Blended, unculled drawing over the view without depth test: the GUI and
// the monitor's text.
void PrepareOverlayState() {
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
}

bool IsStereoCaptureMode(const std::string& mode) { return mode == "Stereo 360" || mode == "Stereo 180"; }

// The bit of a shared sky box id that keeps only the room's floor and TV.
constexpr int32_t kSharedSkyboxKeepTVBit = 8;
// How long the head-up display says which shared project is missing.
constexpr int kMissingProjectWarningMs = 5000;

int NarrationState(const Core& core) {
  const NarrationPlayer* player = core.GetNarrationPlayer();
  return player != nullptr ? player->GetState() : NarrationPlayer::Idle;
}

// A narration being played or paused shows its recorded scene.
bool IsNarrationShown(const Core& core) {
  const int state = NarrationState(core);
  return state == NarrationPlayer::Playing || state == NarrationPlayer::Paused;
}

// Whoever runs the room's server sees on the room's text panel who is in
// it and how much of their traffic is lost.
void PushLocalServerLines(Core& core) {
  const MultiplayerServer* server = core.GetLocalServer();
  RoomManager* room = core.GetRoom();
  if (server == nullptr || room == nullptr || !server->IsRunning()) return;
  room->PushTextline("<b>Running server: %s</b>", server->GetServerName().c_str());
  room->PushTextline("Users:");
  for (const MultiplayerServer::ClientInfo& client : server->GetClientInfo()) {
    room->PushTextline("%s:%d \t loss: %d%% \t %s", Network::AddressToText(client.ip).c_str(), client.port,
                       client.loss, client.name.c_str());
  }
}
// The room's display keeps its slide in a capture view; otherwise, while a
// video is captured, it shows the last captured frame with the video's
// progress, which the HUD shows too. Narration and presentation videos
// report their own progress once their players are built.
void ShowKeyFrameCaptureProgress(Core& core, bool captureView, bool capturing) {
  RoomManager* room = core.GetRoom();
  if (captureView) {
    if (room != nullptr) room->DisplaySlideRaster();
    return;
  }
  const KeyFrameManager* keyFrames = core.GetKeyFrameManager();
  const CaptureManager* capture = core.GetCaptureManager();
  if (!capturing || keyFrames == nullptr || capture == nullptr) return;
  const int32_t end = keyFrames->GetEndTime();
  const float progress = end > 0 ? static_cast<float>(keyFrames->GetTime()) / static_cast<float>(end) : 0.0f;
  if (room != nullptr) room->DisplayOffscreenCapture(capture->GetLastRaster(), progress);
  if (HUD* hud = core.GetHUD()) hud->SetProgressValue(progress);
}

// The room's text panel says whether this engine is in a room or records
// one into a narration.
void PushConnectionLine(Core& core) {
  RoomManager* room = core.GetRoom();
  if (room == nullptr) return;
  const std::string line = RoomUserLabels::ConnectionLine(*core.GetMultiplayerClient());
  if (!line.empty()) room->PushTextline("%s", line.c_str());
}

// The room learns which hardware this user's hands are, to draw them so;
// sent only when the room holds another value for the slot.
void SendHardwareType(Core& core, NQ::VRBackend& backend) {
  MultiplayerClient* client = core.GetMultiplayerClient();
  const int32_t self = client->GetUserId();
  if (self == -1 || !client->IsActiveState()) return;
  const auto hardware = static_cast<uint8_t>(backend.GetControllerModel());
  const auto shared = core.GetWorldState()->GetField<uint8_t>(StateSync::GlobalStateRecord::HardwareType +
                                                               static_cast<size_t>(self));
  if (hardware != shared) client->UpdateHardwareType(hardware);
}

// While the studio camera films, its own view streams and draws the
// volumes around the camera (which places the substitute head) and the
// user's views around the headset; the attract loop's views all follow its
// camera path.
void ChooseVolumeHeads(const Core& core, bool captureView) {
  if (core.GetProject() == nullptr) return;
  const DroneCamera* drone = core.GetDroneCamera();
  const ScreenSaver* saver = core.GetScreenSaver();
  const bool saverOn = saver != nullptr && saver->GetIsScreenSaverOn();
  if ((drone != nullptr && drone->GetIsDroneEnabled()) || saverOn) UseVolumeHeads(core, captureView || saverOn);
}
}  // namespace

// What the steps of one frame share: capturing is the key-frame manager's
// video capture, pending also while one is about to start.
struct vqApplication::FrameFacts {
  std::string captureMode;
  bool capturing = false;
  bool capturePending = false;
  bool panoramaMode = false;
  // A library thumbnail: the project alone, without sky or room.
  bool thumbnail = false;
};

struct vqApplication::UpdateStep {
  int number;
  const char* what;
  void (*run)(vqApplication& app, const FrameFacts& facts, float seconds);
};

// clang-format off
const vqApplication::UpdateStep vqApplication::kUpdateSteps[] = {
    {1, "UsageReporter",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (app.m_usageReporter) app.m_usageReporter->Update(seconds);
     }},
    {2, "capture mode (read with the frame's facts)", nullptr},
    {3, "VR back end: devices, then input into the toolchain",
     [](vqApplication& app, const FrameFacts& facts, float seconds) {
       const bool highQuality = ConfigManager::GetBoolVariable("useHighDataQuality");
       if (facts.capturing && (highQuality || facts.panoramaMode)) return;
       app.m_vr->Update(seconds);
       app.m_vr->PollEvents(app.m_toolchain.get());
     }},
    {4, "MultiplayerClient and its firewall warning",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       MultiplayerClient* client = app.m_core->GetMultiplayerClient();
       client->Update(seconds);
       if (client->GetShowTCPWarning()) {
         Log(1, "Check Firewall (TCP)");
         if (HUD* hud = app.m_core->GetHUD()) hud->ShowWarning("Check Firewall (TCP)", 5000);
         client->SetShowTCPWarning(false);
       }
     }},
    {5, "multiplayer state change",
     [](vqApplication& app, const FrameFacts&, float) { app.FollowClientState(); }},
    {6, "HUD, ConfettiManager",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (HUD* hud = app.m_core->GetHUD()) hud->Update(seconds);
       if (ConfettiManager* confetti = app.m_core->GetConfettiManager()) confetti->Update(seconds);
     }},
    {7, "multiplayer user id change",
     [](vqApplication& app, const FrameFacts&, float) { app.FollowUserId(); }},
    {8, "AudioScene",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (AudioScene* scene = app.m_core->GetAudioScene()) scene->Update(seconds);
     }},
    {9, "audio listener at the head",
     [](vqApplication& app, const FrameFacts&, float) {
       AudioScene* scene = app.m_core->GetAudioScene();
       MultiplayerClient* client = app.m_core->GetMultiplayerClient();
       // Only a room or a playing narration places voices.
       const bool roomVoices = client != nullptr && client->IsActiveState();
       if (!scene || (!roomVoices && NarrationState(*app.m_core) != NarrationPlayer::Playing)) return;
       scene->SetListenerPosition(app.m_core->GetVRWorldTransform()->GetWorldHeadPosition());
       scene->SetListenerOrientation(app.m_core->GetCamera()->GetDirection(), glm::vec3(0.0f, 0.0f, 1.0f));
     }},
    {10, "VR world transform's smooth moves",
     [](vqApplication& app, const FrameFacts&, float seconds) { app.m_core->GetVRWorldTransform()->Update(seconds); }},
    {11, "camera controller blocked by the virtual display",
     [](vqApplication& app, const FrameFacts&, float) {
       // While the menus show in the headset the desktop keys do not fly.
       const VRSelector* selector = app.m_core->GetVRSelector();
       app.m_cameraController->SetBlocked(selector != nullptr && selector->ShouldUseVirtualDisplay());
     }},
    {12, "Tutorial, ObjectScene, frame rate, main-thread jobs",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       Tutorial::GetInstance().Update(seconds);
       app.m_core->GetObjectScene()->Update();
       RenderStats::GetInstance().UpdateFPS(seconds);
       TaskManager::GetInstance().Update();
     }},
    {13, "camera controller",
     [](vqApplication& app, const FrameFacts& facts, float seconds) {
       if (!facts.capturePending) app.m_cameraController->Update(seconds, app.m_cameraControllerInput != 0);
     }},
    {14, "VirtualDisplay, Tablet, wrist attachment, Wristwatch, FlipMenu, VoicePrompt",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       app.m_core->GetVirtualDisplay()->Update(seconds);
       if (Tablet* tablet = app.m_core->GetTablet()) tablet->Update(seconds);
       app.m_core->GetVoicePrompt()->Update(seconds);
       if (app.m_toolchain) app.m_toolchain->UpdateWristAttachment();
       app.m_core->GetWristwatch()->Update();
       app.m_core->GetFlipMenu()->Update();
     }},
    {15, "NarrationPlayer, LearningModuleState, LearningModuleRecorderState",
     [](vqApplication& app, const FrameFacts& facts, float seconds) {
       // While a video is captured the capture manager moves the narration
       // to each frame's time instead; the learning modules wait meanwhile.
       if (facts.capturing) return;
       if (NarrationPlayer* player = app.m_core->GetNarrationPlayer()) player->Update(seconds);
       if (LearningModuleState* modules = app.m_core->GetLearningModuleState()) modules->Update(seconds);
       if (LearningModuleRecorderState* recorder = app.m_core->GetLearningModuleRecorderState()) {
         recorder->Update(seconds);
       }
     }},
    {16, "PresentationManager",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (PresentationManager* presentations = app.m_core->GetPresentationManager()) presentations->Update(seconds);
     }},
    {17, "shared narration menu state",
     [](vqApplication& app, const FrameFacts&, float) {
       // A playing narration mirrors its recorded menu state itself.
       const MultiplayerClient* client = app.m_core->GetMultiplayerClient();
       if (client->GetState() != MultiplayerClient::Connected) return;
       if (NarrationState(*app.m_core) == NarrationPlayer::Playing) return;
       const StateSync::WorldState* world = app.m_core->GetWorldState();
       app.m_core->GetMenuStateMachine()->UpdateNarrationMenuState(
           world->GetField<uint16_t>(StateSync::GlobalStateRecord::NarrationMenuState));
     }},
    {18, "shared project selection",
     [](vqApplication& app, const FrameFacts& facts, float) {
       if (IsFollowingSharedProjects(*app.m_core, facts.capturePending)) {
         app.FollowSharedProjects();
       } else if (!RoomChangeMark::InRoom(app.m_core->GetMultiplayerClient())) {
         app.m_roomShownProjects = SharedProjectNames();
       }
     }},
    {19, "CaptureManager, Podium, preview, ImageArc, ImageRender, avatars, KeyFrameManager",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (CaptureManager* capture = app.m_core->GetCaptureManager()) capture->Update(seconds);
       // Before the images it lays out.
       if (Podium* podium = app.m_core->GetPodium()) podium->Update(seconds);
       if (Preview* preview = app.m_core->GetPreview()) preview->Update();
       if (ImageArc* arc = app.m_core->GetImageArc()) arc->Update();
       if (ImageRender* images = app.m_core->GetImageRender()) images->Update();
       app.m_core->GetAvatarManager()->Update(seconds);
       if (KeyFrameManager* keyFrames = app.m_core->GetKeyFrameManager()) keyFrames->Update(seconds);
     }},
    {20, "arcball controller",
     [](vqApplication& app, const FrameFacts&, float) {
       if (app.m_arcball == nullptr) return;
       const bool hasProject = app.m_core->GetProject() != nullptr;
       const VRSelector* selector = app.m_core->GetVRSelector();
       app.m_arcball->SetDisabled(!hasProject || (selector != nullptr && selector->ShouldUseVirtualDisplay()));
       app.m_arcball->SetMenuOpen(app.m_core->GetMenuStateMachine()->IsMenuOpen());
       if (hasProject) app.m_arcball->ApplyWheelZoom();
     }},
    {21, "room text panel and the projects' own updates",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       UpdateOpenProjects(*app.m_core, seconds);
       const NQ::VRWorldTransform* world = app.m_core->GetVRWorldTransform();
       if (BaseProject* project = app.m_core->GetProject()) project->GetSlabManager()->Update(world, project);
       if (VoxelProject* attached = app.m_core->GetAttachedProject()) attached->GetSlabManager()->Update(world, attached);
     }},
    {22, "ScreenSaver in exhibit mode",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       ScreenSaver* saver = app.m_core->GetScreenSaver();
       if (saver != nullptr && saver->GetIsExhibitMode()) saver->Update(seconds);
     }},
    {23, "local server lines",
     [](vqApplication& app, const FrameFacts&, float) { PushLocalServerLines(*app.m_core); }},
    {24, "connection lines",
     [](vqApplication& app, const FrameFacts&, float) { PushConnectionLine(*app.m_core); }},
    {25, "transform exchange with the room",
     [](vqApplication& app, const FrameFacts&, float) { ExchangeProjectTransforms(*app.m_core); }},
    {26, "Toolchain",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (app.m_toolchain) app.m_toolchain->Update(seconds);
     }},
    {27, "name labels and user list",
     [](vqApplication& app, const FrameFacts&, float) { RoomUserLabels::Update(*app.m_core); }},
    {28, "hardware type to the room",
     [](vqApplication& app, const FrameFacts&, float) { SendHardwareType(*app.m_core, *app.m_vr); }},
    {29, "UserGeometrySync: this user's geometry out, the room's back in",
     [](vqApplication& app, const FrameFacts&, float) {
       UserGeometrySync* sync = app.m_core->GetUserGeometrySync();
       sync->SendUserGeometry();
       sync->ReceiveUserGeometry();
     }},
    {30, "MenuStateMachine, DroneCamera, Teleprompter, VRSelector, RoomManager, SupplementalFileManager, MonitorLaser",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       app.m_core->GetMenuStateMachine()->OnTick(seconds, app.m_core->GetCamera());
       if (DroneCamera* drone = app.m_core->GetDroneCamera()) drone->Update();
       if (Teleprompter* teleprompter = app.m_core->GetTeleprompter()) teleprompter->Update(seconds);
       if (VRSelector* selector = app.m_core->GetVRSelector()) selector->Update(seconds);
       if (app.m_selectorPanel) app.m_selectorPanel->Update(app.m_screenSizes, kMonitorDpi, seconds);
       if (RoomManager* room = app.m_core->GetRoom()) room->Update(seconds);
       app.m_core->GetSupplementalFileManager()->Update(seconds);
       app.m_core->GetMonitorLaser()->Update();
     }},
    {31, "head position from the back end",
     [](vqApplication& app, const FrameFacts&, float) {
       app.m_core->GetVRWorldTransform()->SetHeadPosition(app.m_vr->GetHeadPosition());
     }},
    {32, "drone camera in demo mode",
     [](vqApplication& app, const FrameFacts&, float) { app.FollowDroneCamera(); }},
    {33, "tracking space change",
     [](vqApplication& app, const FrameFacts& facts, float) { app.UpdateTrackingSpace(facts.capturePending); }},
    {34, "remote-state flag cleared",
     [](vqApplication& app, const FrameFacts& facts, float) {
       // A state being restored is applied over several frames.
       const NarrationPlayer* player = app.m_core->GetNarrationPlayer();
       if (player != nullptr && player->GetIsRestoringState()) return;
       if (!facts.capturing) app.m_core->GetWorldState()->SetIsRemoteState(false);
     }},
    {35, "S3Handler, DDEHandler, MP4Decoder",
     [](vqApplication& app, const FrameFacts&, float seconds) {
       if (S3Handler* storage = app.m_core->GetS3Handler()) storage->Update();
       if (DDEHandler* launches = app.m_core->GetDDEHandler()) {
         launches->CheckForPrivateServerLaunch();
         launches->CheckForKelvarnLaunch();
       }
       if (MP4Decoder* video = app.m_core->GetMP4Decoder()) video->Update(seconds);
     }},
};
// clang-format on

std::vector<StepTableEntry> vqApplication::UpdateSteps() {
  std::vector<StepTableEntry> steps;
  for (const UpdateStep& step : kUpdateSteps) steps.push_back({step.number, step.what, step.run != nullptr});
  return steps;
}

vqApplication::FrameFacts vqApplication::ReadFrameFacts() const {
  FrameFacts facts;
  facts.captureMode = ConfigManager::GetStringVariable("videoCaptureMode");
  facts.panoramaMode = IsStereoCaptureMode(facts.captureMode) || facts.captureMode == "Mono 360";
  if (const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) {
    facts.capturing = keyFrames->GetIsCapturing();
    facts.capturePending = facts.capturing || keyFrames->GetShouldStartCapture();
  }
  if (const CaptureManager* capture = m_core->GetCaptureManager()) facts.thumbnail = capture->GetIsThumbnailCapture();
  return facts;
}

void vqApplication::Update(float frameSeconds) {
  if (m_core == nullptr) return;
  const float seconds = FrameSeconds(frameSeconds);
  FollowSelector();
  // GLFW windows are made and drawn on this thread only.
  m_profilerWindow->Update();
  // Without a window only the background work's completions run.
  if (m_vr == nullptr || m_cameraController == nullptr) {
    TaskManager::GetInstance().Update();
    return;
  }
  const FrameFacts facts = ReadFrameFacts();
  for (const UpdateStep& step : kUpdateSteps) {
    if (step.run != nullptr) step.run(*this, facts, seconds);
  }
}

// Standing (0) stops key and stick movement; seated and raw allow it. The
// viewer starts again from the key-frame camera, and a capture about to
// run or running starts again from its first frame.
void vqApplication::UpdateTrackingSpace(bool capturePending) {
  const int32_t space = m_vr->GetTrackingSpace();
  if (space == m_lastTrackingSpace) return;
  m_cameraController->SetDisabled(space == NQ::kTrackingStanding);
  m_cameraController->UpdateCamera();
  if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) {
    keyFrames->ResetCameraTransformation();
    if (capturePending) keyFrames->SetTime(0, true);
  }
  m_lastTrackingSpace = space;
}

// A new user id (joining or leaving a room) puts the viewer back at the
// key-frame camera; the narration player, once built, keeps a recording's
// viewer where it is.
void vqApplication::FollowUserId() {
  const int32_t userId = m_core->GetMultiplayerClient()->GetUserId();
  if (userId == m_lastUserId) return;
  KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  if (userId != -1 && keyFrames != nullptr) keyFrames->ResetCameraTransformation();
  m_lastUserId = userId;
}

// Leaving a room drops the room's narration menu owner, which no one is any
// more; any change of state shows or hides the tools the room hides.
void vqApplication::FollowClientState() {
  const uint32_t state = m_core->GetMultiplayerClient()->GetState();
  if (state == m_lastClientState) return;
  MenuStateMachine* menus = m_core->GetMenuStateMachine();
  if (m_lastClientState == MultiplayerClient::Connected) {
    m_core->GetWorldState()->SetField<uint16_t>(StateSync::GlobalStateRecord::NarrationMenuState, 0);
    menus->UpdateNarrationMenuState(0);
  }
  m_lastClientState = state;
  menus->SetAreHiddenToolsDirty(true);
}

// In demo mode the headset follows the room's drone camera: the world turns
// so that the head looks the drone's way and moves the head to the drone.
// A drone or head looking straight up or down has no horizontal way to
// turn to; the turn then stays as it is.
void vqApplication::FollowDroneCamera() {
  const glm::mat4 drone =
      m_core->GetWorldState()->GetField<glm::mat4>(StateSync::GlobalStateRecord::DroneCameraTransform);
  const bool follow = drone != glm::mat4(1.0f) && drone != m_lastDroneTransform &&
                      ConfigManager::GetBoolVariable("demoMode");
  m_lastDroneTransform = drone;
  if (!follow) return;
  NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  const glm::vec2 droneWay(drone[2]);
  const glm::vec2 headWay(world->GetHeadPose() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
  if (glm::length(droneWay) > 0.0f && glm::length(headWay) > 0.0f) {
    const glm::vec2 f = glm::normalize(droneWay);
    const glm::vec2 h = glm::normalize(headWay);
    const float turn = std::asin(std::clamp(h.x * f.y - h.y * f.x, -1.0f, 1.0f));
    world->SetRotation(f.x * h.x + f.y * h.y >= 0.0f ? turn : 3.1415927f - turn);
  }
  world->SetPosition(world->GetPosition() + glm::vec3(drone[3]) - world->GetWorldHeadPosition());
  world->StopTransitions();
}

// The selector initialised its back end already: adopting it must not
// start a headset a second time.
void vqApplication::FollowSelector() {
  const VRSelector* selector = m_core->GetVRSelector();
  if (selector == nullptr) return;
  std::shared_ptr<NQ::VRBackend> current = selector->GetVR();
  const bool adopted = !current.owner_before(m_selectorVR) && !m_selectorVR.owner_before(current);
  if (current == nullptr || adopted) return;
  m_selectorVR = current;
  m_vr = std::move(current);
}

void vqApplication::SetVR(std::shared_ptr<NQ::VRBackend> backend) {
  m_vr = backend != nullptr ? std::move(backend) : std::make_shared<NQ::NullVR>();
  m_vr->Init(0, 0);
  // The toolchain hears this back end's controllers from the next frame on,
  // so it takes the back end's hardware and hands as the selector's own
  // switches give them; only the desktop back ends report no controller model.
  if (m_toolchain) m_toolchain->OnBackendSwitched(m_vr, m_vr->GetControllerModel() != NQ::VR::kNoModel);
}

struct vqApplication::DrawStep {
  int number;
  const char* what;
  void (*run)(vqApplication& app);
};

// clang-format off
const vqApplication::DrawStep vqApplication::kDrawSteps[] = {
    {1, "clear the window",
     [](vqApplication& app) {
       glBindFramebuffer(GL_FRAMEBUFFER, 0);
       glViewport(0, 0, app.m_screenSizes.m_framebufferWidth, app.m_screenSizes.m_framebufferHeight);
       glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
       glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
     }},
    {2, "GUI preparation: the menus into the virtual displays' views, the tablet's screen, the teleprompter's page",
     [](vqApplication& app) {
       PrepareOverlayState();
       app.m_core->GetMenuStateMachine()->OnUIPreRender();
       app.m_core->GetMenuStateMachine()->OnNarratorUIPreRender();
       if (Tablet* tablet = app.m_core->GetTablet()) tablet->PreDrawGUI();
       if (Teleprompter* teleprompter = app.m_core->GetTeleprompter()) teleprompter->PreDrawGUI();
       CheckGLErrors(false);
     }},
    {3, "CaptureManager's pending off-screen renders",
     [](vqApplication& app) {
       if (CaptureManager* capture = app.m_core->GetCaptureManager()) capture->DoOffScreenRender(app);
     }},
    {4, "HUD",
     [](vqApplication& app) {
       HUD* hud = app.m_core->GetHUD();
       if (hud == nullptr) return;
       hud->PreDrawGUI();
       hud->Draw();
     }},
    {5, "iconified: the rest is skipped (see DrawAll)", nullptr},
    {6, "back end follows the window size",
     [](vqApplication& app) { app.m_vr->Resize(app.m_screenSizes); }},
    {7, "octree patches of the projects",
     [](vqApplication& app) {
       VoxelProject* main = BaseProject::ToVoxelProject(app.m_core->GetProject());
       if (main == nullptr) return;
       for (VoxelProject* project : {main, app.m_core->GetAttachedProject()}) {
         if (project != nullptr) project->GetOctree()->RenderOrthogonalPatches(project->GetDataSliceRenderer().get());
       }
     }},
    {8, "every view of the back end",
     [](vqApplication& app) {
       for (int32_t view = 0; view < app.m_vr->GetEyeCount(); ++view) app.DrawView(view);
     }},
    {9, "head transform to the room",
     [](vqApplication& app) {
       const NQ::VRWorldTransform* world = app.m_core->GetVRWorldTransform();
       app.m_core->GetMultiplayerClient()->UpdateHeadTransform(
           glm::translate(glm::mat4(1.0f), world->GetWorldHeadPosition()) * world->GetRotatedHeadPose());
     }},
    {10, "present to the window",
     [](vqApplication& app) { app.m_vr->Present(app.m_screenSizes); }},
    {11, "CaptureManager's screen render done",
     [](vqApplication& app) {
       if (CaptureManager* capture = app.m_core->GetCaptureManager()) capture->OnScreenRenderDone(app);
     }},
    {12, "per-frame geometry and marker spheres cleared",
     [](vqApplication& app) {
       app.m_core->GetGeometryRenderer()->Clear(false);
       // Cleared after the frame rather than before it, so that spheres
       // queued while updating are drawn too.
       if (PrimativeMeshRenderer* spheres = app.m_core->GetInstancedMeshRenderer()) spheres->Clear();
     }},
    {13, "room's highlighted chair",
     [](vqApplication& app) {
       // A tool highlights the chair it points at anew every frame.
       if (RoomManager* room = app.m_core->GetRoom()) room->SetHighlightedChair(false, glm::mat4(1.0f));
     }},
    {14, "projects' data slices and per-frame strokes",
     [](vqApplication& app) {
       // The strokes and the slice patches were drawn for every eye; the
       // next frame queues them anew.
       BaseProject* attached = app.m_core->GetAttachedProject();
       for (BaseProject* project : {app.m_core->GetProject(), attached}) {
         DrawingManager* drawings = project != nullptr ? project->GetDrawingManager() : nullptr;
         if (drawings != nullptr) drawings->ResetBatch();
         VoxelProject* voxels = BaseProject::ToVoxelProject(project);
         if (voxels != nullptr && voxels->GetDataSliceRenderer() != nullptr) voxels->GetDataSliceRenderer()->Reset();
       }
     }},
    {15, "monitor overlay: the VRSelector's panel and project title, and the text queued this frame",
     [](vqApplication& app) {
       const glm::ivec2 size(app.m_screenSizes.m_framebufferWidth, app.m_screenSizes.m_framebufferHeight);
       glViewport(0, 0, size.x, size.y);
       PrepareOverlayState();
       TextEngine& text = TextEngine::GetInstance();
       if (text.IsInitialised()) {
         text.SetScreenSize(size);
         text.SetDPI(kMonitorDpi, kMonitorDpi);
       }
       // The panel renders the text, its own and what others queued.
       if (app.m_selectorPanel) {
         app.m_selectorPanel->Draw();
       } else if (text.IsInitialised()) {
         text.Render();
       }
       CheckGLErrors(false);
     }},
    {16, "sRGB output, controller input flag, current program",
     [](vqApplication& app) {
       glEnable(GL_FRAMEBUFFER_SRGB);
       app.m_cameraControllerInput = 0;
       CheckGLErrors(false);
       NQ::Shader::ResetCurrentProgram();
     }},
};
// clang-format on

std::vector<StepTableEntry> vqApplication::DrawSteps() {
  std::vector<StepTableEntry> steps;
  for (const DrawStep& step : kDrawSteps) steps.push_back({step.number, step.what, step.run != nullptr});
  return steps;
}

void vqApplication::DrawAll() {
  if (!m_hasGlfw || m_core == nullptr) return;
  FollowSelector();
  if (m_vr == nullptr) return;
  constexpr int kIconifiedStop = 5;
  for (const DrawStep& step : kDrawSteps) {
    // Menus in VR keep drawing while iconified; that joins with the selector.
    if (step.number == kIconifiedStop && m_iconified) return;
    if (step.run != nullptr) step.run(*this);
  }
}

void vqApplication::DrawView(int32_t view) {
  NQ::VREyeSetup setup;
  m_vr->BeginEye(view, setup);
  SetVRViewportSize({setup.width, setup.height, setup.width, setup.height});
  SetFOV(setup.leftTan, setup.rightTan, setup.upTan, setup.downTan);
  const bool msaa = ConfigManager::GetBoolVariable("MSAA");
  m_vr->ApplyMSAASetting();
  NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  const bool desktop = m_vr->GetEyeCount() == 1;
  // The desktop head looks where the camera does, whatever the world's turn.
  world->SetHeadPose(desktop ? NQ::DesktopHeadPose(m_core->GetCamera()->GetDirection(), world->GetRotation())
                             : setup.orientation);
  world->SetEyePosition(setup.position);
  const uint32_t depthTexture = m_vr->GetEyeDepthTexture(view);
  m_vr->BindEyeTarget();
  NonGUIDraw(depthTexture, m_vr->UsesMultisampling(), true, false, false, kScreenFov);
  // The eye as just drawn, for the mouse pointer's ray.
  const NQ::Camera& camera = *m_core->GetCamera();
  MonitorLaser* laser = m_core->GetMonitorLaser();
  const glm::vec3 eye(camera.GetInverseViewMatrix()[3]);
  if (view == 0) {
    laser->SetFirstEyePosition(eye);
    laser->SetFirstEyeProjection(camera.GetProjectionMatrix());
    laser->SetFirstEyeView(camera.GetViewMatrix());
  } else {
    laser->SetSecondEyePosition(eye);
    laser->SetSecondEyeProjection(camera.GetProjectionMatrix());
    laser->SetSecondEyeView(camera.GetViewMatrix());
  }
  if (msaa) {
    m_vr->EndEyeMultisampled(view, kResolveSamples);
  } else {
    m_vr->EndEye(view);
  }
}

void vqApplication::DrawTools(NQ::Camera& camera) {
  if (!m_toolchain) return;
  const VRSelector* selector = m_core->GetVRSelector();
  if (selector != nullptr && selector->ShouldUseVirtualDisplay()) m_toolchain->DrawToolScenes(&camera);
  m_toolchain->Draw(&camera);
}

void vqApplication::NonGUIDraw(uint32_t depthTexture, bool msaa, bool, bool offscreen, bool captureView, float fov) {
  if (msaa) {
    glEnable(GL_MULTISAMPLE);
  } else {
    glDisable(GL_MULTISAMPLE);
  }
  const FrameFacts facts = ReadFrameFacts();
  ShowKeyFrameCaptureProgress(*m_core, captureView, facts.capturing);
  glEnable(GL_STENCIL_TEST);
  glViewport(0, 0, m_vrSizes.m_framebufferWidth, m_vrSizes.m_framebufferHeight);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_FRAMEBUFFER_SRGB);
  glStencilOp(GL_KEEP, GL_REPLACE, GL_REPLACE);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glStencilMask(0);
  // The studio camera films flat.
  const DroneCamera* drone = m_core->GetDroneCamera();
  const bool droneFilming = drone != nullptr && drone->GetIsDroneEnabled();
  const bool anaglyph = (facts.captureMode == "Anaglyph" && offscreen && facts.capturing) ||
                        (ConfigManager::GetBoolVariable("cameraToolAnaglyph") && offscreen && !facts.capturing &&
                         !droneFilming);
  NQ::Camera* camera = m_core->GetCamera();
  const glm::vec3 savedPosition = camera->GetPosition();
  const glm::vec3 savedDirection = camera->GetDirection();
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  const bool previewCamera = keyFrames != nullptr && keyFrames->GetIsCapturingPreview();
  SetUpCamera(offscreen, captureView, anaglyph, fov);
  // The sky first: it lies behind everything and writes no depth.
  DrawSky(*camera, facts.thumbnail);
  // The scene's other passes (tools, avatars, menus, projects) join around
  // the room's geometry in their order as their services are built.
  DrawRoom(facts.thumbnail);
  DrawPodium(facts.capturing);
  DrawDroneModel(captureView && facts.capturing && NarrationState(*m_core) == NarrationPlayer::Playing);
  DrawTools(*camera);
  if (HUD* hud = m_core->GetHUD(); hud != nullptr && ConfigManager::GetBoolVariable("renderScaleBar")) hud->NonGUIDraw();
  // What the user wears on the wrist, in VR only: before the geometry,
  // which draws the flip menu's labels, and the markers it queues.
  if (const VRSelector* selector = m_core->GetVRSelector(); selector != nullptr && selector->ShouldUseVirtualDisplay()) {
    m_core->GetWristwatch()->NonGUIDraw();
    m_core->GetFlipMenu()->NonGUIDraw();
  }
  if (Tablet* tablet = m_core->GetTablet()) tablet->NonGUIDraw();
  m_core->GetGeometryRenderer()->Draw(*camera);
  DrawOtherUsers(*camera);
  if (captureView) DrawPresenterMesh(*camera);
  // The volumes blend over the opaque scene, hidden where it lies in front.
  ChooseVolumeHeads(*m_core, captureView);
  DrawOpenProjects(*m_core, depthTexture, msaa, camera);
  DrawHighlightedMeshes(*m_core, *camera);
  // The states' own scene parts, then the menus over the scene, on their
  // panels in the room.
  MenuStateMachine* menus = m_core->GetMenuStateMachine();
  menus->OnNonUIRender(camera);
  DrawGUI(!captureView, true);
  menus->OnNarratorUIRender(camera);
  DrawMenuPanelDepth(*menus, camera, captureView);
  // After the display, which queues its radial menus' markers as it draws.
  if (PrimativeMeshRenderer* spheres = m_core->GetInstancedMeshRenderer(); spheres != nullptr && m_sceneQueue) {
    // Markers show through what stands in front of them.
    glDisable(GL_DEPTH_TEST);
    spheres->Draw(*m_sceneQueue);
    glEnable(GL_DEPTH_TEST);
  }
  if (!offscreen && !captureView) DrawPostProcessing();
  if (anaglyph || previewCamera) {
    camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
    camera->SetDirection(savedDirection);
    camera->SetPosition(savedPosition);
  }
  CheckGLErrors(false);
  glStencilMask(255);
  glStencilFunc(GL_ALWAYS, 1, 255);
}

void vqApplication::DrawGUI(bool drawMenus, bool) {
  glEnable(GL_FRAMEBUFFER_SRGB);
  if (drawMenus) m_core->GetMenuStateMachine()->OnUIRender(m_core->GetCamera());
  glEnable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  CheckGLErrors(false);
}

// The menu panels once more, into the depth buffer only, so that nothing
// drawn after them (the markers, what the states draw) covers them: all of
// them while the menu is open, otherwise the ones held up without it
// (locked tool menus, the podium, a prompt).
void vqApplication::DrawMenuPanelDepth(const MenuStateMachine& menus, NQ::Camera* camera, bool captureView) {
  VirtualDisplay* display = m_core->GetVirtualDisplay();
  const bool open = menus.IsMenuOpen() && !captureView;
  if (!open && !display->HasHandleMenu()) return;
  GLboolean colourMask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  glDepthRange(0.0, 0.0);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  display->Draw(camera, open, false);
  glDepthRange(0.0, 1.0);
  glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
}

void vqApplication::DrawOtherUsers(const NQ::Camera& camera) {
  using R = StateSync::GlobalStateRecord;
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  StateSync::WorldState* world = m_core->GetWorldState();
  AvatarManager* avatars = m_core->GetAvatarManager();
  const int self = client->GetUserId();
  // A narration shows its narrator, who recorded in slot 0.
  const bool narrating = IsNarrationShown(*m_core);
  if ((self <= 0 && !narrating) || !world->GlobalBytes()) return;
  // The chairs the room placed for its seating this frame; seats are at the
  // origin unless it placed exactly ten.
  const RoomManager* room = m_core->GetRoom();
  const ChairTransforms chairs = room != nullptr ? room->GetChairTransforms() : ChairTransforms();
  const uint32_t occupied = client->GetClientSlots() | (narrating ? 1u : 0u);
  for (int slot = narrating ? 0 : 1; slot < R::kUserSlots; ++slot) {
    const bool narrator = narrating && slot == 0;
    if ((slot == self && !narrator) || (occupied & (1u << slot)) == 0 || !avatars->HasUserAvatar(slot)) continue;
    glm::mat4 transform = world->GetField<glm::mat4>(R::HeadTransform + slot * R::kMat4Bytes);
    if (world->GetIsMirrorModeEnabled()) PlaceInSeat(transform, slot, self, chairs);
    const float voice = static_cast<float>(world->GetField<int32_t>(R::UserAudioBufferMeans + slot * 4)) / 8192.0f;
    const auto emotion = static_cast<Avatar::Emotion>(world->GetField<int8_t>(R::UserEmotions + slot));
    avatars->Draw(camera, slot, transform, voice, emotion);
  }
}

// The studio camera chose the mesh over the glow figure this frame.
void vqApplication::DrawPresenterMesh(const NQ::Camera& camera) {
  const DroneCamera* drone = m_core->GetDroneCamera();
  AvatarManager* avatars = m_core->GetAvatarManager();
  if (drone == nullptr || avatars == nullptr || !drone->GetIsDroneEnabled() || !drone->GetShouldDrawAvatarMesh()) return;
  avatars->Draw(camera, -1, drone->GetAvatarHead(), drone->GetAvatarMouthOpen(),
                static_cast<Avatar::Emotion>(drone->GetAvatarEmotion()));
}

// On-screen views of a two-eye back end take the camera from the eye's
// pose (the headset case; menus in VR and the screen saver join it with
// their services). Every other view looks up along +Z with the perspective
// of `fov` over the VR viewport, its eye moved for an anaglyph view.
void vqApplication::SetUpCamera(bool offscreen, bool captureView, bool anaglyph, float fov) {
  NQ::Camera* camera = m_core->GetCamera();
  if (m_vr->GetEyeCount() == 2 && !offscreen && !captureView) {
    m_cameraController->UpdateCamera();
    camera->UpdateProjectionMatrix();
    return;
  }
  const KeyFrameManager* keyFrames = m_core->GetKeyFrameManager();
  if (keyFrames != nullptr && keyFrames->GetIsCapturingPreview()) {
    // The preview shows what the camera of the key frame added last sees.
    const glm::mat4 keyFrameCamera = keyFrames->GetLastAddedCameraTransform();
    camera->SetPosition(glm::vec3(keyFrameCamera[3]));
    camera->SetUp(glm::vec3(keyFrameCamera[1]));
    camera->SetDirection(-glm::vec3(keyFrameCamera[2]));
  } else {
    camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));
  }
  if (anaglyph) {
    const float sign = m_vr->GetCurrentEye() == 1 ? 1.0f : -1.0f;
    const glm::vec3 right = glm::vec3(camera->GetInverseViewMatrix()[0]);
    const glm::vec3 direction = camera->GetDirection();
    camera->SetPosition(camera->GetPosition() + right * (sign * 0.5f * m_vr->GetEyeSeparation()));
    const glm::vec3 turned = direction * std::cos(kAnaglyphEyeTurn) - right * (sign * std::sin(kAnaglyphEyeTurn));
    camera->SetDirection(turned);
  }
  const float width = static_cast<float>(m_vrSizes.m_framebufferWidth);
  const float height = static_cast<float>(m_vrSizes.m_framebufferHeight);
  camera->SetPerspective(fov, height > 0.0f ? width / height : 1.0f);
  camera->SetPixelsPerRadian(height * kPixelsPerRadianPerPixel);
  camera->UpdateViewMatrix();
  camera->UpdateProjectionMatrix();
}

// The projects the room or a replayed narration names open from the local
// library; a name the library lacks opens the placeholder projects, so that
// the scene still follows. Presentation projects, renamed by their hash,
// join with the presentation player.
void vqApplication::FollowSharedProjects() {
  const SharedProjectNames names = ReadSharedProjectNames(*m_core);
  const std::string& main = names.main;
  const std::string& attached = names.attached;
  if (AreSharedProjectsChanged(*m_core, names)) {
    const VolumeLibrary* library = m_core->GetVolumeLibrary();
    const std::string mainPath = library->GetEntry(main).path;
    const std::string attachedPath = library->GetEntry(attached).path;
    const bool mainMissing = mainPath.empty() && main != "\n";
    const bool attachedMissing = attachedPath.empty() && !attached.empty() && attached != "\n";
    KeepRoomItemsOfUnsharedProjects(*m_core, m_roomShownProjects);
    m_roomShownProjects = names;
    CloseOpenedProject();
    ReportMissingSharedProjects(main, attached, mainMissing, attachedMissing);
    if (mainMissing || attachedMissing) {
      const auto placeholder = [](const char* name) {
        return NQ::FileSystem::GetAbsolutePath(name, NQ::Location::ProgramData).string();
      };
      OpenProjectByPath(placeholder("empty.vqr"), attachedPath.empty() ? std::string() : placeholder("empty2.vqr"),
                        true);
    } else if (!mainPath.empty()) {
      OpenProjectByPath(mainPath, attachedPath, false);
    }
    return;
  }
  m_roomShownProjects = names;
  if (main.empty() && m_core->GetProject() != nullptr && !IsNarrationShown(*m_core)) CloseOpenedProject();
}

void vqApplication::ReportMissingSharedProjects(const std::string& main, const std::string& attached,
                                                bool mainMissing, bool attachedMissing) {
  std::string missing;
  for (const auto& [name, isMissing] : {std::pair{main, mainMissing}, std::pair{attached, attachedMissing}}) {
    if (isMissing) missing += (missing.empty() ? "\"" : ", \"") + name + "\"";
  }
  if (missing == m_reportedMissingProjects) return;
  m_reportedMissingProjects = missing;
  if (missing.empty()) return;
  const std::string text = "Not in this engine's library, shown as a placeholder: the shared project " + missing;
  Log(1, "%s", text.c_str());
  if (HUD* hud = m_core->GetHUD()) hud->ShowWarning(text, kMissingProjectWarningMs);
}

// While a narration plays or the user is in a room the shared scene picks
// the sky and the room: a shared id of 8 to 15 keeps only the room's floor
// and TV and selects the sky of the id minus 8.
int32_t vqApplication::FrameSkyboxID() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const bool shared = IsNarrationShown(*m_core) || (client != nullptr && client->GetState() == MultiplayerClient::Connected);
  const StateSync::WorldState* world = m_core->GetWorldState();
  if (!shared || world == nullptr || world->GlobalBytes() == nullptr) return ConfigManager::GetIntVariable("skyboxID");
  using R = StateSync::GlobalStateRecord;
  const int32_t id = world->GetField<int32_t>(R::SkyboxID);
  const bool keepFloorAndTV = id >= kSharedSkyboxKeepTVBit && id < 2 * kSharedSkyboxKeepTVBit;
  if (RoomManager* room = m_core->GetRoom()) {
    room->SetRoomVisibleState(world->GetField<uint8_t>(R::IsRoomOn) != 0);
    if (room->GetKeepTVandFloor() != keepFloorAndTV) room->KeepFloorAndTV(keepFloorAndTV);
  }
  return keepFloorAndTV ? id - kSharedSkyboxKeepTVBit : id;
}

void vqApplication::DrawSky(const NQ::Camera& camera, bool thumbnail) {
  int32_t id = FrameSkyboxID();
  NoteSkyboxChange(id);
  if (thumbnail || m_sceneQueue == nullptr) return;
  // In passthrough the headset shows the real room behind a keyed colour.
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const StateSync::WorldState* world = m_core->GetWorldState();
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected && world != nullptr &&
      world->GlobalBytes() != nullptr &&
      world->GetField<uint8_t>(StateSync::GlobalStateRecord::IsPassthroughModeEnabled) != 0) {
    id = NQ::Skybox::kGreenScreen;
  }
  m_sceneQueue->DrawSkybox(camera, id);
}

// Without a sky to look at the room shows its solid wall, and the
// configuration menu's rendering tab, which shows the chosen sky, is
// refreshed. A recording replays the sky it records, so it leaves both be.
void vqApplication::NoteSkyboxChange(int32_t id) {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client != nullptr && client->GetState() == MultiplayerClient::Recording) return;
  if (id == m_lastSkyboxID) return;
  m_lastSkyboxID = id;
  if (RoomManager* room = m_core->GetRoom()) room->HideWindows(id < 0);
  RefreshRenderingTab(*m_core);
}

void vqApplication::DrawRoom(bool thumbnail) {
  RoomManager* room = m_core->GetRoom();
  if (room == nullptr || m_sceneQueue == nullptr) return;
  NQ::SceneNode* node = thumbnail ? nullptr : room->GetNode();
  if (node != nullptr) {
    m_sceneQueue->AddNode(*node);
    m_sceneQueue->Draw(*m_core->GetCamera());
  }
  room->RenderNodes(m_sceneQueue.get());
}

// A video of a narration being played back films the recorded scene,
// where the studio camera is not.
// In a headset only, and never into a key-frame video.
void vqApplication::DrawPodium(bool capturing) {
  Podium* podium = m_core->GetPodium();
  const VRSelector* selector = m_core->GetVRSelector();
  if (podium == nullptr || capturing || !podium->GetEnabled() || m_sceneQueue == nullptr) return;
  if (selector == nullptr || !selector->ShouldUseVirtualDisplay()) return;
  podium->Draw(*m_sceneQueue);
}

void vqApplication::DrawDroneModel(bool narrationVideo) {
  const DroneCamera* drone = m_core->GetDroneCamera();
  NQ::SceneNode* node = drone != nullptr ? drone->GetNode() : nullptr;
  if (narrationVideo || node == nullptr || !drone->GetIsDroneEnabled() || !node->m_visible || !m_sceneQueue) return;
  m_sceneQueue->AddNode(*node);
  m_sceneQueue->Draw(*m_core->GetCamera());
}

void vqApplication::DrawPostProcessing() {
  if (!m_postProcessFBO) return;
  m_postProcessing.DrawFrame(*m_postProcessFBO, m_vrSizes.m_windowWidth, m_vrSizes.m_windowHeight);
}
