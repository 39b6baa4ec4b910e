#pragma once
// Core: the one object that creates, owns and hands out the application's
// services, and holds the two opened projects (the main project and the
// optional attached one). The application object builds one in Init and
// destroys it in Free; hosts may build their own.
//
// Shapes, fixed at construction:
// - full (hasGlfw true): every service, in the order of the step table in
//   core.cpp;
// - library-only (hasGlfw false): the user data libraries alone;
// - default (no arguments): the libraries and the card store.
// Services are created in step order and destroyed in the fixed teardown
// order of core.cpp, each exactly once. A service may use services of
// earlier steps through the accessors while it is built.
//
// Ownership: Core owns every service it creates and the projects placed in
// its slots; accessors lend pointers that stay valid until Core is
// destroyed (projects: until their slot is replaced or closed). The host
// callback and the window handle are not owned.
//
// Thread: whatever thread calls it (the render thread for the
// application's own Core); no locks.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

#include "steptableentry.h"

class AudioRecorder;
class AudioScene;
class MultiplayerVoiceRoom;
class AvatarManager;
class BaseProject;
class CSharpCallback;
class CaptureManager;
class ClientGeometryRoom;
class CardManager;
class ClassroomFileSync;
class CloudXRConcierge;
class ConfettiManager;
class ConfirmationPrompt;
class CoreExhibitStation;
class CoreStudioState;
class DDEHandler;
class DroneCamera;
class AuthenticatorCredentialSource;
class EC2Handler;
class ExerciseLibrary;
class FlipMenu;
class GeometryRenderer;
class HUD;
class IProgressSink;
class IVideoMemoryQuery;
class ImageArc;
class ImageRender;
class InputManager;
class KelvarnRelay;
class KeyFrameManager;
class LabelTextureFactory;
class MaterialFactory;
class LearningModuleRecorderState;
class LearningModuleState;
class MP4Decoder;
class MaskOctreeRasterExtractor;
class MenuStateMachine;
class MonitorLaser;
class MultiplayerClient;
class MultiplayerServer;
class NNGListener;
class NarrationLibrary;
class NarrationPlayer;
class ObjectScene;
class Podium;
class PresentationLibrary;
class PresentationManager;
class PresentationsDataSupplier;
class Preview;
class PrimativeMeshRenderer;
class PythonScriptLibrary;
class QuestionLibrary;
class RoomManager;
class S3Handler;
class SSMHandler;
class ScreenSaver;
class ServerSecretaryRelay;
class ShaderSettingLibrary;
class SupplementalFileManager;
class SupplementalLibrary;
class Tablet;
class Teleprompter;
class TeleprompterScriptLibrary;
class UserAuthenticator;
class UserGeometrySync;
class VRSelector;
class ViewDataSupplier;
class VirtualDisplay;
class VoicePrompt;
class VolumeLibrary;
class VoxelProject;
class WaveWriter;
class WhisperRunner;
class Wristwatch;
namespace NQ {
class Camera;
class CameraFreeFlightController;
class EventManager;
class IMaterialFactory;
class VRWorldTransform;
namespace Oculus {
class Runtime;
}
namespace OpenVR {
class Runtime;
}
}  // namespace NQ
namespace StateSync {
class WorldState;
}
namespace VoiceCmd {
class VoiceCommandManager;
}

class Core {
 public:
  // Full construction (library-only when hasGlfw is false). The pixel
  // density (pixels per inch) sizes the in-VR displays.
  Core(glm::ivec2 pixelDensity, bool hasGlfw = true, bool torchMode = false);
  // Default construction: the libraries and the card store.
  Core();
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Diagnostics: when set, called each time a Core creates (true) or
  // destroys (false) one of its services or projects, with its name. Not
  // for hosts; tests record the order with it. Set it while no Core is
  // being built or destroyed.
  using LifecycleObserver = void (*)(bool created, const char* service);
  static void SetLifecycleObserver(LifecycleObserver observer);
  // Diagnostics: the construction steps in their order, each with the
  // service it makes and whether a function makes it. Not for hosts.
  static std::vector<StepTableEntry> CreationSteps();

