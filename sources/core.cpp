#include "core.h"

#include <functional>
#include <utility>

#include "audio/audiorecorder.h"
#include "audio/audioscene.h"
#include "audio/mp4decoder.h"
#include "audio/multiplayer/multiplayervoiceroom.h"
#include "audio/wavewriter.h"
#include "avatarmanager/avatarmanager.h"
#include "aws/ec2handler.h"
#include "aws/s3handler.h"
#include "aws/ssmhandler.h"
#include "avatarmanager/avatarseat.h"
#include "capture/capturemanager.h"
#include "capture/confettimanager.h"
#include "capture/dronecamera.h"
#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "capture/podium.h"
#include "corestudiostate.h"
#include "corevideopresenter.h"
#include "cards/cardmanager.h"
#include "cards/legacydatabaseimport.h"
#include "classroomsync/classroomfilesync.h"
#include "cloudxr/cloudxrconcierge.h"
#include "cloudxr/dashboardreporter.h"
#include "datalibraries/exerciselibrary.h"
#include "datalibraries/narrationlibrary.h"
#include "datalibraries/presentationlibrary.h"
#include "datalibraries/pythonscriptlibrary.h"
#include "datalibraries/questionlibrary.h"
#include "datalibraries/shadersettinglibrary.h"
#include "datalibraries/supplementallibrary.h"
#include "datalibraries/teleprompterscriptlibrary.h"
#include "datalibraries/volumelibrary.h"
#include "coreexhibitstation.h"
#include "keyframes/keyframemanager.h"
#include "misc/csharpcallback.h"
#include "fontstyles.h"
#include "foundation/learningmodules/exercisekinds.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/voxels/autoannotation/voicetotext/whisperrunner.h"
#include "foundation/voxels/octreedriver/glvideomemoryquery.h"
#include "foundation/voxels/projectregions/maskoctreerasterextractor.h"
#include "geometryrenderer/usergeometry/clientgeometryroom.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "ipc/channel/nnglistener.h"
#include "ipc/channel/remoteaddress.h"
#include "ipc/channel/remotecommand.h"
#include "ipc/remotecommandfactory.h"
#include "ipc/remotecommandtimeout.h"
#include "materialmanager/materialfactory.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/serversecretaryrelay.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqvr/oculusvr/oculusruntime.h"
#include "nqframework/nqvr/vivevr/openvrruntime.h"
#include "presentations/presentationmanager.h"
#include "presentations/teleprompter.h"
#include "presentations/supplementalfilepreview.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "online/authenticator/authenticatorcredentialsource.h"
#include "kelvarn/kelvarnrelay.h"
#include "online/authenticator/userauthenticator.h"
#include "online/cloudlibrary/presentationsdatasupplier.h"
#include "online/cloudlibrary/viewdatasupplier.h"
#include "online/ddehandler/ddehandler.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "scene/inputmanager.h"
#include "scene/labeltexturefactory.h"
#include "scene/monitorlaser.h"
#include "scene/primativemeshrenderer.h"
#include "roomdisplayimage.h"
#include "scene/roommanager.h"
#include "screensaver.h"
#include "sphinxvoicecontroller/voicecommandmanager.h"
#include "statesync/worldstate.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/flipmenu.h"
#include "virtualdisplay/tablet.h"
#include "virtualdisplay/virtualdisplay.h"
#include "virtualdisplay/voiceprompt.h"
#include "virtualdisplay/wristwatch.h"
#include "vrselector/coreselectorsurroundings.h"
#include "vrselector/vrselector.h"

