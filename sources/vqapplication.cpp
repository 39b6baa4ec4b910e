#include "vqapplication.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <random>
#include <utility>

#include "audio/audioscene.h"
#include "avatarmanager/avatarmanager.h"
#include "capture/dronecamera.h"
#include "configsettings/configmanager.h"
#include "filesystemsetup.h"
#include "glfwcallbacks/enginekeys.h"
#include "foundation/learningmodules/learningmodulerecorderstate.h"
#include "foundation/learningmodules/learningmodulestate.h"
#include "foundation/voxels/readers/dicom/dicomreader.h"
#include "foundation/voxels/renderschemes/palettecatalogue.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/introcamerapath.h"
#include "keyframes/keyframemanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatemachine.h"
#include "misc/constants.h"
#include "misc/frameworkconstants.h"
#include "misc/filehelpers/stringutils.h"
#include "misc/systemqueries.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "presentations/presentationmanager.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "online/configuredconnection.h"
#include "online/ddehandler/ddehandler.h"
#include "online/versionchecker.h"
#include "projects/arcballcontroller.h"
#include "roomdisplayimage.h"
#include "online/webservice.h"
#include "profilerwindow.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "scene/roommanager.h"
#include "taskmanager/taskmanager.h"
#include "coreexhibitstation.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolchainattractcontrols.h"
#include "tutorial/tutorial.h"
#include "usagereporter/usagereporter.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/selectorpanel.h"
#include "vrselector/vrselector.h"

namespace {

// Until a project opens or a slide, a card or a video takes the TV, it
// tells the room's users what they can say.
void ShowVoiceCommandPicture(RoomManager* room) {
  if (room == nullptr) return;
  const Raster picture = ReadRoomDisplayResource("VoiceCommandTVOculus.png");
  if (picture.Valid()) room->ShowVoiceCommands(picture);
}

// Integer GL queries of the free video memory, by vendor extension.
constexpr int32_t kCurrentAvailableVidmemNvx = 0x9049;
constexpr int32_t kTextureFreeMemoryAti = 0x87FC;

// Narrow strings, paths among them, are UTF-8 from here on.
void UseUtf8Locale() {
  boost::locale::generator generator;
  const std::locale locale = generator("");
  std::locale::global(locale);
  boost::filesystem::path::imbue(locale);
}

// The lighting every lit material starts with; only globals some material
// registered are set.
void SetDefaultLighting() {
  NQ::MaterialLibrary& library = NQ::MaterialLibrary::GetInstance();
  const std::pair<const char*, glm::vec3> defaults[] = {{"u_sunDirection", glm::vec3(1.0f)},
                                                        {"u_sunLuminance", glm::vec3(1.0f)},
                                                        {"u_skyLuminance", glm::vec3(0.5f)}};
  for (const auto& [name, value] : defaults)
    if (const NQ::Parameter* global = library.GetGlobalParameter(name)) global->SetVec3(library.GetGlobalValues(), value);
}

// Applications made in one process share the request service: the first
// Init starts it, the last Free stops it. Render thread only.
int g_requestServiceUsers = 0;

// Set while the library that embeds the interpreter loads, before any
// application exists; read by Init.
vqApplication::InterpreterStarter g_interpreterStarter = nullptr;

// An opaque identifier of this installation for the version query and the
// usage reports, made once (random, not derived from the machine or user).
std::string InstallationId() {
  std::string id = ConfigManager::GetStringVariable("installationId");
  if (!id.empty()) return id;
  std::random_device random;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 32; ++i) id += kHex[random() & 0xF];
  ConfigManager::SetStringVariable("installationId", id);
  return id;
}

}  // namespace

int32_t CoreBuildNumber(const std::string& buildNumber) {
  if (buildNumber == "local") return 0;
  return std::atoi(buildNumber.c_str());
}

void vqApplication::SetInterpreterStarter(InterpreterStarter starter) { g_interpreterStarter = starter; }

vqApplication::vqApplication() : m_profilerWindow(std::make_unique<ProfilerWindow>()) {}

// The execution driver frees its application itself, with the context
// current; the destructor then has nothing left to release.
vqApplication::~vqApplication() {
  if (IsInitialised()) Free();
  m_postProcessing.Release();
}

vqApplication::vqApplication(vqApplication&& other) noexcept { *this = std::move(other); }