  // Services that exist.
  NQ::EventManager* GetEventManager() const { return m_eventManager.get(); }
  NQ::VRWorldTransform* GetVRWorldTransform() const { return m_vrWorldTransform.get(); }
  NQ::Camera* GetCamera() const { return m_camera.get(); }
  StateSync::WorldState* GetWorldState() const { return m_worldState.get(); }
  NQ::CameraFreeFlightController* GetCameraController() const { return m_cameraController.get(); }
  // Room coordinates; drawn in every view and emptied once per frame.
  GeometryRenderer* GetGeometryRenderer() const { return m_geometryRenderer.get(); }
  // Shares the user-drawn part of the geometry renderer with the room.
  UserGeometrySync* GetUserGeometrySync() const { return m_userGeometrySync.get(); }
  // The free video memory that the projects' octree drivers budget with.
  IVideoMemoryQuery* GetVideoMemoryQuery() const { return m_videoMemoryQuery.get(); }
  // The client side of a shared room, over the application's world state.
  MultiplayerClient* GetMultiplayerClient() const { return m_multiplayerClient.get(); }
  // The session server this engine can run; stopped until the host runs it.
  MultiplayerServer* GetLocalServer() const { return m_localServer.get(); }
  // The room directory: public servers, private rooms, access codes.
  ServerSecretaryRelay* GetServerSecretaryRelay() const { return m_serverSecretaryRelay.get(); }
  // The users' glTF avatars.
  AvatarManager* GetAvatarManager() const { return m_avatarManager.get(); }
  // Desktop keys, mouse buttons and scroll steps to registered handlers.
  InputManager* GetInputManager() const { return m_inputManager.get(); }
  // The grab-able objects the tools search.
  ObjectScene* GetObjectScene() const { return m_objectScene.get(); }
  // The desktop mouse as a ray into the scene.
  MonitorLaser* GetMonitorLaser() const { return m_monitorLaser.get(); }
  // These four need a current GL context when the Core is built; without
  // one they stay null.
  RoomManager* GetRoom() const { return m_room.get(); }
  LabelTextureFactory* GetLabelTextureFactory() const { return m_labelTextureFactory.get(); }
  HUD* GetHUD() const { return m_hud.get(); }
  PrimativeMeshRenderer* GetInstancedMeshRenderer() const { return m_instancedMeshRenderer.get(); }
  // The room as the projects report their progress and messages to it;
  // null without a room.
  IProgressSink* GetProgressSink() const;

  // The machine's project library; built in every shape, reloaded from its
  // file as it is made.
  VolumeLibrary* GetVolumeLibrary() const { return m_volumeLibrary.get(); }
  // The card store and card restore: in the full and default shapes.
  CardManager* GetCardManager() const { return m_cardManager.get(); }
  // The remote command channel: in the full shape; a listener that could
  // not listen (another engine has the channel) is kept and serves nothing.
  NNGListener* GetNNGListener() const { return m_nngListener.get(); }

  // The in-scene menu panel and the menu stack shown on it: in the full
  // shape.
  VirtualDisplay* GetVirtualDisplay() const { return m_virtualDisplay.get(); }
  // The display another user's menus are mirrored on.
  VirtualDisplay* GetNarratorVirtualDisplay() const { return m_narratorVirtualDisplay.get(); }
  MenuStateMachine* GetMenuStateMachine() const { return m_menuStateMachine.get(); }
  // The watch on the wrist: in the full shape (without its model and
  // digits in a Core built off-screen).
  Wristwatch* GetWristwatch() const { return m_wristwatch.get(); }
  // The buttons above the watch: in the full shape.
  FlipMenu* GetFlipMenu() const { return m_flipMenu.get(); }

