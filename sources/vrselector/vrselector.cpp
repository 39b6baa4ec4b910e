/*
 * Switches between VR back ends as a small state machine whose requests all go through
 * TrySetState. A switch tells the surroundings first, replaces the back end where the new state
 * needs it, and ends by announcing the result to the toolchain. A failed headset start ends in
 * SelectDevice on the null back end. Init must run before the back end is used, since m_vr is null
 * until then; Update can cause a switch too, when the VR-off timer runs out.
 */
#include "vrselector/vrselector.h"

#include "vrselector/selectorsurroundings.h"
#include "vrselector/selectorwindow.h"

#include "cloudxr/dashboardsink.h"
#include "configsettings/configmanager.h"
#include "nqframework/nqvr/anaglyphvr.h"
#include "nqframework/nqvr/nullvr.h"
#include "nqframework/nqvr/oculusvr/oculusvr.h"
#include "nqframework/nqvr/vivevr/vivevr.h"
#include "toolchain/toolchain.h"

VRSelector::VRSelector(NQ::OpenVR::Runtime& openVR, NQ::Oculus::Runtime& oculus, NQ::Camera* camera)
    : m_openVR(openVR), m_oculus(oculus), m_camera(camera) {}

// Defined here because the header only forward-declares SelectorSurroundings, and its unique_ptr
// needs the complete type to delete it.
VRSelector::~VRSelector() = default;

void VRSelector::SetSurroundings(std::unique_ptr<SelectorSurroundings> surroundings) {
  m_surroundings = std::move(surroundings);
}

void VRSelector::Init() {
  // Not ReplaceWithNullVR: the first back end is no switch, so the surroundings hear nothing of
  // it.
  CreateNullVR();
  m_state = Desktop;
  AnnounceBackend();
}

void VRSelector::AnnounceBackend() {
  if (m_toolchain) m_toolchain->OnBackendSwitched(m_vr, ShouldUseVirtualDisplay());
}

// Leaves m_state as it was. A later request for the desktop still builds a back end, as the early
// return in TrySetState also requires one to exist.
void VRSelector::Free() { m_vr.reset(); }

bool VRSelector::TrySetState(State state) {
  std::string errorText;
  const bool reached = TrySetState(state, errorText);
  // Goes by the state reached, not the one asked for: a headset that failed to start leaves the
  // interval at 1.
  if (m_window != nullptr) m_window->SetSwapInterval(ShouldUseVirtualDisplay() ? 0 : 1);
  return reached;
}

bool VRSelector::TrySetState(State state, std::string& errorText) {
  // The desktop asked for again changes nothing: a high-quality capture
  // asks for it at every frame it draws, which must neither reset the view
  // nor close the menus each time.
  if (state == Desktop && m_state == Desktop && m_vr != nullptr) return true;
  if (m_surroundings != nullptr) m_surroundings->BeforeSwitch();
  switch (state) {
    case Desktop:
      SetMessage("", false);
      m_state = Desktop;
      ReplaceWithNullVR();
      if (m_surroundings != nullptr) m_surroundings->OnDesktopEntered();
      break;
    case SelectDevice:
      SetMessage("Select VR device:", false);
      // Only a headset is shut down here; coming from Anaglyph, that back end stays during the
      // choice. The test reads m_state, so it must come before the assignment below.
      if (ShouldUseVirtualDisplay()) ReplaceWithNullVR();
      m_state = SelectDevice;
      break;
    case Oculus:
      if (StartOculus()) {
        EnterHeadsetState(Oculus);
      } else {
        FallBack("No oculus detected");
      }
      break;
    case Vive:
      if (StartVive(errorText)) {
        EnterHeadsetState(Vive);
      } else {
        FallBack("No HMD detected");
      }
      break;
    case Anaglyph: CreateAnaglyphVR(); break;
    default: break;
  }
  AnnounceBackend();
  // If Vive was asked for and did not start, FallBack has set SelectDevice, so this gives false.
  return m_state == state;
}

void VRSelector::CreateNullVR() {
  // The old back end goes first: a headset runtime is shut down before the
  // next back end starts.
  m_vr.reset();
  m_vr = std::make_shared<NQ::NullVR>();
  m_vr->Init(0, 0);
}

void VRSelector::ReplaceWithNullVR() {
  CreateNullVR();
  if (m_surroundings != nullptr) m_surroundings->OnDesktopBackEnd();
}

