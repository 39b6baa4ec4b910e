#pragma once
// vqApplication: the application object. The execution driver owns one; it
// calls SetupFileSystem and the setters, then Init, which builds the Core
// with its services and the objects only the application owns (the About
// list, the text overlay, the desktop view's framebuffers). Each frame the
// driver calls Update and DrawAll; Free releases everything again.
//
// Thread: render thread for SetupFileSystem, Init, Update, DrawAll and
// Free, with the GL context current when a window exists. Host calls run on
// the host's thread without locks.
//
// Ownership: Core, the About list, the text overlay and the framebuffers
// are owned; the camera controller is the Core's.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "aboutjsonparser.h"
#include "core.h"
#include "steptableentry.h"
#include "engineresources.h"
#include "foundation/voxels/raster/raster.h"
#include "multiplayer/serverinfo.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqrender/screenbuffersizes.h"
#include "postprocessing/postprocessing.h"
#include "sharedprojects.h"
#include "textoverlay.h"
#include "virtualdisplay/menuviewintersection.h"

namespace NQ {
class Camera;
class CameraFreeFlightController;
class FBO;
class RenderQueue;
class VRBackend;
}  // namespace NQ
class ArcballController;
class ProfilerWindow;
class SelectorPanel;
class Toolchain;
class ToolchainAttractControls;
class UsageReporter;
class VersionChecker;

class vqApplication {
 public:
  vqApplication();
  // Frees an application still initialised (one that was freed or never
  // initialised has nothing to release and says nothing), then releases
  // the post-processing.
  ~vqApplication();
  vqApplication(const vqApplication&) = delete;
  vqApplication& operator=(const vqApplication&) = delete;
  // The driver resets its application by assigning a fresh one; an
  // initialised application assigned over is freed first.
  vqApplication(vqApplication&& other) noexcept;
  vqApplication& operator=(vqApplication&& other) noexcept;

  // Finds and mounts the packed data archive, reads its build information,
  // loads the settings and sets the resource roots. The first thing the
  // driver's initialisation does with the application. False, with one
  // error line naming the places searched, when no archive could be
  // mounted: nothing that needs the resources can run then. The archive and
  // the settings are this application's until Free or its destruction
  // (EngineResources).
  bool SetupFileSystem();

  // Builds the application (after SetupFileSystem and the setters). Without
  // a window only the Core's libraries, the About list and the build number
  // are set up. Returns 0 when the application is ready.
  int Init();
#ifndef SWIG
  // What starts the embedded interpreter, called by Init just before it
  // builds the Core. Null (nothing started) unless the library that links
  // the interpreter sets it while it loads; set before any Init runs.
  using InterpreterStarter = void (*)();
  static void SetInterpreterStarter(InterpreterStarter starter);
  // Diagnostics: the frame's update and draw steps in the order they run.
  static std::vector<StepTableEntry> UpdateSteps();
  static std::vector<StepTableEntry> DrawSteps();
#endif
  // Releases what Init built and the Core, then what SetupFileSystem
  // brought in. Without a Core (never initialised, or freed already) it
  // only warns; the destructor still releases the file-system set-up.
  void Free();
  bool IsInitialised() const { return m_core != nullptr; }

  // One frame's update, `seconds` since the previous frame: the managers
  // that exist, in the order of the update table (vqapplicationframe.cpp).
  void Update(float seconds);
  // One drawn frame: every view of the current back end through NonGUIDraw,
  // presented to the window; the steps are the draw table's. Render thread.
  void DrawAll();
  // The scene pass of one view into the bound framebuffer (on-screen views
  // and off-screen renders alike), whose depth texture is `depthTexture`
  // (multisampled with `msaa`); `ignored` is unused. Render thread.
  void NonGUIDraw(uint32_t depthTexture, bool msaa, bool ignored, bool offscreen, bool captureView, float fov);
  // The full-screen passes over the finished view (anti-aliasing when the
  // "FXAA" setting asks). Render thread.
  void DrawPostProcessing();
  // The menus' pass of a view: the front menu state's drawing and the
  // virtual display (when `drawMenus`), then culling and depth testing on
  // and blending off again; `ignored` is unused. Render thread.
  void DrawGUI(bool drawMenus, bool ignored);
  // The room (not in a library thumbnail) and its table-mode extras, in
  // the scene pass. Render thread.
  void DrawRoom(bool thumbnail);
  // The podium, in a headset and never into a key-frame video. Render
  // thread.
  void DrawPodium(bool capturing);
  // The studio camera's model, while it films; not in a video of a
  // narration being played back. Render thread.
  void DrawDroneModel(bool narrationVideo);