vqApplication& vqApplication::operator=(vqApplication&& other) noexcept {
  if (this == &other) return *this;
  if (IsInitialised()) Free();
  m_multisampleFBO = std::move(other.m_multisampleFBO);
  m_resolveFBO = std::move(other.m_resolveFBO);
  m_postProcessFBO = std::move(other.m_postProcessFBO);
  m_hwnd = other.m_hwnd;
  m_cameraController = std::exchange(other.m_cameraController, nullptr);
  m_arcball = std::move(other.m_arcball);
  m_vrSizes = other.m_vrSizes;
  m_screenSizes = other.m_screenSizes;
  m_textOverlay = std::move(other.m_textOverlay);
  m_sceneQueue = std::move(other.m_sceneQueue);
  m_dpiX = other.m_dpiX;
  m_dpiY = other.m_dpiY;
  m_core = std::move(other.m_core);
  m_hasGlfw = other.m_hasGlfw;
  m_torchMode = other.m_torchMode;
  m_aboutParser = std::move(other.m_aboutParser);
  m_profilerWindow = std::move(other.m_profilerWindow);
  m_buildNumber = std::move(other.m_buildNumber);
  m_versionChecker = std::move(other.m_versionChecker);
  m_usageReporter = std::move(other.m_usageReporter);
  m_toolchain = std::move(other.m_toolchain);
  m_attractControls = std::move(other.m_attractControls);
  m_gitDescribe = std::move(other.m_gitDescribe);
  m_postProcessing = std::move(other.m_postProcessing);
  m_resources = std::move(other.m_resources);
  m_vr = std::move(other.m_vr);
  m_selectorVR = std::move(other.m_selectorVR);
  m_selectorPanel = std::move(other.m_selectorPanel);
  m_iconified = other.m_iconified;
  m_mousePosition = other.m_mousePosition;
  m_cameraControllerInput = other.m_cameraControllerInput;
  m_lastTrackingSpace = other.m_lastTrackingSpace;
  return *this;
}

bool vqApplication::SetupFileSystem() {
  NQ::FileSystem::DumpSystemPaths();
  const bool mounted = m_resources.MountDataArchive();

  const NQ::FileHandle buildInfo =
      NQ::FileSystem::OpenFile("buildInfo.txt", NQ::IFile::FILE_READ, NQ::Location::Resources);
  BuildInfo info{m_buildNumber, m_gitDescribe};
  if (buildInfo.Valid()) ReadBuildInfo(ReadFileToString(buildInfo), info);
  m_buildNumber = info.buildNumber;
  m_gitDescribe = info.describe;
  SetLoadedBuildNumber(m_buildNumber);

  m_resources.LoadSettings();

  NQ::ShaderManager::GetInstance().SetRootPath("shaders/");
  // Also loads the GUI palette from that folder.
  GUILoader::GetInstance().SetRootPath("Menus/");
  NQ::TextureManager::GetInstance().SetRootPath("Textures/");
  return mounted;
}

// With a window the rendering set-up follows the Core and the toolchain:
// the room's camera path, the sky box, the room's display image and N key,
// the controllers, the framebuffers, the render schemes, the DICOM
// decoders, the VR selector, the avatar and the local voice's gain. The
// cloud storage SDK's start has no form on this platform.
int vqApplication::Init() {
  // A second start would build a second Core and toolchain over the ones
  // the frames, the menus and the host's proxies still use.
  if (m_core != nullptr) {
    LOG_WARNING("vqApplication::Init() was called, but vqApplication is already initialised!");
    return 0;
  }
  ConfigManager::Init();
  UseUtf8Locale();
  if (m_hasGlfw) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
  }
  if (m_hasGlfw) {
    TextEngine::GetInstance().SetShader(
        NQ::ShaderManager::GetInstance().GetShader("textShader.fs", "textShader.vs", ""));
  }
  if (g_requestServiceUsers++ == 0) WebUtils::Service::GetInstance().Init(3, WebUtils::ConnectionSettingsFromConfig());
  if (g_interpreterStarter != nullptr) g_interpreterStarter();
  m_core = std::make_unique<Core>(glm::ivec2(m_dpiX, m_dpiY), m_hasGlfw, m_torchMode);
  // The room was made with the sky of the settings.
  m_lastSkyboxID = ConfigManager::GetIntVariable("skyboxID");
  m_core->InjectHWND(m_hwnd);
  CreateToolchain();
  if (m_hasGlfw) {
    m_core->SetVRamSizeGLint(CheckExtension("GL_NVX_gpu_memory_info") ? kCurrentAvailableVidmemNvx
                                                                       : kTextureFreeMemoryAti);
  }
  m_aboutParser = std::make_unique<AboutJSONParser>();
  m_aboutParser->ParseAboutInfo();
  m_core->SetBuildNumber(CoreBuildNumber(m_buildNumber));
  // Nothing goes out at start unless the settings ask for it.
  const std::string installation = InstallationId();
  m_versionChecker =
      std::make_unique<VersionChecker>(m_buildNumber, installation, ConfigManager::GetStringVariable("serverAppBaseUrl"),
                                       ConfigManager::GetBoolVariable("checkForUpdatesAtStart"));
  m_usageReporter = std::make_unique<UsageReporter>(m_buildNumber, installation);
  m_toolchain->SetUsageReporter(m_usageReporter.get());
  Tutorial::GetInstance().Init(m_core.get());
  if (m_hasGlfw) InitRendering();
  DemoModeMenuState::ResetStack(m_core->GetMenuStateMachine());
  ConfigManager::SaveConfig();
  // Last: a launch link may arrive as soon as this listens.
  if (DDEHandler* launches = m_core->GetDDEHandler()) launches->Init();
  return 0;
}

