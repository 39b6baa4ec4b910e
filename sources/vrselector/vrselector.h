#pragma once
// VRSelector: owns the one active VR back end and switches between the
// desktop view, the Oculus and SteamVR headsets and anaglyph stereo. A
// headset that cannot be started leaves the selector choosing a device
// again, with a message, on the desktop back end; whatever the request,
// there always is a back end to draw through.
//
// In the unattended modes (below) it also drives the periodic reports to
// the classroom dashboard.
//
// Thread: render thread (the back ends create GL objects). GetVR hands out
// a shared copy; replacing the back end destroys the previous one once no
// caller holds it. The runtimes are borrowed and must outlive the selector.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "cloudxr/dashboardreporter.h"
#include "nqframework/nqrender/screenbuffersizes.h"

namespace NQ {
class Camera;
class VRBackend;
namespace OpenVR {
class Runtime;
}
namespace Oculus {
class Runtime;
}
}  // namespace NQ

class DashboardSink;
class SelectorSurroundings;
class SelectorWindow;
class Toolchain;

class VRSelector {
 public:
  enum State : int32_t { Desktop = 0, SelectDevice = 1, Oculus = 2, Vive = 3, Anaglyph = 4 };
  // Hears the controller family (NQ::VR::ControllerModel) of each headset
  // back end the selector starts; Core hands it to the wristwatch.
  using ControllerTypeCallback = std::function<void(int32_t)>;
  // Hears each headset state (Oculus or Vive) the selector enters; Core
  // puts that headset's voice-command picture on the room's TV.
  using HeadsetCallback = std::function<void(State)>;

  // `camera` is the one the anaglyph back end moves per eye.
  VRSelector(NQ::OpenVR::Runtime& openVR, NQ::Oculus::Runtime& oculus, NQ::Camera* camera);
  ~VRSelector();

  // Starts on the desktop back end.
  void Init();
  // Releases the back end.
  void Free();
  // The window size the Oculus back end's mirror starts with.
  void SetScreenSizes(const NQ::ScreenBufferSizes& sizes) { m_sizes = sizes; }
  void SetControllerTypeCallback(ControllerTypeCallback callback) { m_controllerTypeCallback = std::move(callback); }
  void SetHeadsetCallback(HeadsetCallback callback) { m_headsetCallback = std::move(callback); }
  // What the engine does around each switch (null: nothing); the Core
  // hands in its own.
  void SetSurroundings(std::unique_ptr<SelectorSurroundings> surroundings);

  // True when the selector is in `state` afterwards. The desktop asked for
  // while it is shown is left as it is (no switch, the surroundings hear
  // nothing). The window's swaps then wait for the monitor's vertical
  // blank on the desktop and do not in a headset, whose runtime paces the
  // frames by itself.
  bool TrySetState(State state);
  // The same, but a refused SteamVR start writes the runtime's reason into
  // `errorText`, and the window's swap pacing stays as it was.
  bool TrySetState(State state, std::string& errorText);
  State GetCurrentState() const { return m_state; }
  std::shared_ptr<NQ::VRBackend> GetVR() const { return m_vr; }
  // The toolchain told of every new back end (set up its tool scenes for
  // the new controllers); none by default.
  void SetToolchain(std::shared_ptr<Toolchain> toolchain) { m_toolchain = std::move(toolchain); }
  // A headset view is active.
  bool ShouldUseVirtualDisplay() const { return m_state == Oculus || m_state == Vive; }
  // A pointer that follows the head is wanted: in the Oculus headset only.
  bool ShouldUseHeadTrackedPointer() const { return m_state == Oculus; }
  const std::string& GetMessage() const { return m_message; }
  // Whether the message shows as a warning (red) rather than plain (white).
  bool IsMessageWarning() const { return m_messageWarning; }
  // Replaces the message; with `seconds` above 0 Update clears it once that
  // time has passed, otherwise it stays until the next message.
  void ShowMessage(std::string message, bool warning, float seconds);

  // Update returns to the desktop once `seconds` have passed (a host's
  // session end); 0 or less stops a running count.
  void SetVrOffTimer(float seconds) { m_vrOffTimer = seconds; }
  float GetVrOffTimer() const { return m_vrOffTimer; }

  // The desktop window's full screen and swap pacing (see
  // SelectorWindow); no full screen and nothing switched without a window
  // handed in.
  void SetWindow(std::shared_ptr<SelectorWindow> window) { m_window = std::move(window); }
  bool GetFullscreen() const;
  void SetFullscreen(bool fullscreen);
  // The selector's panel is hidden (V on the desktop keyboard).
  bool GetIsHidden() const { return m_isHidden; }
  void SetIsHidden(bool hidden) { m_isHidden = hidden; }

  // Unattended modes: a cloud streaming server binds SteamVR by itself and
  // reports to the classroom dashboard; a classroom machine may report
  // to it without (the flag also goes to the dashboard's client).
  void SetAutoBindSteamVR(bool autoBind) { m_autoBindSteamVR = autoBind; }
  bool GetAutoBindSteamVR() const { return m_autoBindSteamVR; }
  void SetReportToDashboard(bool report);
  bool GetReportToDashboard() const { return m_reportToDashboard; }
  // Where the unattended reports go (borrowed; null sends none) and what
  // they carry. The Core sets both when it makes the dashboard's client.
  void SetDashboard(DashboardSink* sink, std::function<DashboardReporter::Facts()> facts);
  // Per frame on the render thread: the message's and the VR-off timer's
  // count, and the dashboard reports that are due.
  void Update(float seconds);

 private:
  friend class VRSelectorTestAccess;

  void CreateNullVR();
  // The same, as a switch: the surroundings hear of it.
  void ReplaceWithNullVR();
  void CreateAnaglyphVR();
  bool StartOculus();
  bool StartVive(std::string& errorText);
  void EnterHeadsetState(State state);
  void FallBack(const char* message);
  void SetMessage(std::string message, bool warning);
  void AnnounceBackend();
  void CountMessageTime(float seconds);
  void CountVrOffTime(float seconds);

  NQ::OpenVR::Runtime& m_openVR;
  NQ::Oculus::Runtime& m_oculus;
  NQ::Camera* m_camera;
  std::shared_ptr<NQ::VRBackend> m_vr;
  std::shared_ptr<Toolchain> m_toolchain;
  NQ::ScreenBufferSizes m_sizes;
  State m_state = Desktop;
  std::string m_message;
  bool m_messageWarning = false;
  float m_messageTimer = 0.0f;
  float m_vrOffTimer = 0.0f;
  ControllerTypeCallback m_controllerTypeCallback;
  HeadsetCallback m_headsetCallback;
  std::unique_ptr<SelectorSurroundings> m_surroundings;
  DashboardSink* m_dashboard = nullptr;
  DashboardReporter m_reporter;
  bool m_autoBindSteamVR = false;
  bool m_reportToDashboard = false;
  std::shared_ptr<SelectorWindow> m_window;
  bool m_isHidden = false;
};