  // The back end every frame is drawn through. With a window it follows the
  // VR selector: each Update and DrawAll first adopt the selector's back
  // end whenever the selector has replaced it (any TrySetState that builds
  // a new one) since the last adoption. Render thread.
  std::shared_ptr<NQ::VRBackend> GetVR() const { return m_vr; }
  // Draws through `backend` instead (tests, tools); it receives Init (0, 0)
  // and learns its size from the next frame. It stays in use until the
  // selector next replaces its back end, which then wins again. A null
  // pointer puts the desktop view (NullVR) in its place. The toolchain is
  // told of it as of a selector's switch: head-mounted when it reports a
  // controller model.
  void SetVR(std::shared_ptr<NQ::VRBackend> backend);

  // Off-screen renders for the capture pipeline and the hosts: RGB rasters
  // (RGBA with `alpha`) read back from the scene. Render thread, GL current.
  // `size` x, y must be positive; otherwise an empty raster.
  Raster OffScreenRender(glm::ivec2 size, bool alpha = false, float fov = 60.0f, bool anaglyph = false);
  // Stereo panorama: "Stereo 360" (the default) or "Stereo 180" by the
  // setting "videoCaptureMode"; eye 0 above eye 1. Faces of size.y / 4.
  Raster OffScreenRenderStereoVR(glm::ivec2 size, bool ignored = false);
  // Mono 360-degree panorama of 4f x 2f, f = size.x / 4.
  Raster OffScreenRenderMonoVR(glm::ivec2 size, bool ignored = false);
  // Level 0 of the texture bound to GL_TEXTURE_2D.
  Raster GrabScreen(glm::ivec2 size, bool alpha);
  // The window's finished picture (the default framebuffer) from its
  // lower-left corner, rows padded to 4 bytes as Raster keeps them.
  Raster GrabWindow(glm::ivec2 size, bool alpha);
  // While set, the four renders above draw capture views (no menus, no
  // post-processing, the capture's own camera set-up): the capture
  // manager sets it around its renders; hosts' own renders leave it unset.
  void SetCaptureViewRender(bool captureView) { m_captureViewRender = captureView; }
  // Writes the six 512 x 512 faces of the room ("xp.tga" ... "zn.tga") into
  // the current folder.
  void GenerateCubeMap();

  // Input from the window callbacks and the hosts: the application's key
  // bindings, then every listener of the event's kind on the Core's event
  // manager. Need Init; the thread that delivers the event.
  void OnKeyPressed(const NQ::BasicEvents::OnKeyEvent& event);
  void OnCharEvent(const NQ::BasicEvents::OnCharEvent& event);
  void OnMouseMove(const NQ::BasicEvents::OnMouseMoveEvent& event);
  void OnMousePressed(const NQ::BasicEvents::OnMouseButtonEvent& event);
  void OnScrollEvent(const NQ::BasicEvents::OnScrollEvent& event);
  void OnJoystickMove(const NQ::BasicEvents::OnJoystickMoveEvent& event);
  // While iconified, DrawAll skips its scene work.
  void OnIconifyEvent(bool iconified) { m_iconified = iconified; }
  bool IsIconified() const { return m_iconified; }
  // Keys the window layer cannot translate; id 100 is Alt+P, the profiler's.
  void OnHotKey(int id);
  // The cursor as the last mouse move left it, normalised to the reference
  // height of the screen viewport.
  glm::vec2 GetMousePosition() const { return m_mousePosition; }