  // Null in a Core built without a current GL context.
  NQ::IMaterialFactory* GetMaterialFactory() const;
  // Data-share uploads: in the full shape.
  KelvarnRelay* GetKelvarnRelay() const { return m_kelvarnRelay.get(); }
  UserAuthenticator* GetUserAuthenticator() const { return m_userAuthenticator.get(); }
  // Spoken commands and their handlers: in the full shape.
  VoiceCmd::VoiceCommandManager* GetVoiceCommandManager() const { return m_voiceCommandManager.get(); }
  // The supplemental files beside the projects; built in every shape.
  SupplementalLibrary* GetSupplementalLibrary() const { return m_supplementalLibrary.get(); }
  NarrationLibrary* GetNarrationLibrary() const { return m_narrationLibrary.get(); }
  PresentationLibrary* GetPresentationLibrary() const { return m_presentationLibrary.get(); }
  PythonScriptLibrary* GetPythonScriptLibrary() const { return m_pythonScriptLibrary.get(); }
  TeleprompterScriptLibrary* GetTeleprompterScriptLibrary() const { return m_teleprompterScriptLibrary.get(); }
  ShaderSettingLibrary* GetShaderSettingLibrary() const { return m_shaderSettingLibrary.get(); }
  // The slides on the room's TV: in the full shape.
  SupplementalFileManager* GetSupplementalFileManager() const { return m_supplementalFileManager.get(); }
  // The key-frame timeline: in the full shape.
  KeyFrameManager* GetKeyFrameManager() const { return m_keyFrameManager.get(); }
  VRSelector* GetVRSelector() const { return m_vrSelector.get(); }
  // Exhibit mode; null in a library-only Core.
  ScreenSaver* GetScreenSaver() const { return m_screenSaver.get(); }
  // What the screen saver does to this Core's scene; null with it.
  CoreExhibitStation* GetExhibitStation() const { return m_exhibitStation.get(); }
  // Every picture of the engine's own view: in the full shape.
  CaptureManager* GetCaptureManager() const { return m_captureManager.get(); }
  // The studio camera and the script panel: in the full shape (their
  // models, pages and pictures only with a GL context when built).
  DroneCamera* GetDroneCamera() const { return m_droneCamera.get(); }
  Teleprompter* GetTeleprompter() const { return m_teleprompter.get(); }
  AudioScene* GetAudioScene() const { return m_audioScene.get(); }
  // Records and replays narrations: in the full shape.
  NarrationPlayer* GetNarrationPlayer() const { return m_narrationPlayer.get(); }
  // The hand-held panel: in the full shape, with a GL context when built.
  Tablet* GetTablet() const { return m_tablet.get(); }
  // Plays and converts presentations: in the full shape.
  PresentationManager* GetPresentationManager() const { return m_presentationManager.get(); }
  // The room's confetti: in the full shape.
  ConfettiManager* GetConfettiManager() const { return m_confettiManager.get(); }
  AudioRecorder* GetAudioRecorder() const { return m_audioRecorder.get(); }
  WaveWriter* GetWaveWriter() const { return m_waveWriter.get(); }
  // Launch links from the user's other programs: in the full shape.
  DDEHandler* GetDDEHandler() const { return m_ddeHandler.get(); }
  // The presenter's desk in a headset: in the full shape with a GL
  // context when built.
  Podium* GetPodium() const { return m_podium.get(); }
  // The cloud library's view projects and presentations: in the full shape.
  ViewDataSupplier* GetViewDataSupplier() const { return m_viewDataSupplier.get(); }
  // The placed images around the podium and their arc: in the full shape.
  ImageRender* GetImageRender() const { return m_imageRender.get(); }
  ImageArc* GetImageArc() const { return m_imageArc.get(); }
  // The preview the arc shows: the supplemental files' one, made in the
  // full shape when a GL context is current, until another is installed.
  Preview* GetPreview() const { return m_preview.get(); }
  // Installs the current preview and takes ownership of it; the one it
  // replaces stays its installer's to delete.
  void SetPreview(Preview* preview);
  // The supplemental files' preview the Core made (null without one), also
  // while another preview is current.
  Preview* GetSupplementalFilePreview() const { return m_supplementalFilePreview; }
  PresentationsDataSupplier* GetPresentationsDataSupplier() const { return m_presentationsDataSupplier.get(); }
  // The reusable question and dictation dialogs on the prompt view: in
  // the full shape.
  ConfirmationPrompt* GetConfirmationPrompt() const { return m_confirmationPrompt.get(); }
  VoicePrompt* GetVoicePrompt() const { return m_voicePrompt.get(); }
  MaskOctreeRasterExtractor* GetMaskOctreeExtractor() const { return m_maskOctreeExtractor.get(); }
  S3Handler* GetS3Handler() const { return m_s3Handler.get(); }
  EC2Handler* GetEC2Handler() const { return m_ec2Handler.get(); }
  SSMHandler* GetSSMHandler() const { return m_ssmHandler.get(); }
  // The learning-module player and recorder: in the full shape.
  LearningModuleState* GetLearningModuleState() const { return m_learningModuleState.get(); }
  LearningModuleRecorderState* GetLearningModuleRecorderState() const { return m_learningModuleRecorderState.get(); }
  // The classroom dashboard's client: in the full shape.
  CloudXRConcierge* GetCloudXRConcierge() const { return m_cloudXRConcierge.get(); }
  // Speech to text, shared with its inference loop: in the full shape.
  std::shared_ptr<WhisperRunner> GetWhisperRunner() const { return m_whisperRunner; }
  MP4Decoder* GetMP4Decoder() const { return m_mp4Decoder.get(); }
  QuestionLibrary* GetQuestionLibrary() const { return m_questionLibrary.get(); }
  ExerciseLibrary* GetExerciseLibrary() const { return m_exerciseLibrary.get(); }
  // The class's mandatory education files: in the full shape.
  ClassroomFileSync* GetClassroomFileSync() const { return m_classroomFileSync.get(); }