namespace {

Core::LifecycleObserver g_observer = nullptr;

// A headset entered while no project is open: the room's TV tells what
// its users can say with it.
void ShowHeadsetVoiceCommands(const Core& core, VRSelector::State state) {
  RoomManager* const room = core.GetRoom();
  if (room == nullptr || core.GetProject() != nullptr) return;
  const Raster picture =
      ReadRoomDisplayResource(state == VRSelector::Oculus ? "VoiceCommandTVOculus.png" : "VoiceCommandTVSteam.png");
  if (picture.Valid()) room->ShowVoiceCommands(picture);
}

void Notify(bool created, const char* service) {
  if (g_observer != nullptr) g_observer(created, service);
}

// A library file the engine cannot use must not keep the engine from
// starting: the library then starts empty.
template <class Library>
void MakeLibrary(std::unique_ptr<Library>& library, const char* service) {
  library = std::make_unique<Library>();
  try {
    library->ReloadLibrary();
  } catch (const std::exception& error) {
    LOG_ERROR("The %s could not be loaded: %s", service, error.what());
  }
}

// Both displays have the same layout; each has a handle of its own in the
// object scene, which moves the display when it is dragged.
std::unique_ptr<VirtualDisplay> MakeVirtualDisplay(Core& core) {
  auto display = std::make_unique<VirtualDisplay>();
  display->Init(&core, core.GetMaterialFactory(), 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
  auto handle = std::make_shared<InteractivePoint>();
  core.GetObjectScene()->AddObject(handle, "Default");
  display->SetHandleObject(handle);
  return display;
}

// What the VR selector's dashboard reports carry, read from the services
// when a report goes out.
std::function<DashboardReporter::Facts()> DashboardFactsOf(Core& core) {
  return [&core] {
    DashboardReporter::Facts facts;
    if (const S3Handler* storage = core.GetS3Handler()) facts.identifier = storage->GetUserID();
    if (const UserAuthenticator* account = core.GetUserAuthenticator()) facts.adminId = account->GetAdminID();
    if (const PresentationManager* presentations = core.GetPresentationManager()) {
      facts.presentationName = presentations->GetCurrentPresentation().header.title;
      facts.position = presentations->GetElapsedSeconds();
      facts.duration = presentations->GetCurrentPlayingPresentationDuration();
    }
    if (const BaseProject* project = core.GetProject()) facts.projectName = project->GetProjectName();
    return facts;
  };
}

// The cloud handlers sign their requests with the signed-in user's keys:
// each sign-in hands them the account's sets anew, a sign-out takes them
// back (cancelling the storage transfers), and an account remembered from
// the last run is signed in from the start.
void GiveCloudHandlersTheAccount(Core& core, bool signedIn) {
  const auto follow = [signedIn](auto* handler) {
    if (handler == nullptr) return;
    if (signedIn) {
      handler->SetCredentials();
    } else {
      handler->ClearCredentials();
    }
  };
  follow(core.GetS3Handler());
  follow(core.GetEC2Handler());
  follow(core.GetSSMHandler());
}

void FollowTheSignIn(Core& core) {
  UserAuthenticator* account = core.GetUserAuthenticator();
  if (account == nullptr) return;
  account->SetSignInListener([&core](bool signedIn) { GiveCloudHandlersTheAccount(core, signedIn); });
  if (account->IsLoggedIn()) GiveCloudHandlersTheAccount(core, true);
}

template <class T>
bool Release(std::unique_ptr<T>& service) {
  const bool held = service != nullptr;
  service.reset();
  return held;
}

}  // namespace

// One construction step: the service it makes and how. `runtime` steps run
// only in a Core with its own window and GL context. A new service goes in
// at its step here, into the teardown table below, and gets its member and
// accessor in core.h.
struct Core::Step {
  int number;
  const char* service;
  bool runtime;
  void (*create)(Core& core);
};

// clang-format off
const Core::Step Core::kSteps[] = {
    {1, "font styles", true,
     [](Core&) {
       // The text engine's atlas is a texture: a Core built off-screen
       // leaves the fonts to a later LoadFontStyles.
       if (HasCurrentGLContext()) LoadFontStyles();
     }},
    {2, "VolumeLibrary", false, [](Core& core) { MakeLibrary(core.m_volumeLibrary, "volume library"); }},
    {3, "SupplementalLibrary", false,
     [](Core& core) { MakeLibrary(core.m_supplementalLibrary, "supplemental library"); }},
    {4, "NarrationLibrary", false, [](Core& core) { MakeLibrary(core.m_narrationLibrary, "narration library"); }},
    {5, "PresentationLibrary", false,
     [](Core& core) { MakeLibrary(core.m_presentationLibrary, "presentation library"); }},
    {6, "PythonScriptLibrary", false,
     [](Core& core) { MakeLibrary(core.m_pythonScriptLibrary, "Python script library"); }},
    {7, "TeleprompterScriptLibrary", false,
     [](Core& core) { MakeLibrary(core.m_teleprompterScriptLibrary, "teleprompter script library"); }},
    {8, "ShaderSettingLibrary", false,
     [](Core& core) { MakeLibrary(core.m_shaderSettingLibrary, "shader setting library"); }},
    {9, "ExerciseLibrary", false, [](Core& core) { MakeLibrary(core.m_exerciseLibrary, "exercise library"); }},
    {10, "QuestionLibrary", false, [](Core& core) { MakeLibrary(core.m_questionLibrary, "question library"); }},
    {11, "questions converted into exercises", false,
     [](Core& core) {
       const auto& questions = core.m_questionLibrary->GetEntries();
       if (!questions.empty()) core.m_exerciseLibrary->ConvertFromQuestionLibrary(questions);
     }},
    // Before the core's own card manager opens the card store.
    {12, "legacy local database import", true, [](Core&) { ImportLegacyLocalDatabase(); }},
    {13, "NQ::EventManager", true,
     [](Core& core) { core.m_eventManager = std::make_unique<NQ::EventManager>(); }},
    {14, "GeometryRenderer", true,
     [](Core& core) {
       core.m_geometryRenderer = std::make_unique<GeometryRenderer>(0);
       // Without a context (a Core built off-screen) the first draw loads them.
       if (HasCurrentGLContext()) core.m_geometryRenderer->LoadShaders();
     }},
    {15, "UserGeometrySync", true,
     [](Core& core) { core.m_userGeometrySync = std::make_unique<UserGeometrySync>(&core); }},
    {16, "InputManager", true,
     [](Core& core) {
       core.m_inputManager = std::make_unique<InputManager>();
       core.m_inputManager->SubscribeTo(*core.m_eventManager);
     }},
    {17, "material factory", true,
     [](Core& core) {
       // Its kinds compile their programs: a Core built off-screen has none.
       if (HasCurrentGLContext()) core.m_materialFactory = std::make_unique<MaterialFactory>();
     }},
    {18, "ObjectScene", true, [](Core& core) { core.m_objectScene = std::make_unique<ObjectScene>(); }},
    {19, "main VirtualDisplay", true, [](Core& core) { core.m_virtualDisplay = MakeVirtualDisplay(core); }},
    {20, "narrator's VirtualDisplay", true,
     [](Core& core) { core.m_narratorVirtualDisplay = MakeVirtualDisplay(core); }},
    {21, "Tablet", true,
     [](Core& core) {
       // Its screen, model and shader are GL resources: a Core built off-screen has none.
       if (!HasCurrentGLContext()) return;
       core.m_tablet = std::make_unique<Tablet>(&core);
       core.m_tablet->Init(glm::ivec2(780, 520), glm::ivec2(72, 72));
     }},
    {22, "Wristwatch", true,
     [](Core& core) {
       core.m_wristwatch = std::make_unique<Wristwatch>(&core);
       // Its digits and model are GL resources: a Core built off-screen has none.
       if (HasCurrentGLContext()) core.m_wristwatch->Init();
     }},
    {23, "AudioRecorder", true, [](Core& core) { core.m_audioRecorder = std::make_unique<AudioRecorder>(); }},
    {24, "WaveWriter", true, [](Core& core) { core.m_waveWriter = std::make_unique<WaveWriter>(); }},
    {25, "MenuStateMachine", true,
     [](Core& core) {
       core.m_menuStateMachine = std::make_unique<MenuStateMachine>(core.m_virtualDisplay.get());
       core.m_menuStateMachine->SetNarratorVirtualDisplay(core.m_narratorVirtualDisplay.get());
       core.m_menuStateMachine->InjectCore(&core);
     }},
    {26, "RoomManager", true,
     [](Core& core) {
       // Its models and TV are GL resources: a Core built off-screen has none.
       if (!HasCurrentGLContext()) return;
       core.m_room = std::make_unique<RoomManager>();
       core.m_room->Init(&core);
     }},
    {27, "UserAuthenticator", true,
     [](Core& core) { core.m_userAuthenticator = std::make_unique<UserAuthenticator>(); }},
    {28, "KelvarnRelay", true,
     [](Core& core) {
       core.m_kelvarnRelay = std::make_unique<KelvarnRelay>();
       core.m_kelvarnRelay->SetRoomManager(core.GetProgressSink(), core.m_userAuthenticator.get());
     }},
    {29, "NQ::VRWorldTransform", true,
     [](Core& core) { core.m_vrWorldTransform = std::make_unique<NQ::VRWorldTransform>(); }},
    {30, "LabelTextureFactory", true,
     [](Core& core) {
       if (!HasCurrentGLContext()) return;
       core.m_labelTextureFactory = std::make_unique<LabelTextureFactory>();
       core.m_labelTextureFactory->Init();
     }},
    {31, "VoiceCmd::VoiceCommandManager", true,
     [](Core& core) {
       // The handlers reach the manager through the Core while they register.
       core.m_voiceCommandManager = std::make_unique<VoiceCmd::VoiceCommandManager>(&core);
       core.m_voiceCommandManager->RegisterHandlers();
     }},
    {32, "NQ::Camera", true, [](Core& core) { core.m_camera = std::make_unique<NQ::Camera>(); }},
    {33, "KeyFrameManager", true,
     [](Core& core) { core.m_keyFrameManager = std::make_unique<KeyFrameManager>(&core); }},
    {34, "VRSelector", true,
     [](Core& core) {
       core.m_openVRRuntime = NQ::OpenVR::CreatePlatformRuntime();
       core.m_oculusRuntime = NQ::Oculus::CreatePlatformRuntime();
       core.m_vrSelector =
           std::make_unique<VRSelector>(*core.m_openVRRuntime, *core.m_oculusRuntime, core.m_camera.get());
       core.m_vrSelector->SetControllerTypeCallback([&core](int32_t type) {
         if (core.m_wristwatch) core.m_wristwatch->SetControllerType(type);
       });
       core.m_vrSelector->SetHeadsetCallback(
           [&core](VRSelector::State state) { ShowHeadsetVoiceCommands(core, state); });
       core.m_vrSelector->SetSurroundings(std::make_unique<CoreSelectorSurroundings>(core));
     }},
    {35, "CardManager", true,
     [](Core& core) {
       core.m_cardManager = std::make_unique<CardManager>(&core);
       if (core.m_volumeLibrary == nullptr) return;
       core.m_volumeLibrary->SetRenameListener([&core](const std::string& oldName, const std::string& newName) {
         if (core.m_cardManager) core.m_cardManager->RenameProject(oldName, newName);
         if (core.m_narrationLibrary) core.m_narrationLibrary->RenameProject(oldName, newName);
         if (core.m_exerciseLibrary) core.m_exerciseLibrary->RenameProject(oldName, newName);
       });
     }},
    {36, "MonitorLaser", true, [](Core& core) { core.m_monitorLaser = std::make_unique<MonitorLaser>(&core); }},
    {37, "ScreenSaver", true,
     [](Core& core) {
       core.m_exhibitStation = std::make_unique<CoreExhibitStation>(&core);
       core.m_screenSaver = std::make_unique<ScreenSaver>(core.m_exhibitStation.get());
     }},
    {38, "CaptureManager", true,
     [](Core& core) {
       core.m_captureManager = std::make_unique<CaptureManager>(&core);
       core.m_captureManager->SetTimeline(core.m_keyFrameManager.get());
     }},
    {39, "ImageRender", true,
     [](Core& core) {
       core.m_imageRender = std::make_unique<ImageRender>(core.m_geometryRenderer.get(), [&core] {
         const VRSelector* selector = core.GetVRSelector();
         return selector != nullptr && selector->ShouldUseVirtualDisplay();
       });
     }},
    {40, "AvatarManager", true,
     [](Core& core) { core.m_avatarManager = std::make_unique<AvatarManager>(&core); }},
    {41, "DroneCamera", true, [](Core& core) { core.m_droneCamera = std::make_unique<DroneCamera>(&core); }},
    {42, "Teleprompter", true,
     [](Core& core) {
       core.m_teleprompter = std::make_unique<Teleprompter>(&core);
       core.m_teleprompter->Load();
     }},
    {43, "AudioScene", true,
     [](Core& core) {
       // The multiplayer client, world state, narration player, studio and
       // capture manager come later: the room looks them up at each call.
       core.m_voiceRoom = std::make_unique<MultiplayerVoiceRoom>(&core);
       AudioScene::Links links;
       links.room = core.m_voiceRoom.get();
       links.recorder = core.m_audioRecorder.get();
       links.waveWriter = core.m_waveWriter.get();
       links.headPosition = [&core] {
         return core.m_vrWorldTransform ? core.m_vrWorldTransform->GetWorldHeadPosition() : glm::vec3(0.0f);
       };
       links.placeHeadForMirror = [&core](glm::mat4& head, int slot, int localSlot) {
         if (core.m_room) PlaceInSeat(head, slot, localSlot, core.m_room->GetChairTransforms());
       };
       links.torchMode = WhisperRunner::ListensFor(core.m_torchMode);
       links.capture = core.m_captureManager.get();
       core.m_audioScene = std::make_unique<AudioScene>(links);
       core.m_studioState = std::make_unique<CoreStudioState>(&core);
       core.m_audioScene->SetStudio(core.m_studioState.get());
     }},
    {44, "NarrationPlayer", true,
     [](Core& core) {
       core.m_narrationPlayer = std::make_unique<NarrationPlayer>(&core);
       core.m_audioScene->SetNarration(core.m_narrationPlayer.get());
     }},
    {45, "MultiplayerServer", true,
     [](Core& core) { core.m_localServer = std::make_unique<MultiplayerServer>(); }},
    {46, "StateSync::WorldState", true,
     [](Core& core) {
       core.m_worldState = std::make_unique<StateSync::WorldState>();
       core.m_worldState->ResetToDefaults();
     }},
    {47, "MultiplayerClient", true,
     [](Core& core) {
       core.m_multiplayerClient = std::make_unique<MultiplayerClient>(core.m_worldState.get());
       core.m_geometryRoom =
           std::make_unique<ClientGeometryRoom>(core.m_multiplayerClient.get(), core.m_narrationPlayer.get());
       core.m_userGeometrySync->SetRoom(core.m_geometryRoom.get());
     }},
    // Reads the length of the supplemental library's active file list.
    {48, "SupplementalFileManager", true,
     [](Core& core) { core.m_supplementalFileManager = std::make_unique<SupplementalFileManager>(&core); }},
    {49, "PresentationManager", true,
     [](Core& core) { core.m_presentationManager = std::make_unique<PresentationManager>(&core); }},
    {50, "ConfettiManager", true,
     [](Core& core) { core.m_confettiManager = std::make_unique<ConfettiManager>(&core); }},
    {51, "ServerSecretaryRelay", true,
     [](Core& core) { core.m_serverSecretaryRelay = std::make_unique<ServerSecretaryRelay>(); }},
    {52, "HUD", true,
     [](Core& core) {
       if (!HasCurrentGLContext()) return;
       core.m_hud = std::make_unique<HUD>(&core);
       core.m_hud->Init(glm::ivec2(1920, 1080), glm::ivec2(50, 50));
     }},
    {53, "DDEHandler", true, [](Core& core) { core.m_ddeHandler = std::make_unique<DDEHandler>(&core); }},
    {54, "ViewDataSupplier", true,
     [](Core& core) { core.m_viewDataSupplier = std::make_unique<ViewDataSupplier>(core.m_userAuthenticator.get()); }},
    {55, "PresentationsDataSupplier", true,
     [](Core& core) {
       core.m_presentationsDataSupplier = std::make_unique<PresentationsDataSupplier>(core.m_userAuthenticator.get());
     }},
    {56, "NNGListener", true,
     [](Core& core) {
       // The channel waits a little longer than the commands themselves,
       // so a command's own time-out reply reaches the peer first.
       core.m_nngListener = std::make_unique<NNGListener>(
           [&core](int32_t type) { return CreateRemoteCommand(type, &core); }, RemoteChannel::Address(),
           RemoteCommandTimeout() + std::chrono::seconds(5));
     }},
    {57, "ImageArc", true,
     [](Core& core) {
       core.m_imageArc = std::make_unique<ImageArc>(core.m_imageRender.get(), [&core] {
         const Preview* preview = core.GetPreview();
         return preview != nullptr && preview->UseMirroredArc();
       });
     }},
    // Its textures need the GL context.
    {58, "Preview", true,
     [](Core& core) {
       if (!HasCurrentGLContext()) return;
       auto preview = std::make_unique<SupplementalFilePreview>();
       preview->SetCore(&core);
       preview->Init();
       core.m_supplementalFilePreview = preview.get();
       core.m_preview = std::move(preview);
     }},
    // Keeps the preview just made as its recorder mode's; its models and
    // labels need the GL context.
    {59, "Podium", true,
     [](Core& core) {
       if (HasCurrentGLContext()) core.m_podium = std::make_unique<Podium>(&core);
     }},
    {60, "PrimativeMeshRenderer", true,
     [](Core& core) {
       if (HasCurrentGLContext()) core.m_instancedMeshRenderer = std::make_unique<PrimativeMeshRenderer>(&core);
     }},
    {61, "ConfirmationPrompt", true,
     [](Core& core) { core.m_confirmationPrompt = std::make_unique<ConfirmationPrompt>(&core); }},
    {62, "VoicePrompt", true,
     [](Core& core) {
       core.m_voicePrompt = std::make_unique<VoicePrompt>(&core);
       core.m_menuStateMachine->SetVoicePrompt(core.m_voicePrompt.get());
     }},
    {63, "FlipMenu", true,
     [](Core& core) {
       core.m_flipMenu = std::make_unique<FlipMenu>(&core);
       core.m_flipMenu->Init();
     }},
    {64, "MaskOctreeRasterExtractor", true,
     [](Core& core) { core.m_maskOctreeExtractor = std::make_unique<MaskOctreeRasterExtractor>(&core); }},
    {65, "S3Handler", true,
     [](Core& core) {
       core.m_awsCredentials = std::make_unique<AuthenticatorCredentialSource>(core.m_userAuthenticator.get());
       core.m_s3Handler = std::make_unique<S3Handler>(core.m_awsCredentials.get());
     }},
    {66, "EC2Handler", true,
     [](Core& core) { core.m_ec2Handler = std::make_unique<EC2Handler>(core.m_awsCredentials.get()); }},
    {67, "SSMHandler", true,
     [](Core& core) {
       core.m_ssmHandler = std::make_unique<SSMHandler>(core.m_awsCredentials.get());
       FollowTheSignIn(core);
     }},
    // The VR selector's unattended reports go to it.
    {68, "CloudXRConcierge", true,
     [](Core& core) {
       core.m_cloudXRConcierge = std::make_unique<CloudXRConcierge>(&core);
       if (core.m_vrSelector) core.m_vrSelector->SetDashboard(core.m_cloudXRConcierge.get(), DashboardFactsOf(core));
     }},
    {69, "MP4Decoder", true,
     [](Core& core) { core.m_mp4Decoder = std::make_unique<MP4Decoder>(std::make_unique<CoreVideoPresenter>(&core)); }},
    {70, "LearningModuleState", true,
     [](Core& core) { core.m_learningModuleState = std::make_unique<LearningModuleState>(&core); }},
    {71, "WhisperRunner", true, [](Core& core) { core.m_whisperRunner = WhisperRunner::Create(&core); }},
    {72, "ClassroomFileSync", true,
     [](Core& core) { core.m_classroomFileSync = std::make_unique<ClassroomFileSync>(&core); }},
    {73, "LearningModuleRecorderState", true,
     [](Core& core) { core.m_learningModuleRecorderState = std::make_unique<LearningModuleRecorderState>(&core); }},
    {74, "NQ::CameraFreeFlightController", true,
     [](Core& core) {
       core.m_cameraController =
           std::make_unique<NQ::CameraFreeFlightController>(core.m_vrWorldTransform.get());
     }},
    {75, "GLVideoMemoryQuery", true,
     [](Core& core) { core.m_videoMemoryQuery = std::make_unique<GLVideoMemoryQuery>(); }},
};
// clang-format on

// One place in the destruction order. `destroy` answers whether there was
// something to destroy.
struct Core::Teardown {
  const char* service;
  bool (*destroy)(Core& core);
};

// clang-format off
const Core::Teardown Core::kTeardown[] = {
    // First: its thread runs remote commands against the other services.
    {"NNGListener", [](Core& core) { return Release(core.m_nngListener); }},
    // A sync run writes the libraries: it ends before they go. Nothing is
    // destroyed here; the sync itself goes later.
    {"ClassroomFileSync run",
     [](Core& core) {
       if (core.m_classroomFileSync) core.m_classroomFileSync->Stop();
       return false;
     }},
    {"VolumeLibrary", [](Core& core) { return Release(core.m_volumeLibrary); }},
    {"main project", [](Core& core) { return core.DestroyMainProject(); }},
    {"attached project", [](Core& core) { return core.DestroyAttachedProject(); }},
    {"LabelTextureFactory", [](Core& core) { return Release(core.m_labelTextureFactory); }},
    {"RoomManager", [](Core& core) { return Release(core.m_room); }},
    {"KelvarnRelay", [](Core& core) { return Release(core.m_kelvarnRelay); }},
    {"UserAuthenticator",
     [](Core& core) {
       // The cloud clients outlive it and may still renew on their threads.
       if (core.m_awsCredentials) core.m_awsCredentials->Detach();
       return Release(core.m_userAuthenticator);
     }},
    {"MenuStateMachine", [](Core& core) { return Release(core.m_menuStateMachine); }},
    {"main VirtualDisplay", [](Core& core) { return Release(core.m_virtualDisplay); }},
    {"narrator's VirtualDisplay", [](Core& core) { return Release(core.m_narratorVirtualDisplay); }},
    {"Tablet", [](Core& core) { return Release(core.m_tablet); }},
    {"Wristwatch", [](Core& core) { return Release(core.m_wristwatch); }},
    {"AudioRecorder", [](Core& core) { return Release(core.m_audioRecorder); }},
    {"WaveWriter", [](Core& core) { return Release(core.m_waveWriter); }},
    {"ObjectScene", [](Core& core) { return Release(core.m_objectScene); }},
    {"material factory", [](Core& core) { return Release(core.m_materialFactory); }},
    {"InputManager", [](Core& core) { return Release(core.m_inputManager); }},
    {"GeometryRenderer", [](Core& core) { return Release(core.m_geometryRenderer); }},
    {"UserGeometrySync", [](Core& core) { return Release(core.m_userGeometrySync); }},
    {"VoiceCmd::VoiceCommandManager", [](Core& core) { return Release(core.m_voiceCommandManager); }},
    {"NQ::VRWorldTransform", [](Core& core) { return Release(core.m_vrWorldTransform); }},
    {"CardManager", [](Core& core) { return Release(core.m_cardManager); }},
    {"KeyFrameManager",
     [](Core& core) {
       // The capture manager, destroyed later, falls back to its idle timeline.
       if (core.m_captureManager) core.m_captureManager->SetTimeline(nullptr);
       return Release(core.m_keyFrameManager);
     }},
    {"VRSelector",
     [](Core& core) {
       // The back end shuts its runtime down first.
       const bool existed = Release(core.m_vrSelector);
       core.m_oculusRuntime.reset();
       core.m_openVRRuntime.reset();
       return existed;
     }},
    {"MonitorLaser", [](Core& core) { return Release(core.m_monitorLaser); }},
    {"ScreenSaver",
     [](Core& core) {
       const bool existed = Release(core.m_screenSaver);
       core.m_exhibitStation.reset();
       return existed;
     }},
    // Before the capture manager its audio feeds and the audio scene whose
    // context holds its source; the scene stops asking it first.
    {"NarrationPlayer",
     [](Core& core) {
       if (core.m_audioScene) core.m_audioScene->SetNarration(nullptr);
       return Release(core.m_narrationPlayer);
     }},
    {"CaptureManager",
     [](Core& core) {
       // The audio scene, destroyed later, stops feeding it first.
       if (core.m_audioScene) core.m_audioScene->SetCaptureSink(nullptr);
       return Release(core.m_captureManager);
     }},
    {"MultiplayerClient",
     [](Core& core) {
       core.m_geometryRoom.reset();
       return Release(core.m_multiplayerClient);
     }},
    {"AudioScene",
     [](Core& core) {
       const bool existed = Release(core.m_audioScene);
       core.m_voiceRoom.reset();
       core.m_studioState.reset();
       return existed;
     }},
    {"MultiplayerServer", [](Core& core) { return Release(core.m_localServer); }},
    {"StateSync::WorldState", [](Core& core) { return Release(core.m_worldState); }},
    {"SupplementalLibrary", [](Core& core) { return Release(core.m_supplementalLibrary); }},
    {"SupplementalFileManager", [](Core& core) { return Release(core.m_supplementalFileManager); }},
    {"NarrationLibrary", [](Core& core) { return Release(core.m_narrationLibrary); }},
    {"ConfettiManager", [](Core& core) { return Release(core.m_confettiManager); }},
    {"PresentationLibrary", [](Core& core) { return Release(core.m_presentationLibrary); }},
    {"PresentationManager", [](Core& core) { return Release(core.m_presentationManager); }},
    {"ServerSecretaryRelay", [](Core& core) { return Release(core.m_serverSecretaryRelay); }},
    {"HUD", [](Core& core) { return Release(core.m_hud); }},
    {"PythonScriptLibrary", [](Core& core) { return Release(core.m_pythonScriptLibrary); }},
    {"TeleprompterScriptLibrary", [](Core& core) { return Release(core.m_teleprompterScriptLibrary); }},
    {"ShaderSettingLibrary", [](Core& core) { return Release(core.m_shaderSettingLibrary); }},
    {"Teleprompter", [](Core& core) { return Release(core.m_teleprompter); }},
    {"DDEHandler", [](Core& core) { return Release(core.m_ddeHandler); }},
    // Before the preview: it leaves the Core the one that is current.
    {"Podium", [](Core& core) { return Release(core.m_podium); }},
    {"Preview",
     [](Core& core) {
       core.m_supplementalFilePreview = nullptr;
       return Release(core.m_preview);
     }},
    {"ViewDataSupplier", [](Core& core) { return Release(core.m_viewDataSupplier); }},
    {"ImageRender", [](Core& core) { return Release(core.m_imageRender); }},
    {"ImageArc", [](Core& core) { return Release(core.m_imageArc); }},
    {"PresentationsDataSupplier", [](Core& core) { return Release(core.m_presentationsDataSupplier); }},
    {"AvatarManager", [](Core& core) { return Release(core.m_avatarManager); }},
    {"DroneCamera", [](Core& core) { return Release(core.m_droneCamera); }},
    {"FlipMenu", [](Core& core) { return Release(core.m_flipMenu); }},
    {"PrimativeMeshRenderer", [](Core& core) { return Release(core.m_instancedMeshRenderer); }},
    {"ConfirmationPrompt", [](Core& core) { return Release(core.m_confirmationPrompt); }},
    {"MaskOctreeRasterExtractor", [](Core& core) { return Release(core.m_maskOctreeExtractor); }},
    {"S3Handler", [](Core& core) { return Release(core.m_s3Handler); }},
    {"EC2Handler", [](Core& core) { return Release(core.m_ec2Handler); }},
    {"SSMHandler",
     [](Core& core) {
       const bool held = Release(core.m_ssmHandler);
       // Its last reader is gone.
       core.m_awsCredentials.reset();
       return held;
     }},
    {"CloudXRConcierge",
     [](Core& core) {
       if (core.m_vrSelector) core.m_vrSelector->SetDashboard(nullptr, {});
       return Release(core.m_cloudXRConcierge);
     }},
    {"WhisperRunner stop request",
     [](Core& core) {
       if (core.m_whisperRunner) core.m_whisperRunner->Stop();
       return core.m_whisperRunner != nullptr;
     }},
    {"VoicePrompt", [](Core& core) { return Release(core.m_voicePrompt); }},
    {"MP4Decoder", [](Core& core) { return Release(core.m_mp4Decoder); }},
    {"NQ::CameraFreeFlightController", [](Core& core) { return Release(core.m_cameraController); }},
    // Before the hub: the exercises of a running module listen to it.
    {"LearningModuleState", [](Core& core) { return Release(core.m_learningModuleState); }},
    {"LearningModuleRecorderState", [](Core& core) { return Release(core.m_learningModuleRecorderState); }},
    // Before the hub too: the library shares its exercises with the modules,
    // and a menu exercise that ran keeps the hub it listened to, which its
    // destructor leaves.
    {"QuestionLibrary", [](Core& core) { return Release(core.m_questionLibrary); }},
    {"ExerciseLibrary", [](Core& core) { return Release(core.m_exerciseLibrary); }},
    // Every listener of the hub is gone by now: the hub goes last of all
    // that hold or serve listeners.
    {"NQ::EventManager", [](Core& core) { return Release(core.m_eventManager); }},
    // Free to place: after the controller that points at the camera.
    {"NQ::Camera", [](Core& core) { return Release(core.m_camera); }},
    // After the projects, whose octree drivers query it.
    {"GLVideoMemoryQuery", [](Core& core) { return Release(core.m_videoMemoryQuery); }},
    {"ClassroomFileSync", [](Core& core) { return Release(core.m_classroomFileSync); }},
    // The loop may still hold the runner for up to one request.
    {"WhisperRunner share",
     [](Core& core) {
       const bool held = core.m_whisperRunner != nullptr;
       core.m_whisperRunner.reset();
       return held;
     }},
};
// clang-format on

void Core::SetLifecycleObserver(LifecycleObserver observer) { g_observer = observer; }

std::vector<StepTableEntry> Core::CreationSteps() {
  std::vector<StepTableEntry> steps;
  for (const Step& step : kSteps) steps.push_back({step.number, step.service, step.create != nullptr});
  return steps;
}

Core::Core(glm::ivec2 pixelDensity, bool hasGlfw, bool torchMode) : m_torchMode(torchMode) {
  // The exercise library's reload and the questions' conversion make
  // exercises of every kind.
  RegisterExerciseKinds();
  for (const Step& step : kSteps) {
    if (step.runtime && !hasGlfw) continue;
    step.create(*this);
    Notify(true, step.service);
  }
}

Core::Core() {
  // The libraries, the card store, then the exercise and question
  // libraries, each from its step; none is built yet.
  RegisterExerciseKinds();
  for (int number : {2, 3, 4, 5, 6, 7, 8, 35, 9, 10}) {
    const Step& step = kSteps[number - 1];
    step.create(*this);
    Notify(true, step.service);
  }
}

Core::~Core() {
  for (const Teardown& entry : kTeardown) {
    if (entry.destroy(*this)) Notify(false, entry.service);
  }
}

void Core::SetPreview(Preview* preview) {
  // The replaced preview is its installer's (the podium keeps it).
  static_cast<void>(m_preview.release());
  m_preview.reset(preview);
}

NQ::IMaterialFactory* Core::GetMaterialFactory() const { return m_materialFactory.get(); }

IProgressSink* Core::GetProgressSink() const { return m_room.get(); }

void Core::LoadFontStyles() { FontStyles::LoadIntoTextEngine(); }

VoxelProject* Core::GetCurrentProject() const {
  if (m_attachedProject != nullptr && m_attachedProject->GetIsCurrent()) return m_attachedProject;
  return BaseProject::ToVoxelProject(m_project);
}

VoxelProject* Core::GetPreviousProject() const {
  if (m_attachedProject != nullptr && !m_attachedProject->GetIsCurrent()) return m_attachedProject;
  return BaseProject::ToVoxelProject(m_project);
}

bool Core::HasBoundProject() const {
  const VoxelProject* current = GetCurrentProject();
  return current != nullptr && !current->GetIsAttached() && m_attachedProject != nullptr &&
         m_attachedProject->GetIsBound();
}

void Core::ResetProjectSelection() const {
  if (m_attachedProject != nullptr) {
    m_attachedProject->SetIsBound(true);
    m_attachedProject->SetIsCurrent(false);
    m_attachedProject->SetMoveMeshOnly(false);
  }
  if (m_project == nullptr) return;
  if (VoxelProject* main = BaseProject::ToVoxelProject(m_project)) main->SetIsCurrent(true);
  m_project->SetMoveMeshOnly(false);
}

void Core::SetProject(BaseProject* project) {
  // A project passed again stays alive: it moves to (or stays in) the main
  // slot instead of being destroyed under its new owner.
  if (m_project != project) DestroyMainProject();
  if (m_attachedProject != nullptr && m_attachedProject != project) DestroyAttachedProject();
  m_attachedProject = nullptr;
  m_project = project;
}

void Core::SetAttachedProject(VoxelProject* project) {
  const bool isMain = project != nullptr && BaseProject::ToVoxelProject(m_project) == project;
  VQASSERT(!isMain, "The main project cannot also be the attached project");
  if (isMain || project == m_attachedProject) return;
  DestroyAttachedProject();
  m_attachedProject = project;
}

void Core::CloseProjects() {
  DestroyMainProject();
  DestroyAttachedProject();
}

void Core::CloseVelquorFromLayoutManager() {
  if (m_closeCallback != nullptr) m_closeCallback->PerformVoidCallback();
}

// The slot is emptied before the project goes, so what its destructor
// tells the menus and the tablet finds the projects that stay.
bool Core::DestroyMainProject() {
  BaseProject* const project = std::exchange(m_project, nullptr);
  delete project;
  return project != nullptr;
}

bool Core::DestroyAttachedProject() {
  VoxelProject* const project = std::exchange(m_attachedProject, nullptr);
  delete project;
  return project != nullptr;
}
