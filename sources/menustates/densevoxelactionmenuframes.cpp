// DenseVoxelActionMenuState: the frame and alternate frame sliders and
// labels, play, loop, previous, next, swap and the playback rate.
#include <cmath>
#include <cstdio>
#include <string>

#include "menustates/actionmenuservices.h"
#include "menustates/densevoxelactionmenustate.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// The text engine's style of the frame and rate labels.
constexpr int kFrameLabelFontStyle = 3;

void SetFrameText(GUIElement* element, const char* format, double value) {
  auto* label = dynamic_cast<Label*>(element);
  if (label == nullptr) return;
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  label->SetText(text);
  label->SetFontIndex(kFrameLabelFontStyle);
}

void SetFrameSliderRange(Slider* slider, int frameCount) {
  if (slider != nullptr) slider->SetRange(0.0f, static_cast<float>(frameCount - 1));
}

int WholeFrame(float value) { return static_cast<int>(std::trunc(value)); }

}  // namespace

void DenseVoxelActionMenuState::SetUpFrameWidgets() {
  if (auto* rate = dynamic_cast<Slider*>(Element("FrameHzSlider"))) {
    rate->SetRange(0.0f, static_cast<float>(m_project->GetFrameHzIndexEnd()) - 0.5f);
    rate->SetValue(static_cast<float>(m_project->GetFrameHzIndex()));
  }
  m_frameSliderDragging = false;
  m_frameSlider = dynamic_cast<Slider*>(Element("FrameSlider"));
  m_frameLabel = Element("Framelabel");
  m_altFrameSlider = dynamic_cast<Slider*>(Element("AltFrameSlider"));
  m_altFrameLabel = Element("AltFrameLabel");
  SetFrameSliderRange(m_frameSlider, m_project->GetFrameCount());
  SetFrameSliderRange(m_altFrameSlider, m_project->GetFrameCount());
  m_showTimeSeries = GetCurrentProject()->GetFrameCount() > 1;
}

void DenseVoxelActionMenuState::SetFrameLabel(int frame, bool moveSlider) {
  SetFrameText(m_frameLabel, "<b>Frame:</b> %.0f ", frame);
  if (moveSlider && m_frameSlider != nullptr) m_frameSlider->SetValue(static_cast<float>(frame));
}

void DenseVoxelActionMenuState::SetAltFrameLabel(int frame, bool moveSlider) {
  SetFrameText(m_altFrameLabel, "<b>Alt.:</b> %.0f ", frame);
  if (moveSlider && m_altFrameSlider != nullptr) m_altFrameSlider->SetValue(static_cast<float>(frame));
}

void DenseVoxelActionMenuState::RefreshMovieControls() {
  if (GetGUIRoot() == nullptr || m_project == nullptr) return;
  SetFrameLabel(m_project->GetCurrentFrameId(), true);
  SetAltFrameLabel(m_project->GetAltFrameId(), true);
  if (auto* play = dynamic_cast<CheckBox*>(Element("PlayPauseCheckBox"))) play->SetChecked(m_project->IsPlaying());
  if (auto* loop = dynamic_cast<CheckBox*>(Element("LoopCheckBox"))) loop->SetChecked(!m_project->IsLooping());
  SetFrameText(Element("FrameHzLabel"), "%.1f <b>Hz</b>", m_project->GetFrameHzValue());
  auto* rate = dynamic_cast<Slider*>(Element("FrameHzSlider"));
  if (rate == nullptr) return;
  // The user holds the thumb: it is set once let go.
  if (rate->IsPressed()) {
    m_project->SetAreMovieControlsDirty(true);
    return;
  }
  rate->SetValue(static_cast<float>(m_project->GetFrameHzIndex()));
}

void DenseVoxelActionMenuState::SaveEditedMaskBlocks(bool frameChanges) {
  m_services->SaveEditedMaskBlocks(*m_project, frameChanges);
}

void DenseVoxelActionMenuState::OnFrameSlider(const Event& event) {
  const int frame = WholeFrame(event.value);
  if (!event.inProgress) {
    SaveEditedMaskBlocks(frame != m_project->GetCurrentFrameId());
    m_project->LoadFrame(frame, true);
    m_services->UpdateKeyFrameTime(*m_project);
    RefreshMovieControls();
  }
  SetFrameLabel(frame, false);
  m_frameSliderDragging = event.inProgress;
}

void DenseVoxelActionMenuState::OnAltFrameSlider(const Event& event) {
  const int frame = WholeFrame(event.value);
  m_project->SetAltFrameId(frame);
  SetAltFrameLabel(frame, false);
}

void DenseVoxelActionMenuState::OnUseAltFrame(const Event&) {
  if (m_frameSlider == nullptr || m_altFrameSlider == nullptr) return;
  const int shown = WholeFrame(m_frameSlider->GetValue());
  const int alternate = WholeFrame(m_altFrameSlider->GetValue());
  SaveEditedMaskBlocks(shown != alternate);
  m_project->SetAltFrameId(shown);
  m_project->LoadFrame(alternate, true);
  m_services->UpdateKeyFrameTime(*m_project);
  RefreshMovieControls();
}

void DenseVoxelActionMenuState::OnPlayMovie(const Event&) {
  const bool playing = m_project->IsPlaying();
  if (!playing) SaveEditedMaskBlocks(true);
  m_project->SetPlayState(!playing, true);
  RequestRefresh();
}

void DenseVoxelActionMenuState::OnPreviousFrame(const Event&) {
  SaveEditedMaskBlocks(true);
  m_project->LoadPreviousFrame();
  RequestRefresh();
}

void DenseVoxelActionMenuState::OnNextFrame(const Event&) {
  SaveEditedMaskBlocks(true);
  m_project->LoadNextFrame();
  RequestRefresh();
}

void DenseVoxelActionMenuState::OnLoop(const Event&) {
  m_project->ToggleLoop();
  RefreshMovieControls();
}

void DenseVoxelActionMenuState::OnFrameHz(const Event& event) {
  const int rates = m_project->GetFrameHzIndexEnd();
  if (rates <= 0) return;
  const int index = ((WholeFrame(event.value) % rates) + rates) % rates;
  if (index == m_project->GetFrameHzIndex()) return;
  m_project->SetFrameHzIndex(index, true);
  RefreshMovieControls();
}

void DenseVoxelActionMenuState::OnProjectSelection(const Event&) {
  m_project = GetCurrentProject();
  SetFrameSliderRange(m_frameSlider, m_project->GetFrameCount());
  SetFrameSliderRange(m_altFrameSlider, m_project->GetFrameCount());
  RequestRefresh();
}

bool DenseVoxelActionMenuState::FollowCurrentProject() {
  VoxelProject* current = GetCurrentProject();
  if (current == nullptr) return false;
  if (current != m_project) OnProjectSelection(Event());
  return true;
}