void vqApplication::CreateToolchain() {
  m_toolchain = std::make_shared<Toolchain>(m_core.get());
  m_toolchain->Init();
  if (MenuStateMachine* menus = m_core->GetMenuStateMachine()) menus->SetToolchain(m_toolchain);
  if (VRSelector* selector = m_core->GetVRSelector()) selector->SetToolchain(m_toolchain);
  if (LearningModuleState* modules = m_core->GetLearningModuleState()) modules->SetToolchain(m_toolchain);
  if (NarrationPlayer* narration = m_core->GetNarrationPlayer()) narration->SetToolchain(m_toolchain);
  if (LearningModuleRecorderState* recorder = m_core->GetLearningModuleRecorderState()) {
    recorder->SetToolchain(m_toolchain);
  }
  m_attractControls = std::make_unique<ToolchainAttractControls>(m_toolchain, m_core->GetKeyFrameManager(),
                                                                 m_core->GetDroneCamera(), m_core.get());
  if (CoreExhibitStation* station = m_core->GetExhibitStation()) station->SetControls(m_attractControls.get());
}

// Its users let go first, so the tools go now, with the GL context.
void vqApplication::ReleaseToolchain() {
  if (CoreExhibitStation* station = m_core->GetExhibitStation()) station->SetControls(nullptr);
  if (VRSelector* selector = m_core->GetVRSelector()) selector->SetToolchain(nullptr);
  if (MenuStateMachine* menus = m_core->GetMenuStateMachine()) menus->SetToolchain(nullptr);
  if (NarrationPlayer* narration = m_core->GetNarrationPlayer()) narration->SetToolchain(nullptr);
  // A running module's exercises and a recording hold the tools too.
  if (LearningModuleState* modules = m_core->GetLearningModuleState()) {
    modules->Stop();
    modules->SetToolchain(nullptr);
  }
  if (LearningModuleRecorderState* recorder = m_core->GetLearningModuleRecorderState()) {
    recorder->Stop();
    recorder->SetToolchain(nullptr);
  }
  m_attractControls.reset();
  m_toolchain.reset();
}

