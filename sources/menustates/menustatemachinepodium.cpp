// The viewer podium of the menu state machine: the seek bar laid out for
// what plays, the time and speed labels, the playback, volume and seek
// actions, and the seek bar's hover. Playback is read and driven through
// the machine's PodiumPlayback.
#include <cmath>
#include <cstdio>

#include "audio/audioscene.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "menustates/menustatemachine.h"
#include "menustates/seekthumbnail.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

using PodiumViews = VirtualDisplay;
using PodiumAction = NQ::BasicEvents::GUIAction;

// Insets from the top and bottom edges, so the smaller value makes the thicker bar: hovering takes
// 10 points off each side and adds 20 points of height.
constexpr float kSeekBarHoveredPoints = 5.0f;
constexpr float kSeekBarRestingPoints = 15.0f;
constexpr float kSkipSeconds = 10.0f;
constexpr float kUnmuteGain = 0.1f;
constexpr float kDimmedControls = 0.4f;
constexpr const char* kGainSetting = "globalAudioGain";
constexpr glm::vec4 kThumbnailText{0.0f, 0.0f, 0.0f, 255.0f};
constexpr glm::vec4 kThumbnailBackground{0.23f, 0.23f, 0.23f, 1.0f};
constexpr int kThumbnailTextDpi = 72;
constexpr glm::vec4 kTickNotCompleted{0.4f, 0.4f, 0.0f, 1.0f};
constexpr glm::vec4 kTickCurrent{0.6f, 0.6f, 0.0f, 1.0f};
constexpr glm::vec4 kTickCompleted{0.0f, 0.4f, 0.0f, 1.0f};
constexpr const char* kPlaybackButtons[] = {"PlayPauseButton", "BackTenButton", "ForwardTenButton",
                                            "PreviousSpeedButton", "NextSpeedButton"};
// ReloadSeekableUIElements switches these off outside a narration; the list above names the
// buttons whose icons it tints.
constexpr const char* kNarrationControls[] = {"PlayPauseButton", "BackTenButton", "ForwardTenButton", "PlaybackSpeed"};

// Casting a null element gives null, so a part that isn't found, or isn't a label, is passed over
// and callers need no test of their own.
void SetPodiumLabel(GUIElement* element, const std::string& text) {
  if (auto* label = dynamic_cast<Label*>(element)) label->SetText(text);
}

void TintPodiumLabel(GUIElement* element, const glm::vec4& colour) {
  if (auto* label = dynamic_cast<Label*>(element)) label->SetColour(glm::ivec4(colour * 255.0f));
}

}  // namespace

GUIElement* MenuStateMachine::PodiumPart(const char* name) const {
  GUIElement* podium = m_roots[PodiumViews::kViewerPodium];
  return podium != nullptr ? podium->FindChild(name) : nullptr;
}

// The handlers use m_playback without a null test, so it must be set before the first podium
// action arrives.
void MenuStateMachine::RegisterPodiumActions() {
  ActionTable<PodiumAction>& actions = m_persistentActions;
  actions.Set("viewer_podium_next", [this](const PodiumAction&) { PodiumNext(); });
  actions.Set("viewer_podium_previous", [this](const PodiumAction&) { PodiumPrevious(); });
  actions.Set("viewer_podium_play_pause", [this](const PodiumAction&) { PodiumPlayPause(); });
  actions.Set("viewer_podium_close", [this](const PodiumAction&) { PodiumClose(); });
  actions.Set("viewer_podium_volume_button", [this](const PodiumAction&) { ToggleMute(); });
  actions.Set("viewer_podium_volume_slider_change", [this](const PodiumAction& a) { ChangeVolume(a); });
  actions.Set("viewer_podium_next_speed", [this](const PodiumAction&) { m_playback->ChangePlaybackSpeed(true); });
  actions.Set("viewer_podium_previous_speed", [this](const PodiumAction&) { m_playback->ChangePlaybackSpeed(false); });
  actions.Set("viewer_podium_seek", [this](const PodiumAction& a) { Seek(a); });
  actions.Set("viewer_podium_back_10", [this](const PodiumAction&) { SkipSeconds(-kSkipSeconds); });
  actions.Set("viewer_podium_forward_10", [this](const PodiumAction&) { SkipSeconds(kSkipSeconds); });
  m_persistentHovers.Set("viewer_podium_seek", [this](const NQ::BasicEvents::GUIHover& h) { HoverSeekBar(h); });
}

