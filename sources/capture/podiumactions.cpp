// What the podium's buttons do when the presenter presses them.
#include <algorithm>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "capture/dronecamera.h"
#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "capture/podium.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "datalibraries/narrationlibrary.h"
#include "interactiveobject/interactivepoint.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "presentations/presentationmanager.h"
#include "presentations/preview.h"
#include "presentations/teleprompter.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "virtualdisplay/flipmenu.h"

namespace {

constexpr const char* kFixedSetting = "toggleFixedLocation";
// Where "Reset Podium Position" puts the podium, from the head.
const glm::vec3 kResetOffset(0.0f, 0.5f, -0.15f);
constexpr int kSaveChoiceMilliseconds = 2000;

// The index of the teleprompter's script among its names, or -1.
int CurrentScriptIndex(const Teleprompter& teleprompter, const std::vector<std::string>& names) {
  const auto found = std::find(names.begin(), names.end(), teleprompter.GetCurrentScript());
  return found != names.end() ? static_cast<int>(found - names.begin()) : -1;
}

}  // namespace

void Podium::ShowPreviousSlide() {
  if (Preview* preview = m_core->GetPreview()) preview->ShowPrevious();
}

void Podium::ShowNextSlide() {
  if (Preview* preview = m_core->GetPreview()) preview->ShowNext();
}

void Podium::PreviousScript() {
  Teleprompter& teleprompter = *m_core->GetTeleprompter();
  const std::vector<std::string> names = teleprompter.GetScriptNames();
  const int index = CurrentScriptIndex(teleprompter, names);
  if (index < 0) return;
  // At the end of a script the first press goes back to its start.
  if (teleprompter.IsScrolledToEnd()) {
    teleprompter.ResetScroll();
    return;
  }
  const int count = static_cast<int>(names.size());
  teleprompter.SetScript(names[(index + count - 1) % count]);
}

void Podium::NextScript() {
  Teleprompter& teleprompter = *m_core->GetTeleprompter();
  const std::vector<std::string> names = teleprompter.GetScriptNames();
  const int index = CurrentScriptIndex(teleprompter, names);
  if (index < 0) return;
  teleprompter.SetScript(names[(index + 1) % static_cast<int>(names.size())]);
}

void Podium::ToggleAutoScroll() {
  Teleprompter& teleprompter = *m_core->GetTeleprompter();
  teleprompter.ToggleScrolling();
  GetButton("autoScroll")->SetLabel(teleprompter.IsScrolling() ? "Auto Scroll ON" : "Auto Scroll OFF", "Medium");
}

void Podium::Record() {
  NarrationPlayer& player = *m_core->GetNarrationPlayer();
  const int state = player.GetState();
  if (state == NarrationAudio::Recording) {
    player.StopRecording();
    return;
  }
  if (state == NarrationAudio::AskingToSave) {
    if (HUD* hud = m_core->GetHUD()) hud->ShowText("Select \"Save\" or \"Delete\"", kSaveChoiceMilliseconds, true);
    return;
  }
  const MultiplayerClient::State client = m_core->GetMultiplayerClient()->GetState();
  if (client == MultiplayerClient::Connected || client == MultiplayerClient::Paused) return;
  // Named after the script being read, else the project, else the time.
  const Teleprompter& teleprompter = *m_core->GetTeleprompter();
  if (teleprompter.IsVisible() && !teleprompter.GetScriptNames().empty()) {
    player.RecordWithCountdown(teleprompter.GetCurrentScript());
  } else if (const VoxelProject* project = m_core->GetCurrentProject()) {
    player.RecordWithCountdown(project->GetProjectName());
  } else {
    player.RecordWithCountdown(NarrationPlayer::GetTimeStampFilename());
  }
}

void Podium::Minimize() {
  if (ConfigManager::GetBoolVariable("demoMode")) return;
  m_enabled = !m_enabled;
  if (ImageArc* arc = m_core->GetImageArc()) arc->SetEnabled(m_enabled);
  SetPreviewActive(m_enabled);
  if (FlipMenu* flip = m_core->GetFlipMenu()) flip->SetButtonState("Podium", m_enabled);
}

void Podium::ToggleFullScript() {
  Teleprompter& teleprompter = *m_core->GetTeleprompter();
  teleprompter.SetSingleScript(!teleprompter.GetSingleScript());
}

void Podium::ToggleTeleprompter() {
  Teleprompter& teleprompter = *m_core->GetTeleprompter();
  teleprompter.SetVisible(!teleprompter.IsVisible());
}

void Podium::ToggleDroneCamera() {
  DroneCamera& drone = *m_core->GetDroneCamera();
  drone.SetDroneEnabled(!drone.GetIsDroneEnabled());
}

void Podium::ToggleFixedPosition() {
  // Saves the settings and tells the host.
  ConfigManager::SetBoolVariable(kFixedSetting, !ConfigManager::GetBoolVariable(kFixedSetting));
}

void Podium::ResetPosition() {
  m_position = m_core->GetVRWorldTransform()->GetWorldHeadPosition() + kResetOffset;
  m_podiumHandle->SetTransform(glm::mat4(1.0f), m_position);
}

void Podium::ToggleShowPreview() {
  m_showPreview = !m_showPreview;
  if (ImageArc* arc = m_core->GetImageArc()) arc->SetEnabled(m_showPreview);
  SetPreviewActive(m_showPreview);
  if (ImageRender* images = m_core->GetImageRender()) {
    images->SetTypeActive(m_mode == kRecorderMode ? RenderImage::SupplementalFile : RenderImage::Slide, m_showPreview);
  }
}

void Podium::SwitchState() {
  if (m_mode == kRecorderMode) {
    SetMode(kViewerMode);
  } else if (m_core->GetNarrationPlayer()->GetState() == NarrationAudio::Idle) {
    SetMode(kRecorderMode);
  }
}

void Podium::TogglePlay() {
  NarrationPlayer& player = *m_core->GetNarrationPlayer();
  switch (player.GetState()) {
    case NarrationAudio::Paused:
      player.ResumePlaying();
      break;
    case NarrationAudio::Playing:
      player.PausePlaying();
      break;
    case NarrationAudio::Idle: {
      const std::vector<std::string> names = m_core->GetNarrationLibrary()->GetFileNames();
      if (!names.empty()) player.Play(names.back());
      break;
    }
    default:
      break;
  }
}

void Podium::Stop() {
  PresentationManager* presentations = m_core->GetPresentationManager();
  const int32_t presentation = presentations != nullptr ? presentations->GetState() : PresentationManager::Idle;
  m_core->GetNarrationPlayer()->StopPlaying();
  if (presentation == PresentationManager::Playing) presentations->StopPlaying(false);
}

void Podium::ResetTeleprompterPosition() {
  const NQ::VRWorldTransform& world = *m_core->GetVRWorldTransform();
  // One unit in front of the head: the head's third axis points back.
  const glm::vec3 back = glm::normalize(glm::vec3(world.GetRotatedHeadPose()[2]));
  m_core->GetTeleprompter()->SetPosition(world.GetWorldHeadPosition() - back);
}