void vqApplication::InitRendering() {
  NQ::Camera* camera = m_core->GetCamera();
  camera->SetClipPlanes(0.07f, 100.0f);
  camera->SetUp(glm::vec3(0.0f, 0.0f, 1.0f));

  // The sky box setting is stored as -1 while the room is built and then
  // restored, raised to -1 when it was smaller.
  const int skybox = std::max(ConfigManager::GetIntVariable("skyboxID"), -1);
  ConfigManager::SetIntVariable("skyboxID", -1);
  RoomManager* room = m_core->GetRoom();
  NQ::SceneNode* roomNode = room != nullptr ? room->GetNode() : nullptr;
  ConfigManager::SetIntVariable("skyboxID", skybox);
  if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) {
    FillIntroCameraPath(*keyFrames->GetKeyFrameTrack(0), roomNode);
  }
  m_sceneQueue = std::make_unique<NQ::RenderQueue>();
  m_sceneQueue->LoadSkybox(true, skybox);
  ShowVoiceCommandPicture(room);
  m_core->GetInputManager()->RegisterHandler(
      EngineKey::N, InputHandler::Release,
      new FunctionInputHandler(this, InputHandler::Release, [core = m_core.get()] { ToggleVisibleRoom(*core); }));

  m_core->GetVRWorldTransform()->SetPosition(Constants::start_monitor_mode_position);
  m_cameraController = m_core->GetCameraController();
  m_cameraController->SetCamera(camera);
  m_cameraController->SetMoveSpeed(1.0f);
  SubscribeCameraController();
  SubscribeArcball(camera);

  m_textOverlay = std::make_unique<TextOverlay>();
  SetDefaultLighting();
  ConfigManager::SetBoolVariable("dvrStressTest", false);
  InitFramebuffers();
  SetAvatarNameFromSystem();
  m_postProcessing.Init();
  m_postProcessFBO = std::make_unique<NQ::FBO>();
  m_postProcessFBO->Init(1, 1, true, true, true, true);
  // The render list is process-wide and a second read would list every
  // render twice, so an application made again in the same process keeps
  // it and only gets back the palettes Free released.
  if (RenderSchemes::GetRenders().empty()) {
    RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
  } else {
    LoadPaletteCatalogue();
  }
  DICOMReader::RegisterDecoderCodecs();
  // The frame draws through the selector's back end, the desktop one at first.
  m_core->GetVRSelector()->Init();
  FollowSelector();
  m_selectorPanel = std::make_unique<SelectorPanel>(*m_core);
  m_core->GetAvatarManager()->AddModel(-1, "");
  if (AudioScene* audio = m_core->GetAudioScene()) audio->SetUserGain(0, 1.0f);
}

void vqApplication::SubscribeCameraController() {
  NQ::EventManager* events = m_core->GetEventManager();
  using namespace NQ::BasicEvents;
  events->Subscribe<OnMouseButtonEvent>(m_cameraController, NQ::kAllEventCategories);
  events->Subscribe<OnMouseMoveEvent>(m_cameraController, NQ::kAllEventCategories);
  events->Subscribe<OnKeyEvent>(m_cameraController, NQ::kAllEventCategories);
  events->Subscribe<OnJoystickMoveEvent>(m_cameraController, NQ::kAllEventCategories);
}

void vqApplication::SubscribeArcball(NQ::Camera* camera) {
  m_arcball = std::make_unique<ArcballController>(camera);
  m_arcball->SetCore(m_core.get());
  NQ::EventManager* events = m_core->GetEventManager();
  using namespace NQ::BasicEvents;
  events->Subscribe<OnKeyEvent>(m_arcball.get(), NQ::kAllEventCategories);
  events->Subscribe<NQ::BasicEvents::OnScrollEvent>(m_arcball.get(), NQ::kAllEventCategories);
  events->Subscribe<OnMouseButtonEvent>(m_arcball.get(), NQ::kAllEventCategories);
  events->Subscribe<OnMouseMoveEvent>(m_arcball.get(), NQ::kAllEventCategories);
}

// 1 x 1 at first; the drawing sizes them to the view.
void vqApplication::InitFramebuffers() {
  m_resolveFBO = std::make_unique<NQ::FBO>();
  m_resolveFBO->Init(1, 1, true, false, true, true);
  m_multisampleFBO = std::make_unique<NQ::FBO>();
  m_multisampleFBO->InitMultisample(1, 1, true, false, true, true);
}

void vqApplication::SetAvatarNameFromSystem() {
  if (!ConfigManager::GetStringVariable("avatarName").empty()) return;
  ConfigManager::SetStringVariable("avatarName", GetLoggedOnUserName());
}