void VRSelector::CreateAnaglyphVR() {
  m_vr.reset();
  m_vr = std::make_shared<NQ::AnaglyphVR>(m_camera);
  SetMessage("", false);
  m_vr->Init(0, 0);
  m_state = Anaglyph;
  if (m_surroundings != nullptr) m_surroundings->OnDesktopBackEnd();
}

// m_state still holds the previous state here. On failure the unusable back end stays in m_vr
// until FallBack replaces it.
bool VRSelector::StartOculus() {
  m_vr.reset();
  m_vr = std::make_shared<NQ::OculusVR>(m_oculus);
  if (m_surroundings != nullptr) m_surroundings->BeforeHeadsetStart();
  return m_vr->Init(m_sizes.m_framebufferWidth, m_sizes.m_framebufferHeight) && m_vr->IsReady();
}

bool VRSelector::StartVive(std::string& errorText) {
  m_vr.reset();
  // The concrete pointer is kept beside m_vr to call the Init that fills errorText.
  auto vive = std::make_shared<NQ::ViveVR>(m_openVR);
  m_vr = vive;
  if (m_surroundings != nullptr) m_surroundings->BeforeHeadsetStart();
  return vive->Init(errorText) && vive->IsReady();
}

void VRSelector::EnterHeadsetState(State state) {
  // Set before the callbacks run, so that one asking the selector already sees the new headset.
  m_state = state;
  SetMessage("", false);
  m_vr->SetSplitEyeDisplay(ConfigManager::GetBoolVariable("splitEyeDisplay"));
  m_vr->CreateEyeTargets();
  if (m_controllerTypeCallback) m_controllerTypeCallback(m_vr->GetControllerModel());
  if (m_headsetCallback) m_headsetCallback(state);
  if (m_surroundings != nullptr) m_surroundings->OnHeadsetEntered(state);
}

void VRSelector::FallBack(const char* message) {
  m_state = SelectDevice;
  // A warning without a time limit: it stays until the next message replaces it.
  SetMessage(message, true);
  ReplaceWithNullVR();
}

void VRSelector::SetMessage(std::string message, bool warning) { ShowMessage(std::move(message), warning, 0.0f); }

// A message replaces the previous one's count too: a lasting warning is not
// cleared by the time left of the short note before it.
void VRSelector::ShowMessage(std::string message, bool warning, float seconds) {
  m_message = std::move(message);
  m_messageWarning = warning;
  m_messageTimer = seconds;
}

void VRSelector::CountMessageTime(float seconds) {
  // 0 means no count is running, so a lasting message is left alone. A 2 second note updated in
  // steps of 0.5 is cleared on the fourth call.
  if (m_messageTimer <= 0.0f) return;
  m_messageTimer -= seconds;
  if (m_messageTimer <= 0.0f) SetMessage("", false);
}

void VRSelector::CountVrOffTime(float seconds) {
  if (m_vrOffTimer <= 0.0f) return;
  m_vrOffTimer -= seconds;
  if (m_vrOffTimer > 0.0f) return;
  // Set to exactly 0 so that GetVrOffTimer reports no leftover negative time and the switch
  // happens once.
  m_vrOffTimer = 0.0f;
  TrySetState(Desktop);
}

void VRSelector::SetReportToDashboard(bool report) {
  m_reportToDashboard = report;
  if (m_dashboard != nullptr) m_dashboard->SetReportToDashboard(report);
}

void VRSelector::SetDashboard(DashboardSink* sink, std::function<DashboardReporter::Facts()> facts) {
  // Kept here to pass on the report flag; the reporter gets the same sink for the reports
  // themselves.
  m_dashboard = sink;
  m_reporter.SetSink(sink);
  m_reporter.SetFacts(std::move(facts));
}

void VRSelector::Update(float seconds) {
  // The counts come before the mode is filled in, so a return to the desktop in this call already
  // shows in this report.
  CountMessageTime(seconds);
  CountVrOffTime(seconds);
  DashboardReporter::Mode mode;
  mode.autoBind = m_autoBindSteamVR;
  mode.reportToDashboard = m_reportToDashboard;
  mode.inSteamVR = m_state == Vive;
  mode.inHeadset = ShouldUseVirtualDisplay();
  // The back ends do not report the headset's session changes: the idle
  // time only grows.
  mode.sessionEnded = false;
  m_reporter.Update(seconds, mode);
}

bool VRSelector::GetFullscreen() const { return m_window != nullptr && m_window->IsFullscreen(); }

void VRSelector::SetFullscreen(bool fullscreen) {
  if (m_window != nullptr) m_window->SetFullscreen(fullscreen);
}
