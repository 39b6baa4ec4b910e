#pragma once
// vqApplication: the application object the execution driver owns. It is
// set up by the driver's initialisation (setters, then Init), updated and
// drawn once per frame on the render thread, and released by Free.
//
// This object is grown service by service: today it carries the start-up
// parameters, runs the process-wide task manager's main-thread work each
// frame and clears the view when it draws.
#include <cstdint>
#include <memory>
#include <string>

#include "aboutjsonparser.h"
#include "nqframework/screenbuffersizes.h"
#include "postprocessing/postprocessing.h"

namespace NQ {
class FBO;
}

class vqApplication {
 public:
  vqApplication();
  // Runs Free, then releases the post-processing.
  ~vqApplication();
  vqApplication(const vqApplication&) = delete;
  vqApplication& operator=(const vqApplication&) = delete;
  vqApplication(vqApplication&& other) noexcept;
  vqApplication& operator=(vqApplication&& other) noexcept;

  // Finds and mounts the packed data archive, reads its build information,
  // loads the settings and sets the resource roots. The first thing the
  // driver's initialisation does with the application; render thread.
  void SetupFileSystem();

  // Builds the application. Render thread, with the GL context current when
  // a window exists. Returns 0 when the application is ready.
  int Init();
  // Releases what Init built; without it only logs a warning.
  void Free();
  bool IsInitialised() const { return m_initialised; }

  // One frame's update, `seconds` since the previous frame. Render thread.
  void Update(float seconds);
  // Draws the frame into the current framebuffer, then forgets the current
  // program so that the next frame's first use switches. Render thread.
  void DrawAll();
  // The full-screen passes over the finished view (anti-aliasing when the
  // "FXAA" setting asks). Render thread.
  void DrawPostProcessing();

  void SetTorchMode(bool torchMode) { m_torchMode = torchMode; }
  bool GetTorchMode() const { return m_torchMode; }
  void SetDPI(int32_t x, int32_t y);
  int32_t GetDPIX() const { return m_dpiX; }
  int32_t GetDPIY() const { return m_dpiY; }
  void SetHasGlfw(bool hasGlfw) { m_hasGlfw = hasGlfw; }
  bool GetHasGlfw() const { return m_hasGlfw; }
  // The host's (or the engine's own) native window.
  void InjectHWND(void* window) { m_hwnd = window; }
  void* GetHWND() const { return m_hwnd; }
  void SetScreenViewportSize(const NQ::ScreenBufferSizes& sizes) { m_screenSizes = sizes; }
  const NQ::ScreenBufferSizes& GetScreenViewportSize() const { return m_screenSizes; }

  // Closes the project on screen; without one it does nothing.
  void CloseOpenedProject() {}

  // The About screen's component list, read by Init.
  AboutJSONParser* GetAboutJSONParser() { return &m_aboutParser; }

  const std::string& GetBuildNumber() const { return m_buildNumber; }
  const std::string& GetGitDescribe() const { return m_gitDescribe; }

 private:
  bool m_initialised = false;
  bool m_hasGlfw = false;
  bool m_torchMode = false;
  int32_t m_dpiX = 0;
  int32_t m_dpiY = 0;
  void* m_hwnd = nullptr;
  NQ::ScreenBufferSizes m_screenSizes;
  std::string m_buildNumber;
  std::string m_gitDescribe;
  AboutJSONParser m_aboutParser;
  PostProcessing m_postProcessing;
  // The copy of the frame that the post-processing passes read.
  std::unique_ptr<NQ::FBO> m_postProcessFBO;
};