  // Start-up parameters: the Core copies them when Init builds it.
  void SetTorchMode(bool torchMode) { m_torchMode = torchMode; }
  bool GetTorchMode() const { return m_torchMode; }
  void SetDPI(int32_t x, int32_t y);
  int32_t GetDPIX() const { return m_dpiX; }
  int32_t GetDPIY() const { return m_dpiY; }
  void SetHasGlfw(bool hasGlfw) { m_hasGlfw = hasGlfw; }
  bool GetHasGlfw() const { return m_hasGlfw; }
  // The host's (or the engine's own) native window; also handed to Core.
  void InjectHWND(void* hwnd);
  void* GetHWND() const { return m_hwnd; }
  void SetScreenViewportSize(const NQ::ScreenBufferSizes& sizes);
  const NQ::ScreenBufferSizes& GetScreenViewportSize() const { return m_screenSizes; }
  void SetVRViewportSize(const NQ::ScreenBufferSizes& sizes);
  const NQ::ScreenBufferSizes& GetVRViewportSize() const { return m_vrSizes; }
  // The Core camera's frustum from the tangents of its four half-angles;
  // pixels per radian from the VR viewport's framebuffer height. Needs Init.
  void SetFOV(float left, float right, float up, float down);
  // Always 1, the desktop's pacing of one buffer swap per vertical blank
  // (the VR selector lifts it for a headset while one runs).
  int GetSwapInterval() const { return 1; }

  // Closes the opened projects and puts the desktop view back at its
  // default pose; without a Core or a main project it does nothing.
  void CloseOpenedProject();

  // Opens the project file at `path` (with the one at `attachedPath` beside
  // it when that is not empty) through the volume library and a card: each
  // file gets or keeps its library entry (named after the file's stem) and
  // the card manager restores a card naming both, in step with the room.
  // `force` marks the card as naming placeholders of the room's projects
  // ("empty", "empty2"). The projects open in a later frame's update. False,
  // with nothing changed, when a path is not a project file or the
  // application has no library and card store. Host thread or render thread.
  bool OpenProjectByPath(const std::string& path, const std::string& attachedPath = "", bool force = false);
  // Back to the list of projects: closes the opened projects.
  void OpenProjectList();
  // Whether the view of the opened projects is what it will stay: a main
  // project is open, it and the attached project have streamed what the
  // last frame's view needs, and the room has finished dimming for them.
  // False until the projects have opened. Render thread.
  bool IsViewSettled() const;
  // Blocks the opened projects' views asked for that their files no longer
  // hold intact (a coarser block is shown in each one's place). Render thread.
  int CountDamagedBlocksInView() const;
  // Why the last drawn view holds none of an opened project's volume (its
  // render targets could not be made at the view's size), "" when it holds
  // what streamed. Render thread.
  std::string GetUndrawnVolumeReason() const;
  // Whether there is a project to wait for: one is open, or the card
  // restore that opens it has yet to run. False once a restore has run and
  // left no project (its file could not be opened; logged). Render thread.
  bool IsShowingOrOpeningProjects() const;

  // Desktop viewer pose: the camera looks along `direction` and the
  // tracking space is turned by atan2(direction.y, direction.x) about +Z
  // with its origin at `position`. Need Init with a window.
  void SetCameraTransformation(const glm::vec3& position, const glm::vec3& direction);
  // The direction is `rotation` applied to (0, 0, -1).
  void SetCameraTransformation(const glm::vec3& position, const glm::quat& rotation);
  // The default pose: Constants::start_look_at_direction from
  // Constants::start_monitor_mode_position.
  void ResetCameraTransformation();