void vqApplication::Free() {
  if (m_core == nullptr) {
    LOG_WARNING("vqApplication::Free() was called, but vqApplication has already been freed!");
    return;
  }
  // The checker's and the reporter's completions hold their own state, and
  // the Core's clients wait for theirs, so none can outlive what it uses;
  // the last application out stops the service and its transfers.
  if (--g_requestServiceUsers == 0) WebUtils::Service::GetInstance().Free();
  if (DDEHandler* launches = m_core->GetDDEHandler()) launches->Free();
  ReleaseToolchain();
  m_usageReporter.reset();
  m_versionChecker.reset();
  m_textOverlay.reset();
  m_sceneQueue.reset();
  m_aboutParser.reset();
  if (m_profilerWindow != nullptr) m_profilerWindow->Close();
  m_cameraController = nullptr;
  m_arcball.reset();
  m_vr.reset();
  m_selectorVR.reset();
  m_selectorPanel.reset();
  if (VRSelector* selector = m_core->GetVRSelector()) selector->Free();
  Tutorial::GetInstance().Detach();
  m_core.reset();
  if (m_hasGlfw) RenderSchemes::Free();
  TextEngine::GetInstance().Free();
  ClearSceneLoaderCache();
  // The framebuffers go with the GL context the driver still holds.
  m_postProcessFBO.reset();
  m_multisampleFBO.reset();
  m_resolveFBO.reset();
  m_resources.Release();
}

void vqApplication::SetDPI(int32_t x, int32_t y) {
  m_dpiX = x;
  m_dpiY = y;
}

void vqApplication::InjectHWND(void* hwnd) {
  m_hwnd = hwnd;
  if (m_core != nullptr) m_core->InjectHWND(hwnd);
}

// The studio camera films at the window's size.
void vqApplication::SetScreenViewportSize(const NQ::ScreenBufferSizes& sizes) {
  m_screenSizes = sizes;
  if (m_core == nullptr) return;
  if (DroneCamera* drone = m_core->GetDroneCamera()) drone->SetCaptureSize(sizes);
}

// The menus' screen size follows.
void vqApplication::SetVRViewportSize(const NQ::ScreenBufferSizes& sizes) {
  m_vrSizes = sizes;
  if (m_core == nullptr) return;
  if (MenuStateMachine* menus = m_core->GetMenuStateMachine()) menus->UpdateScreenSize(sizes);
  if (VirtualDisplay* narrator = m_core->GetNarratorVirtualDisplay()) narrator->SetScreenSize(sizes);
}

void vqApplication::SetFOV(float left, float right, float up, float down) {
  if (m_core == nullptr || m_core->GetCamera() == nullptr) {
    LOG_WARNING("SetFOV needs an application initialised with a window");
    return;
  }
  NQ::Camera* camera = m_core->GetCamera();
  camera->SetFrustumTangents(left, right, up, down);
  camera->SetPixelsPerRadian(static_cast<float>(m_vrSizes.m_framebufferHeight) /
                             (std::atan(up) + std::atan(down)));
}

std::vector<MultiplayerWire::ServerInfo> vqApplication::DiscoverLocalServers() {
  MultiplayerClient* client = m_core ? m_core->GetMultiplayerClient() : nullptr;
  if (!client) return {};
  client->Init();
  client->DiscoverLocalServers();
  // Replies from the local network come within this time or not at all.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  client->Update(0.1f);
  return client->GetLocalServerList();
}

void vqApplication::CloseOpenedProject() {
  if (m_core == nullptr || m_core->GetProject() == nullptr) return;
  m_core->CloseProjects();
  DemoModeMenuState::ResetStack(m_core->GetMenuStateMachine(), IState::kMainMenuState);
  // A playing narration or presentation keeps its camera.
  const NarrationPlayer* player = m_core->GetNarrationPlayer();
  const PresentationManager* presentations = m_core->GetPresentationManager();
  const bool narrating = player != nullptr && player->GetState() == NarrationPlayer::Playing;
  const bool presenting = presentations != nullptr && presentations->GetState() == PresentationManager::Playing;
  if (!narrating && !presenting) ResetCameraTransformation();
}

void vqApplication::SetCameraTransformation(const glm::vec3& position, const glm::vec3& direction) {
  // Without a window there is no desktop viewer to place.
  if (m_core == nullptr || m_core->GetCamera() == nullptr) return;
  m_core->GetCamera()->SetDirection(direction);
  NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  world->SetRotation(std::atan2(direction.y, direction.x));
  world->SetPosition(position);
}

void vqApplication::SetCameraTransformation(const glm::vec3& position, const glm::quat& rotation) {
  SetCameraTransformation(position, rotation * glm::vec3(0.0f, 0.0f, -1.0f));
}

// In VR, where the menus go to the virtual display, the pose stays; that
// check joins with the VR selector.
void vqApplication::ResetCameraTransformation() {
  SetCameraTransformation(Constants::start_monitor_mode_position, Constants::start_look_at_direction);
}