// Order matters: LayOutSeekBar fills m_sceneList, which UpdateCurrentPresentationTime needs at the
// end to place the slider and colour the marks. A presentation is asked for before a narration,
// and a narration before exercises; exercises set no duration, so their end time is that of 0
// seconds.
void MenuStateMachine::ReloadViewerPodium() {
  UpdatePlaybackSpeed();
  ReloadSeekableUIElements();
  LayOutSeekBar();
  float duration = 0.0f;
  std::string title;
  if (m_playback->IsPresenting()) {
    duration = m_playback->PresentationDuration();
    title = m_playback->PresentationTitle();
  } else if (m_playback->IsNarrating()) {
    duration = m_playback->NarrationDuration();
    title = m_playback->NarrationName();
  } else if (m_playback->HasExercises()) {
    title = m_playback->LearningModuleName();
  }
  // The total is rounded while the running time is cut off: 89.6 seconds counts as 90 here and as
  // 89 in UpdateCurrentPresentationTime.
  SetPodiumLabel(PodiumPart("end_time"), SeekBarMapping::FormatMinutes(static_cast<int>(std::round(duration))));
  SetPodiumLabel(PodiumPart("presentation_name"), title);
  UpdateCurrentPresentationTime();
}

// The bar's segments and tick marks for a playing presentation, on the
// bar's width of its last layout.
void MenuStateMachine::LayOutSeekBar() {
  // Cleared before the early return, so that a narration or an idle podium keeps no segments or
  // marks from the last presentation.
  m_sceneList.clear();
  GUIElement* bar = PodiumPart("seek_bar");
  if (bar != nullptr) bar->DeleteChildren();
  if (!m_playback->IsPresenting()) return;
  const SeekBarMapping::PlaybackView view = m_playback->View();
  float halfWidth = 0.0f;
  // The half width goes from units to pixels to points. With 0.5 units, 0.001 units per pixel and
  // 0.5 points per pixel that is 500 pixels, or 250 points. If the units per pixel are still 0,
  // the width stays 0 instead of being divided by it.
  if (bar != nullptr && bar->GetUnitsPerPixel().x > 0.0f) {
    halfWidth = bar->GetHalfSize().x / bar->GetUnitsPerPixel().x * bar->GetPointsPerPixel().x;
  }
  const SeekBarMapping::Layout layout = SeekBarMapping::LayOut(view, halfWidth);
  // The segments are kept even with no bar or tick template, because turning a position into a
  // time needs them.
  m_sceneList = layout.segments;
  if (bar == nullptr || !m_tickTemplate) return;
  size_t tick = 0;
  for (size_t item = 0; item < view.itemKinds.size(); ++item) {
    // Only learning modules use up a tick: if items 1 and 3 are modules, they take tickLefts[0]
    // and tickLefts[1], while separators go by the item number itself.
    if (view.itemKinds[item] == SeekBarMapping::kLearningModuleItem && tick < layout.tickLefts.size()) {
      std::unique_ptr<GUIElement> mark = m_tickTemplate->Clone();
      mark->SetAnchor(kAnchorLeft, kUnitPoints, layout.tickLefts[tick++]);
      mark->SetAnchor(kAnchorWidth, kUnitPoints, static_cast<float>(layout.tickPoints));
      mark->GetRenderProxy().SetColor(kTickNotCompleted);
      // ColourTickMarks finds the mark again by this name.
      mark->SetName(m_playback->SceneName(static_cast<int>(item)));
      bar->AddChild(std::move(mark));
    }
    if (item < layout.separatorLefts.size()) {
      std::unique_ptr<GUIElement> separator = m_tickTemplate->Clone();
      separator->SetAnchor(kAnchorLeft, kUnitPoints, layout.separatorLefts[item]);
      bar->AddChild(std::move(separator));
    }
  }
}