  // Opaque texts the host supplies, handed out unchanged: the teacher
  // identifiers each classroom sync run appends to its file-list request,
  // and the machine fingerprint the dashboard client reports (read once
  // when it is made).
  void SetTeacherIdentifiers(const std::string& identifiers) { m_teacherIdentifiers = identifiers; }
  std::string GetTeacherIdentifiers() const { return m_teacherIdentifiers; }
  void SetMachineFingerprint(const std::string& fingerprint) { m_machineFingerprint = fingerprint; }
  std::string GetMachineFingerprint() const { return m_machineFingerprint; }

  // The project slots. The current project is the attached one while it is
  // marked current, else the main project's volume form (null when the main
  // project is not a volume project or there is none); the previous project
  // is the other one of the pair.
  BaseProject* GetProject() const { return m_project; }
  VoxelProject* GetAttachedProject() const { return m_attachedProject; }
  VoxelProject* GetCurrentProject() const;
  VoxelProject* GetPreviousProject() const;
  bool HasAttachedProject() const { return m_attachedProject != nullptr; }
  // An attached project bound to a current main project.
  bool HasBoundProject() const;
  // Makes the main project current again; the attached one stays bound.
  // Changes the projects' flags, not the slots.
  void ResetProjectSelection() const;
  // Takes ownership of `project` as the main project and closes both
  // projects held before (a project passed again is kept, not destroyed).
  void SetProject(BaseProject* project);
  // Takes ownership of `project` as the attached project, closing the one
  // held before; the main project stays. The main project itself is
  // refused: one project cannot fill both slots.
  void SetAttachedProject(VoxelProject* project);
  // Destroys both projects; harmless when there are none.
  void CloseProjects();

  // The host's function that closes the host's layout (not owned); the
  // remote-control shut-down command calls it. Without one, nothing.
  void SetCloseVelquorFromLayoutManagerCallback(CSharpCallback* callback) { m_closeCallback = callback; }
  bool HasCloseVelquorFromLayoutManagerCallback() const { return m_closeCallback != nullptr; }
  // The host's volume callback, told when the user set a new global volume
  // in the settings menu (not owned; null: nobody is told).
  void SetVolumeCallback(CSharpCallback* callback) { m_volumeCallback = callback; }
  CSharpCallback* GetVolumeCallback() const { return m_volumeCallback; }
  void CloseVelquorFromLayoutManager();

