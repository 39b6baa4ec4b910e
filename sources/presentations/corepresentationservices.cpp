/*
 * Lets presentation code drive the narration, slides, menus, capture and projects of the
 * application by forwarding its calls through Core. Subsystems are looked up at the moment of each
 * call and none is cached, so one that appears or is replaced later is picked up. Where a lookup
 * is tested and finds nothing, the call does nothing or returns a neutral value such as false, 0
 * or an empty string.
 */
#include "presentations/corepresentationservices.h"

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/podium.h"
#include "cloudxr/cloudxrconcierge.h"
#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/demomodemenustate.h"
#include "menustates/menustatemachine.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "presentations/preview.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

namespace {

// Its only state is the Core pointer, which it neither owns nor tests for null.
class CorePresentationServiceForms : public PresentationServices {
 public:
  explicit CorePresentationServiceForms(Core* core) : m_core(core) {}

  int32_t GetNarrationState() const override { return Player() != nullptr ? Player()->GetState() : 0; }
  // False can mean that there is no player or that the player itself returned false; the caller
  // cannot tell which.
  bool PlayNarration(const PresentationFile::Narration& narration) override {
    return Player() != nullptr && Player()->PlayPresentation(narration);
  }
  void StopNarration() override {
    if (Player() != nullptr) Player()->StopPlaying();
  }
  bool SeekNarration(double seconds) override { return Player() != nullptr && Player()->Seek(seconds); }
  double GetNarrationElapsedSeconds() const override {
    return Player() != nullptr ? Player()->GetElapsedSeconds() : 0.0;
  }
  void ClearSubtitles() override {
    if (Player() != nullptr) Player()->ClearSubtitles();
  }
  // Without a player the base class supplies the rate. The call names the base explicitly, since
  // an unqualified one would come back to this override and recurse without end.
  int32_t GetNarrationAudioSampleRate() const override {
    return Player() != nullptr ? Player()->GetAudioSampleRate() : PresentationServices::GetNarrationAudioSampleRate();
  }
  std::shared_ptr<WhisperRunner> GetSpeechToText() const override { return m_core->GetWhisperRunner(); }
  bool ConvertPresentationNarration(const PresentationFile::Narration& narration) override {
    return Player() != nullptr && Player()->ConvertPresentationNarrationToNewFormat(narration);
  }
  void ConvertNarration(const std::string& name) override {
    if (Player() != nullptr) Player()->ConvertNarrationToNewFormat(name);
  }

  void ShowWarning(const std::string& text, int durationMs) override {
    if (HUD* hud = m_core->GetHUD()) hud->ShowWarning(text, durationMs);
  }

  void CloseSlideShow() override {
    if (SupplementalFileManager* slides = m_core->GetSupplementalFileManager()) slides->SetSlideIndex(-1, true);
  }
  // The empty braces pass a default-built value in place of a picture.
  void ClearDisplayImage() override {
    if (SupplementalFileManager* slides = m_core->GetSupplementalFileManager()) slides->SetDisplayImage({});
  }
  void ResetVirtualDisplay() override {
    if (VirtualDisplay* display = m_core->GetVirtualDisplay()) display->ResetPosition(true, false);
  }

  void ShowPodiumViewerMode() override {
    if (Podium* podium = m_core->GetPodium()) podium->SetMode(Podium::kViewerMode);
  }
  void RequestPreviewReload() override {
    if (Preview* preview = m_core->GetPreview()) preview->SetReloadRequested(true);
  }

  void ReloadSeekableUIElements() override {
    if (MenuStateMachine* machine = m_core->GetMenuStateMachine()) machine->ReloadSeekableUIElements();
  }
  void UpdateCurrentPresentationTime() override {
    if (MenuStateMachine* machine = m_core->GetMenuStateMachine()) {
      machine->UpdateCurrentPresentationTime(MenuStateMachine::kPlayerTime, true, -1);
    }
  }

  // Asks the key frame manager, while EndVideo works through the capture manager; either can be
  // absent without the other.
  bool IsCapturingVideo() const override {
    return m_core->GetKeyFrameManager() != nullptr && m_core->GetKeyFrameManager()->GetIsCapturing();
  }
  void EndVideo() override {
    CaptureManager* capture = m_core->GetCaptureManager();
    if (capture == nullptr) return;
    // The receiver may be missing even when the manager exists. The local shared pointer keeps it
    // alive until the call returns.
    if (std::shared_ptr<CaptureReciever> receiver = capture->GetCaptureReceiver()) receiver->SetEndTime(0);
  }

  // Either source is enough: with no classroom object but a selector that has auto-binding on, the
  // answer is true. With both missing it is false.
  bool ReportsToDashboard() const override {
    const CloudXRConcierge* classroom = m_core->GetCloudXRConcierge();
    const VRSelector* selector = m_core->GetVRSelector();
    return (classroom != nullptr && classroom->GetReportToDashboard()) ||
           (selector != nullptr && selector->GetAutoBindSteamVR());
  }
  int32_t GetLastPresentationStatus() const override {
    const CloudXRConcierge* classroom = m_core->GetCloudXRConcierge();
    return classroom != nullptr ? classroom->GetLastPresentationStatus() : 0;
  }
  // Without a classroom object the status is dropped, so setting 5 and reading it back then gives
  // 0.
  void SetLastPresentationStatus(int32_t status) override {
    if (CloudXRConcierge* classroom = m_core->GetCloudXRConcierge()) classroom->SetLastPresentationStatus(status);
  }

  // Tests the current project, whereas GetOpenProjectName asks for the attached or the plain one,
  // so true here does not promise a non-empty name there.
  bool HasOpenProject() const override { return m_core->GetCurrentProject() != nullptr; }
  // There is no fallback between the two: asking for the attached project when none is attached
  // gives an empty string, even if another project is open.
  std::string GetOpenProjectName(bool attached) const override {
    const BaseProject* project = attached ? m_core->GetAttachedProject() : m_core->GetProject();
    return project != nullptr ? project->GetProjectName() : std::string();
  }
  void CloseProjectsToDemoMenu() override {
    m_core->CloseProjects();
    // The menu state machine is fetched only after the projects have closed.
    DemoModeMenuState::ResetStack(m_core->GetMenuStateMachine());
  }

 private:
  // Callers ask twice, once to test and once to use, so the player must not go away between the
  // two.
  NarrationPlayer* Player() const { return m_core->GetNarrationPlayer(); }

  Core* m_core;
};

}  // namespace

// The caller owns the result and must keep `core`, which may not be null, alive for as long as the
// result is used.
std::unique_ptr<PresentationServices> CorePresentationServices(Core* core) {
  return std::make_unique<CorePresentationServiceForms>(core);
}