void MenuStateMachine::ReloadSeekableUIElements() {
  const bool narrating = m_playback->IsNarrating();
  const bool presenting = m_playback->IsPresenting();
  if (auto* bar = dynamic_cast<Slider*>(PodiumPart("seek_bar"))) bar->SetValue(0.0f);
  if (GUIElement* background = PodiumPart("seek_bar_background")) background->SetActive(narrating || presenting);
  for (const char* name : kNarrationControls) {
    if (GUIElement* control = PodiumPart(name)) control->SetActive(narrating);
  }
  const glm::vec4 white = GUILoader::GetInstance().GetColorVariable("White");
  const glm::vec4 controls = white * (narrating ? 1.0f : kDimmedControls);
  TintPodiumLabel(PodiumPart("PlaybackSpeedLabel"), controls);
  for (const char* name : kPlaybackButtons) {
    GUIElement* button = PodiumPart(name);
    if (GUIElement* icon = button != nullptr ? button->FindChild("Icon") : nullptr) icon->GetRenderProxy().SetColor(controls);
  }
  // The time labels stay bright during a narration or whenever seeking is enabled, unlike the
  // buttons, which need a narration.
  const glm::vec4 times = white * (narrating || m_playback->IsSeekEnabled() ? 1.0f : kDimmedControls);
  TintPodiumLabel(PodiumPart("end_time"), times);
  TintPodiumLabel(PodiumPart("current_time"), times);
}

// kPlayerTime asks the player for the time, and -1 stands for the current item; Seek passes its
// own values to preview a drag. It also passes false for moveSeekBar, so the slider isn't moved
// while the user is dragging it.
void MenuStateMachine::UpdateCurrentPresentationTime(float seconds, bool moveSeekBar, int currentItem) {
  const bool presenting = m_playback->IsPresenting();
  if (seconds == kPlayerTime) {
    seconds = presenting ? m_playback->PresentationElapsedSeconds() : m_playback->NarrationElapsedSeconds();
  }
  if (presenting) ColourTickMarks(currentItem == -1 ? m_playback->PresentationIndex() : currentItem);
  if (moveSeekBar) {
    if (auto* bar = dynamic_cast<Slider*>(PodiumPart("seek_bar"))) bar->SetValue(TimeToSeekPosition(seconds));
  }
  SetPodiumLabel(PodiumPart("current_time"), SeekBarMapping::FormatMinutes(static_cast<int>(seconds)));
}

void MenuStateMachine::ColourTickMarks(int currentItem) const {
  GUIElement* bar = PodiumPart("seek_bar");
  if (bar == nullptr) return;
  const auto items = static_cast<int>(m_sceneList.size());
  for (int item = 0; item < items; ++item) {
    GUIElement* mark = bar->FindChild(m_playback->SceneName(item));
    if (mark == nullptr) continue;
    // An item that is both current and completed gets the current colour.
    const glm::vec4 colour = item == currentItem                    ? kTickCurrent
                             : m_playback->IsSceneCompleted(item) ? kTickCompleted
                                                                  : kTickNotCompleted;
    mark->GetRenderProxy().SetColor(colour);
  }
}

void MenuStateMachine::UpdatePlaybackSpeed() {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(m_playback->NextTimeMultiplier()));
  SetPodiumLabel(PodiumPart("PlaybackSpeedLabel"), text);
}

// Goes the opposite way to TimeToSeekPosition and gives the item with the seconds. Both depend on
// m_sceneList from the last LayOutSeekBar, so a changed presentation has to be laid out before its
// positions can be read.
std::pair<int, float> MenuStateMachine::SeekPositionToTime(float position) const {
  return SeekBarMapping::PositionToTime(m_playback->View(), m_sceneList, position);
}

float MenuStateMachine::TimeToSeekPosition(float seconds) const {
  return SeekBarMapping::TimeToPosition(m_playback->View(), m_sceneList, seconds);
}

void MenuStateMachine::PodiumNext() {
  if (m_playback->IsPresenting()) {
    m_playback->PlayNextPresentationItem();
  } else if (m_playback->IsNarrating()) {
    m_playback->StopNarration();
  } else if (m_playback->HasExercises()) {
    m_playback->NextExercise();
  }
}