  // The native window handle the host handed in (not owned).
  void* GetHWND() const { return m_hwnd; }
  void InjectHWND(void* hwnd) { m_hwnd = hwnd; }
  // The integer GL query that reads the free video memory; 0 until set.
  int32_t GetVRamSizeGLint() const { return m_vramSizeGLint; }
  void SetVRamSizeGLint(int32_t query) { m_vramSizeGLint = query; }
  int32_t GetBuildNumber() const { return m_buildNumber; }
  void SetBuildNumber(int32_t buildNumber) { m_buildNumber = buildNumber; }
  // Features that run models through the embedded Python need it set.
  bool GetTorchMode() const { return m_torchMode; }
  void SetTorchMode(bool torchMode) { m_torchMode = torchMode; }

  // Reads "fonts/fonts.xml" into the process-wide text engine, starting it
  // over (see FontStyles). Render thread, GL context current. A full Core
  // does it first when built with a context; hosts may repeat it.
  static void LoadFontStyles();

 private:
  struct Step;
  struct Teardown;
  static const Step kSteps[];
  static const Teardown kTeardown[];

  // Each answers whether there was a project to destroy.
  bool DestroyMainProject();
  bool DestroyAttachedProject();

  std::unique_ptr<VolumeLibrary> m_volumeLibrary;
  std::unique_ptr<SupplementalLibrary> m_supplementalLibrary;
  std::unique_ptr<NarrationLibrary> m_narrationLibrary;
  std::unique_ptr<NarrationPlayer> m_narrationPlayer;
  std::unique_ptr<PresentationLibrary> m_presentationLibrary;
  std::unique_ptr<PythonScriptLibrary> m_pythonScriptLibrary;
  std::unique_ptr<TeleprompterScriptLibrary> m_teleprompterScriptLibrary;
  std::unique_ptr<ShaderSettingLibrary> m_shaderSettingLibrary;
  std::unique_ptr<ExerciseLibrary> m_exerciseLibrary;
  std::unique_ptr<QuestionLibrary> m_questionLibrary;
  std::unique_ptr<CardManager> m_cardManager;
  std::unique_ptr<NQ::EventManager> m_eventManager;
  std::unique_ptr<GeometryRenderer> m_geometryRenderer;
  std::unique_ptr<MaterialFactory> m_materialFactory;
  std::unique_ptr<UserGeometrySync> m_userGeometrySync;
  std::unique_ptr<NQ::VRWorldTransform> m_vrWorldTransform;
  BaseProject* m_project = nullptr;
  VoxelProject* m_attachedProject = nullptr;
  std::unique_ptr<NQ::Camera> m_camera;
  // The selector borrows the headset runtimes of this platform.
  std::unique_ptr<NQ::OpenVR::Runtime> m_openVRRuntime;
  std::unique_ptr<NQ::Oculus::Runtime> m_oculusRuntime;
  std::unique_ptr<VRSelector> m_vrSelector;
  std::unique_ptr<StateSync::WorldState> m_worldState;
  std::unique_ptr<MultiplayerClient> m_multiplayerClient;
  std::unique_ptr<AudioRecorder> m_audioRecorder;
  std::unique_ptr<WaveWriter> m_waveWriter;
  // The scene's view of the multiplayer client and world state.
  std::unique_ptr<MultiplayerVoiceRoom> m_voiceRoom;
  std::unique_ptr<AudioScene> m_audioScene;
  std::unique_ptr<MP4Decoder> m_mp4Decoder;
  std::unique_ptr<LearningModuleState> m_learningModuleState;
  std::unique_ptr<LearningModuleRecorderState> m_learningModuleRecorderState;
  std::unique_ptr<AvatarManager> m_avatarManager;
  std::unique_ptr<DroneCamera> m_droneCamera;
  std::unique_ptr<Teleprompter> m_teleprompter;
  std::unique_ptr<ConfettiManager> m_confettiManager;
  std::unique_ptr<MultiplayerServer> m_localServer;
  std::unique_ptr<ServerSecretaryRelay> m_serverSecretaryRelay;
  // The room the user-geometry sharing sees, answered by the client.
  std::unique_ptr<ClientGeometryRoom> m_geometryRoom;
  CSharpCallback* m_closeCallback = nullptr;
  CSharpCallback* m_volumeCallback = nullptr;
  std::unique_ptr<NQ::CameraFreeFlightController> m_cameraController;
  std::unique_ptr<IVideoMemoryQuery> m_videoMemoryQuery;
  std::unique_ptr<UserAuthenticator> m_userAuthenticator;
  std::unique_ptr<KelvarnRelay> m_kelvarnRelay;
  std::unique_ptr<InputManager> m_inputManager;
  std::unique_ptr<ObjectScene> m_objectScene;
  std::unique_ptr<RoomManager> m_room;
  std::unique_ptr<LabelTextureFactory> m_labelTextureFactory;
  std::unique_ptr<MonitorLaser> m_monitorLaser;
  std::unique_ptr<CoreExhibitStation> m_exhibitStation;
  std::unique_ptr<ScreenSaver> m_screenSaver;
  std::unique_ptr<CaptureManager> m_captureManager;
  std::unique_ptr<KeyFrameManager> m_keyFrameManager;
  std::unique_ptr<CoreStudioState> m_studioState;
  std::unique_ptr<HUD> m_hud;
  std::unique_ptr<DDEHandler> m_ddeHandler;
  std::unique_ptr<ViewDataSupplier> m_viewDataSupplier;
  std::unique_ptr<PresentationsDataSupplier> m_presentationsDataSupplier;
  std::unique_ptr<PrimativeMeshRenderer> m_instancedMeshRenderer;
  std::unique_ptr<NNGListener> m_nngListener;
  std::unique_ptr<SupplementalFileManager> m_supplementalFileManager;
  std::unique_ptr<PresentationManager> m_presentationManager;
  std::unique_ptr<VirtualDisplay> m_virtualDisplay;
  std::unique_ptr<VirtualDisplay> m_narratorVirtualDisplay;
  std::unique_ptr<MenuStateMachine> m_menuStateMachine;
  std::unique_ptr<ConfirmationPrompt> m_confirmationPrompt;
  std::unique_ptr<VoicePrompt> m_voicePrompt;
  std::unique_ptr<Wristwatch> m_wristwatch;
  std::unique_ptr<Tablet> m_tablet;
  std::unique_ptr<FlipMenu> m_flipMenu;
  std::unique_ptr<MaskOctreeRasterExtractor> m_maskOctreeExtractor;
  // The AWS handlers read the signed-in account through this.
  std::unique_ptr<AuthenticatorCredentialSource> m_awsCredentials;
  std::unique_ptr<S3Handler> m_s3Handler;
  std::unique_ptr<EC2Handler> m_ec2Handler;
  std::unique_ptr<SSMHandler> m_ssmHandler;
  std::unique_ptr<ImageRender> m_imageRender;
  std::unique_ptr<ImageArc> m_imageArc;
  std::unique_ptr<Preview> m_preview;
  std::unique_ptr<Podium> m_podium;
  // Owned by the Core while current, else by whoever swapped it out.
  Preview* m_supplementalFilePreview = nullptr;
  std::unique_ptr<VoiceCmd::VoiceCommandManager> m_voiceCommandManager;
  std::shared_ptr<WhisperRunner> m_whisperRunner;
  std::unique_ptr<CloudXRConcierge> m_cloudXRConcierge;
  std::unique_ptr<ClassroomFileSync> m_classroomFileSync;
  std::string m_teacherIdentifiers;
  std::string m_machineFingerprint;

  void* m_hwnd = nullptr;
  int32_t m_vramSizeGLint = 0;
  int32_t m_buildNumber = 0;
  bool m_torchMode = false;
};