  Core* GetCore() const { return m_core.get(); }
  // The session server this application can run; null without a window's Core.
  MultiplayerServer* GetLocalServer() const { return m_core ? m_core->GetLocalServer() : nullptr; }
  // Servers on the local network, for the host's room list: initialises
  // the Core's multiplayer client, broadcasts a discovery request, waits
  // 300 ms for replies (blocking the caller), takes them in with one client
  // update and returns them in ascending address order. Empty without a
  // window's Core.
  std::vector<MultiplayerWire::ServerInfo> DiscoverLocalServers();
  // The About screen's component list; null until Init.
  AboutJSONParser* GetAboutJSONParser() const { return m_aboutParser.get(); }
  TextOverlay* GetTextOverlay() const { return m_textOverlay.get(); }
  // The scene's queue, owner of the sky box; null until Init with a window.
  NQ::RenderQueue* GetSceneQueue() const { return m_sceneQueue.get(); }
  NQ::CameraFreeFlightController* GetCameraController() const { return m_cameraController; }
  // The VR selector's panel over the window; null until Init with a window.
  SelectorPanel* GetSelectorPanel() const { return m_selectorPanel.get(); }
  const std::string& GetBuildNumber() const { return m_buildNumber; }
  // Made by Init after the Core; null before Init and after Free.
  VersionChecker* GetVersionChecker() const { return m_versionChecker.get(); }
  UsageReporter* GetUsageReporter() const { return m_usageReporter.get(); }
  const std::shared_ptr<Toolchain>& GetToolchain() const { return m_toolchain; }
  // The diagnostics window Alt+P opens; never null.
  ProfilerWindow* GetProfilerWindow() const { return m_profilerWindow.get(); }
  const std::string& GetGitDescribe() const { return m_gitDescribe; }

 private:
  // The sky box of this frame's scene, and the room as the shared scene
  // has it (frame drawing).
  int32_t FrameSkyboxID() const;
  // The view's sky: the frame's id, the keyed colour in a room's
  // passthrough mode, nothing for a library thumbnail.
  void DrawSky(const NQ::Camera& camera, bool thumbnail);
  void NoteSkyboxChange(int32_t id);
  // Opens what the shared scene names (frame update).
  void FollowSharedProjects();
  // Says, once for each name the shared scene gives, which of its projects
  // this engine's library does not hold.
  void ReportMissingSharedProjects(const std::string& main, const std::string& attached, bool mainMissing,
                                   bool attachedMissing);
  void InitRendering();
  void SubscribeCameraController();
  // Makes the arcball controller for the desktop camera and subscribes it.
  void SubscribeArcball(NQ::Camera* camera);
  void InitFramebuffers();
  void SetAvatarNameFromSystem();

  struct FrameFacts;
  struct UpdateStep;
  struct DrawStep;
  static const UpdateStep kUpdateSteps[];
  static const DrawStep kDrawSteps[];
  FrameFacts ReadFrameFacts() const;
  void FollowSelector();
  void UpdateTrackingSpace(bool capturePending);
  void FollowUserId();
  void FollowClientState();
  void FollowDroneCamera();
  void DrawView(int32_t view);
  void SetUpCamera(bool offscreen, bool captureView, bool anaglyph, float fov);
  // The other users of the room as their avatars, seated in mirror mode.
  void DrawOtherUsers(const NQ::Camera& camera);
  // The presenter's own mesh avatar, in the studio camera's pictures only
  // (the presenter never sees it from inside).
  void DrawPresenterMesh(const NQ::Camera& camera);
  // The own tools' scenes (head-mounted back ends only), then the other
  // participants' tools.
  void DrawTools(NQ::Camera& camera);
  // The toolchain is made right after the Core and handed to its users.
  void CreateToolchain();
  void ReleaseToolchain();
  void DrawMenuPanelDepth(const MenuStateMachine& menus, NQ::Camera* camera, bool captureView);
  // Whether a key binding consumed the event.
  bool ApplyKeyBinding(const NQ::BasicEvents::OnKeyEvent& event);
  bool ApplySpinKey(int key);
  void ResetViewToStart();
  bool RecordKeyFrameVideo();
  void ToggleVideo();
  // Shows or hides the room, tells the room client and refreshes the
  // settings' rendering tab, which shows the room's switch. Over the Core
  // alone, so that the N key's handler the Core's input manager keeps
  // stays valid when the application object moves.
  static void ToggleVisibleRoom(Core& core);
  static void RefreshRenderingTab(const Core& core);
  // The desktop mouse points at the main virtual display through the
  // monitor pointer's ray.
  bool HasMousePointedDisplay() const;
  MenuViewIntersection MouseIntersection() const;
  template <class T>
  void Publish(const T& event);
  void RenderPanoramaFaces(const glm::vec3& eye, const glm::vec3& direction, const glm::vec3& tilt, int faceSize,
                           bool withBack, std::array<Raster, 6>& faces);