void MenuStateMachine::PodiumPrevious() {
  if (m_playback->IsPresenting()) {
    m_playback->PlayPreviousPresentationItem();
  } else if (m_playback->IsNarrating()) {
    // The name is copied before the stop, so the restart doesn't depend on the player still
    // knowing it afterwards.
    const std::string name = m_playback->NarrationName();
    m_playback->StopNarration();
    m_playback->PlayNarration(name);
  } else if (m_playback->HasExercises()) {
    m_playback->GoToExercise(0);
  }
}

void MenuStateMachine::PodiumPlayPause() {
  const int state = m_playback->NarrationState();
  if (state == PodiumPlayback::kNarrationPlaying) {
    m_playback->PauseNarration();
  } else if (state == PodiumPlayback::kNarrationPaused) {
    m_playback->ResumeNarration();
  }
}

void MenuStateMachine::PodiumClose() {
  if (m_display != nullptr) m_display->SetViewVisible(PodiumViews::kViewerPodium, false);
  if (m_playback->IsNarrating()) m_playback->StopNarration();
  if (m_playback->IsPresenting()) m_playback->StopPresentation();
}

namespace {

// The audio scene stores the gain; without one the setting alone changes.
void SetPodiumGain(Core* core, float gain) {
  AudioScene* audio = core != nullptr ? core->GetAudioScene() : nullptr;
  if (audio != nullptr) {
    audio->SetGlobalGain(gain);
  } else {
    ConfigManager::SetFloatVariable(kGainSetting, gain);
  }
}

}  // namespace

// The setting is read as the current gain. Muting at 0.6 remembers 0.6 and sets 0; the next press
// brings 0.6 back. When the remembered gain is 0, as after dragging the slider to 0, unmuting goes
// to kUnmuteGain, 0.1.
void MenuStateMachine::ToggleMute() {
  const float gain = ConfigManager::GetFloatVariable(kGainSetting);
  if (gain != 0.0f) {
    m_rememberedGain = gain;
    SetPodiumGain(m_core, 0.0f);
  } else {
    if (m_rememberedGain == 0.0f) m_rememberedGain = kUnmuteGain;
    SetPodiumGain(m_core, m_rememberedGain);
  }
  m_playback->PerformVolumeCallback();
}

void MenuStateMachine::ChangeVolume(const NQ::BasicEvents::GUIAction& action) {
  m_rememberedGain = action.value;
  SetPodiumGain(m_core, action.value);
  // During a drag the gain follows at once, but the callback waits for the final value.
  if (!action.inProgress) m_playback->PerformVolumeCallback();
}

void MenuStateMachine::SkipSeconds(float seconds) {
  m_playback->SeekNarration(m_playback->NarrationElapsedSeconds() + seconds);
  // The label and slider are set from the player's own time, not from the time asked for.
  UpdateCurrentPresentationTime();
}

// While the drag is in progress it only previews: a playing narration is paused and the label
// follows. The seek itself happens with the final event, after which a narration paused by the
// drag resumes.
void MenuStateMachine::Seek(const NQ::BasicEvents::GUIAction& action) {
  const auto [item, seconds] = SeekPositionToTime(action.value);
  m_seekPosition = action.value;
  if (action.inProgress) {
    // Once paused, the narration fails this test for the rest of the drag, so the flag is set just
    // when the drag did the pausing; a narration the user had paused stays paused after the seek.
    if (m_playback->NarrationState() == PodiumPlayback::kNarrationPlaying) {
      m_pausedBySeek = true;
      m_playback->PauseNarration();
    }
    UpdateCurrentPresentationTime(seconds, false, item);
    return;
  }
  const bool presenting = m_playback->IsPresenting();
  if (presenting) {
    m_playback->SeekPresentation(item, seconds);
  } else {
    m_playback->SeekNarration(seconds);
  }
  // Ending the hover here also stops ShowSeekThumbnail, even if no leave event follows.
  m_seekHovered = false;
  SetSeekBarThickness(kSeekBarRestingPoints);
  const int state = presenting ? m_playback->PresentationState() : m_playback->NarrationState();
  // In state 0 the time isn't read back and nothing is resumed, yet the pause flag is still
  // cleared so that it can't affect the next drag.
  if (state != 0) {
    UpdateCurrentPresentationTime();
    if (m_pausedBySeek) m_playback->ResumeNarration();
  }
  m_pausedBySeek = false;
}

