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
#include <cstdint>
#include <memory>
#include <string>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "aboutjsonparser.h"
#include "core.h"
#include "nqframework/screenbuffersizes.h"
#include "postprocessing/postprocessing.h"
#include "textoverlay.h"

namespace NQ {
class CameraFreeFlightController;
class FBO;
}  // namespace NQ

class vqApplication {
 public:
  vqApplication();
  // Runs Free, then releases the post-processing.
  ~vqApplication();
  vqApplication(const vqApplication&) = delete;
  vqApplication& operator=(const vqApplication&) = delete;
  // The driver resets its application by assigning a fresh one; an
  // initialised application assigned over is freed first.
  vqApplication(vqApplication&& other) noexcept;
  vqApplication& operator=(vqApplication&& other) noexcept;

  // Finds and mounts the packed data archive, reads its build information,
  // loads the settings and sets the resource roots. The first thing the
  // driver's initialisation does with the application.
  void SetupFileSystem();

  // Builds the application (after SetupFileSystem and the setters). Without
  // a window only the Core's libraries, the About list and the build number
  // are set up. Returns 0 when the application is ready.
  int Init();
  // Releases what Init built and the Core. Without a Core (never
  // initialised, or freed already) it only warns.
  void Free();
  bool IsInitialised() const { return m_core != nullptr; }

  // One frame's update, `seconds` since the previous frame.
  void Update(float seconds);
  // Draws the frame into the current framebuffer, then forgets the current
  // program so that the next frame's first use switches. Render thread.
  void DrawAll();
  // The full-screen passes over the finished view (anti-aliasing when the
  // "FXAA" setting asks). Render thread.
  void DrawPostProcessing();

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
  // Always 1: one buffer swap per vertical blank.
  int GetSwapInterval() const { return 1; }

  // Closes the opened projects and puts the desktop view back at its
  // default pose; without a Core or a main project it does nothing.
  void CloseOpenedProject();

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
  // The About screen's component list; null until Init.
  AboutJSONParser* GetAboutJSONParser() const { return m_aboutParser.get(); }
  TextOverlay* GetTextOverlay() const { return m_textOverlay.get(); }
  NQ::CameraFreeFlightController* GetCameraController() const { return m_cameraController; }
  const std::string& GetBuildNumber() const { return m_buildNumber; }
  const std::string& GetGitDescribe() const { return m_gitDescribe; }

 private:
  void InitRendering();
  void SubscribeCameraController();
  void InitFramebuffers();
  void SetAvatarNameFromSystem();

  std::unique_ptr<NQ::FBO> m_multisampleFBO;
  std::unique_ptr<NQ::FBO> m_resolveFBO;
  std::unique_ptr<NQ::FBO> m_postProcessFBO;
  void* m_hwnd = nullptr;
  NQ::CameraFreeFlightController* m_cameraController = nullptr;
  NQ::ScreenBufferSizes m_vrSizes;
  NQ::ScreenBufferSizes m_screenSizes;
  std::unique_ptr<TextOverlay> m_textOverlay;
  int32_t m_dpiX = 0;
  int32_t m_dpiY = 0;
  std::unique_ptr<Core> m_core;
  bool m_hasGlfw = false;
  bool m_torchMode = false;
  std::unique_ptr<AboutJSONParser> m_aboutParser;
  std::string m_buildNumber;
  std::string m_gitDescribe;
  PostProcessing m_postProcessing;
};

// The Core's build number from the build information's text: 0 for
// "local", else the leading decimal number (0 when there is none).
int32_t CoreBuildNumber(const std::string& buildNumber);