  // The archive and settings SetupFileSystem brought in; first, so that
  // they go after everything that may still read them.
  EngineResources m_resources;
  std::shared_ptr<NQ::VRBackend> m_vr;
  // The selector's back end last adopted; weak, so that a replaced headset
  // back end shuts down as soon as the frame lets go of it. Compared by
  // owner, which an expired pointer keeps.
  std::weak_ptr<NQ::VRBackend> m_selectorVR;
  bool m_iconified = false;
  bool m_captureViewRender = false;
  glm::vec2 m_mousePosition{0.0f};
  // Passed to the camera controller's update as its reset-mouse-look flag;
  // cleared at the end of every drawn frame.
  uint8_t m_cameraControllerInput = 0;
  int32_t m_lastTrackingSpace = 1;
  int32_t m_lastUserId = -1;
  // The room client's state last seen; Idle before the first frame.
  uint32_t m_lastClientState = 1;
  // The shared drone camera last followed in demo mode.
  glm::mat4 m_lastDroneTransform{1.0f};
  // The sky the room and the menus were last told of.
  int32_t m_lastSkyboxID = -1;
  // The projects the room named when they were last followed; empty while
  // no room is joined.
  SharedProjectNames m_roomShownProjects;
  std::unique_ptr<NQ::FBO> m_multisampleFBO;
  std::unique_ptr<NQ::FBO> m_resolveFBO;
  std::unique_ptr<NQ::FBO> m_postProcessFBO;
  void* m_hwnd = nullptr;
  NQ::CameraFreeFlightController* m_cameraController = nullptr;
  // Desktop mouse turning and zooming of the current project.
  std::unique_ptr<ArcballController> m_arcball;
  NQ::ScreenBufferSizes m_vrSizes;
  NQ::ScreenBufferSizes m_screenSizes;
  std::unique_ptr<TextOverlay> m_textOverlay;
  // The VR selector's panel over the window; with a window only.
  std::unique_ptr<SelectorPanel> m_selectorPanel;
  std::unique_ptr<NQ::RenderQueue> m_sceneQueue;
  int32_t m_dpiX = 0;
  int32_t m_dpiY = 0;
  std::unique_ptr<Core> m_core;
  bool m_hasGlfw = false;
  bool m_torchMode = false;
  std::unique_ptr<AboutJSONParser> m_aboutParser;
  std::unique_ptr<ProfilerWindow> m_profilerWindow;
  std::string m_buildNumber;
  std::unique_ptr<VersionChecker> m_versionChecker;
  std::unique_ptr<UsageReporter> m_usageReporter;
  std::shared_ptr<Toolchain> m_toolchain;
  std::unique_ptr<ToolchainAttractControls> m_attractControls;
  std::string m_gitDescribe;
  // The shared project names last reported missing from the library.
  std::string m_reportedMissingProjects;
  PostProcessing m_postProcessing;
};

// The Core's build number from the build information's text: 0 for
// "local", else the leading decimal number (0 when there is none).
int32_t CoreBuildNumber(const std::string& buildNumber);