// The first cursor to hover owns the bar until it leaves. If cursor 0 holds it, cursor 1's hover
// and leave events are both ignored; once cursor 0 leaves, the next event from either one sets the
// owner.
void MenuStateMachine::HoverSeekBar(const NQ::BasicEvents::GUIHover& hover) {
  if (!m_seekHovered) {
    m_seekHoverCursor = hover.cursor;
  } else if (hover.cursor != m_seekHoverCursor) {
    return;
  }
  m_seekHovered = hover.hovered;
  m_seekPosition = hover.value;
  SetSeekBarThickness(hover.hovered ? kSeekBarHoveredPoints : kSeekBarRestingPoints);
}

void MenuStateMachine::SetSeekBarThickness(float points) const {
  if (GUIElement* bar = PodiumPart("seek_bar")) {
    // Equal insets keep the bar centred as its thickness changes.
    bar->SetAnchor(kAnchorTop, kUnitPoints, points);
    bar->SetAnchor(kAnchorBottom, kUnitPoints, points);
  }
}

void MenuStateMachine::ShowSeekThumbnail() {
  if (!m_seekHovered || m_display == nullptr || m_core == nullptr) return;
  const bool presenting = m_playback->IsPresenting();
  if (!presenting && !m_playback->IsNarrating()) return;
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  LabelTextureFactory* labels = m_core->GetLabelTextureFactory();
  // SceneNamePicture uses the label factory without a test of its own and relies on this check.
  if (renderer == nullptr || labels == nullptr) return;
  const auto [item, seconds] = SeekPositionToTime(m_seekPosition);
  const NQ::TexturePtr scene = SceneNamePicture(item);
  // A picture is fetched only when there is no scene name to show, so the two are never both set.
  const Raster picture =
      scene != nullptr ? Raster()
      : presenting     ? m_playback->PresentationSeekThumbnail(seconds)
                       : m_playback->NarrationSeekThumbnail(seconds);
  // A narration kept without thumbnails has no picture to show.
  if (scene == nullptr && !picture.Valid()) return;
  const float duration = presenting ? m_playback->PresentationDuration() : m_playback->NarrationDuration();
  const NQ::TexturePtr time = labels->GetLabelTexture(
      SeekThumbnail::TimeText(seconds, duration), kThumbnailText, kThumbnailBackground,
      TextEngine::GetInstance().GetFontIndex("Large"), glm::ivec2(SeekThumbnail::kWidth, SeekThumbnail::kTimeLabelHeight),
      false);
  if (scene != nullptr) {
    m_seekThumbnail->Render(scene, time);
  } else {
    m_seekThumbnail->Render(picture, time);
  }
  m_seekThumbnail->Draw(*renderer, m_display->GetViewerPodiumTransform(), m_seekPosition, m_display->GetSize().x);
}

// A learning module of a presentation shows its name in place of a
// picture; null for every other item.
NQ::TexturePtr MenuStateMachine::SceneNamePicture(int item) const {
  if (!m_playback->IsPresenting()) return nullptr;
  const std::vector<int> kinds = m_playback->PresentationItemKinds();
  // The range is tested before the kinds are indexed, so an item of -1 or one past the end gives
  // null.
  if (item < 0 || static_cast<size_t>(item) >= kinds.size() || kinds[item] != SeekBarMapping::kLearningModuleItem) {
    return nullptr;
  }
  TextEngine& text = TextEngine::GetInstance();
  const int font = text.GetFontIndex("Large");
  std::string name = m_playback->SceneName(item);
  // Wrapping depends on the size of the text, so the DPI is set first; while the engine isn't
  // initialised the name is used unwrapped.
  if (text.IsInitialised()) {
    text.SetDPI(kThumbnailTextDpi, kThumbnailTextDpi);
    name = text.GetWordWrappedString(name, SeekThumbnail::kWidth, font);
  }
  return m_core->GetLabelTextureFactory()->GetLabelTexture(
      name, kThumbnailText, kThumbnailBackground, font, glm::ivec2(SeekThumbnail::kWidth, SeekThumbnail::kHeight), false);
}
