/*
 * Drives the narrator tool from the state of the narration player: at each update it draws the
 * level meter, time readout and recording light at the controller, answers the player's request to
 * hide the radial view, and binds the four radial items to what can be done in that state. A
 * chosen item calls back into Play, Pause, Record, Stop or the slide steps, which act on the
 * player or the presentation manager; the change comes back as a new state at a later update. The
 * contents last shown and the previous state are kept so that menu work is done only on a change.
 */
#include "toolchain/components/narratortool/narratortoollogic.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "audio/audioscene.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqtextengine/textengine.h"
#include "presentations/presentationmanager.h"
#include "presentations/teleprompter.h"
#include "projects/baseproject.h"
#include "scene/labeltexturefactory.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/levelmeter.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/radialdirection.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

namespace {

// LoadToolIcons fills m_icons by position while Show reads it by Icon enumerator, so the order
// here must match that of the enumerators.
constexpr const char* kNarratorIconFiles[] = {"playIcon.pvr", "pauseIcon.pvr", "captureIcon.pvr",
                                              "stopIcon.pvr", "next_icon.pvr", "previous_icon.pvr"};
constexpr LevelMeterColours kNarratorMeter{{200, 0, 0, 255}, {0, 200, 0, 255}};
constexpr float kFastForwardSpeed = 3.0f;
constexpr float kReadoutRise = 0.075f;
constexpr float kReadoutLift = 0.01f;
constexpr float kReadoutVertexSize = 0.00025f;

}  // namespace

int NarratorToolLogic::TypeId() { return ComponentTypeIdOf<NarratorToolLogic>(); }

NarratorToolLogic::NarratorToolLogic(Tool* tool) : ToolComponent(tool) {}

NarrationPlayer* NarratorToolLogic::Player() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetNarrationPlayer() : nullptr;
}

PresentationManager* NarratorToolLogic::Presentations() const {
  const Core* const core = GetTool()->GetCore();
  return core != nullptr ? core->GetPresentationManager() : nullptr;
}

int NarratorToolLogic::RadialView() const {
  return GetTool()->GetIsRight() ? VirtualDisplay::kRightRadial : VirtualDisplay::kLeftRadial;
}

// The name comes from the first source that applies: the script of a visible teleprompter that has
// scripts, then the main project, then a time stamp, so there is a name to use even with no
// project open.
std::string NarratorToolLogic::RecordingName(const Core& core) {
  const Teleprompter* const prompter = core.GetTeleprompter();
  if (prompter != nullptr && prompter->IsVisible() && !prompter->GetScriptNames().empty())
    return prompter->GetCurrentScript();
  if (const BaseProject* const project = core.GetProject()) return project->GetProjectName();
  return NarrationPlayer::GetTimeStampFilename();
}

std::string NarratorToolLogic::TimeReadout(double elapsedSeconds, double totalSeconds) {
  // Negative values and NaN fail the comparison and become 0, which matters because converting
  // them to an unsigned integer is undefined. Fractions are cut off, not rounded.
  const auto whole = [](double seconds) { return seconds > 0.0 ? static_cast<uint64_t>(seconds) : uint64_t{0}; };
  const uint64_t elapsed = whole(elapsedSeconds);
  const uint64_t total = whole(totalSeconds);
  // Large enough for any input: a 64-bit count of seconds has at most 18 digits of minutes, so the
  // text stays under 70 characters. 75.9 of 600 seconds reads "1:15 / 10:00"; minutes are not
  // carried into hours, so an hour reads "60:00".
  char text[96];
  std::snprintf(text, sizeof text, "<c#aaaaaaff>%llu:%02llu</c> <b>/ %llu:%02llu</b>",
                static_cast<unsigned long long>(elapsed / 60), static_cast<unsigned long long>(elapsed % 60),
                static_cast<unsigned long long>(total / 60), static_cast<unsigned long long>(total % 60));
  return text;
}

void NarratorToolLogic::Update(float seconds) {
  const NarrationPlayer* const player = Player();
  // The helpers called below use Player() without a test of their own and rely on this one.
  if (player == nullptr) return;
  const int state = player->GetState();
  if (!IsKeyFrameCapture(GetTool()->GetCore())) DrawIndicators(state, seconds);
  HideRequestedPrompt();
  BindItems(state);
  // Stored last, so that BindItems can still compare the new state with that of the update before
  // and notice the moment of a change.
  m_previousState = state;
}

void NarratorToolLogic::DrawIndicators(int state, float seconds) {
  const Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  const NQ::VR::IControllerPtr& controller = GetTool()->GetController();
  if (renderer == nullptr || !controller) return;
  const glm::vec3 tip = GetControllerTipPosition(controller);
  const glm::mat4 pose = GetControllerWorldMatrix(controller);
  const MultiplayerClient* const client = core->GetMultiplayerClient();
  // The meter is left out while the user is muted in a room. Without a client there is no muting,
  // and without an audio scene the meter shows level 0.
  if (client == nullptr || !client->GetIsMuted()) {
    const AudioScene* const audio = core->GetAudioScene();
    DrawLevelMeter(*renderer, tip, pose, audio != nullptr ? audio->GetCaptureAmplitude() : 0, kNarratorMeter);
  }
  const VRSelector* const selector = core->GetVRSelector();
  const VirtualDisplay* const display = core->GetVirtualDisplay();
  // The readout goes with the radial view: it needs the virtual display in use, this hand's view
  // visible, and a narration that is playing or paused.
  if (selector != nullptr && selector->ShouldUseVirtualDisplay() && display != nullptr &&
      display->IsViewVisible(RadialView()) && (state == NarrationPlayer::Playing || state == NarrationPlayer::Paused))
    DrawTimeReadout(tip, pose);
  if (state == NarrationPlayer::Recording) {
    m_blinkPhase += seconds;
    // A NaN would stay in the phase for good, since adding to it gives NaN again, and it could not
    // be converted to the light's integer strength.
    if (std::isnan(m_blinkPhase) || m_blinkPhase == FLT_MAX) m_blinkPhase = 0.0f;
    // The absolute sine makes the light swell and fade once every pi seconds, about 3.1. At a
    // phase of 0.52 the sine is about 0.5 and the strength about 127 of 255.
    DrawRecordingLight(*renderer, tip, pose, static_cast<int>(std::fabs(std::sin(m_blinkPhase)) * 255.0f));
  }
}

// A presentation's time runs over all of its items; a lone narration's
// over itself.
void NarratorToolLogic::DrawTimeReadout(const glm::vec3& tip, const glm::mat4& pose) const {
  const Core* const core = GetTool()->GetCore();
  LabelTextureFactory* const labels = core->GetLabelTextureFactory();
  if (labels == nullptr) return;
  const NarrationPlayer* const player = Player();
  const PresentationManager* const presentations = Presentations();
  // Decides both numbers at once, so elapsed and total time refer to the same thing, either the
  // whole presentation or the single narration.
  const bool presenting = presentations != nullptr && presentations->GetState() == PresentationManager::Playing;
  const double elapsed = presenting ? presentations->GetElapsedSeconds() : player->GetElapsedSeconds();
  const double total =
      presenting ? presentations->GetCurrentPlayingPresentationDuration() : player->GetPlayingNarrationDuration();
  const std::string text = TimeReadout(elapsed, total);
  TextEngine& engine = TextEngine::GetInstance();
  const int font = engine.GetFontIndex("Large");
  const glm::ivec4 white(255, 255, 255, 255);
  // The label texture is requested at the measured size, and the billboard takes half of it for
  // its extents, so the text keeps its proportions.
  const glm::ivec2 size = engine.MeasureString(text, white, font);
  const NQ::TexturePtr texture =
      labels->GetLabelTexture(text, glm::vec4(white), glm::vec4(0.0f, 0.0f, 0.0f, 255.0f), font, size, false);
  // DrawIndicators has already returned if the Core has no renderer, so the pointer can be used
  // directly. The vertex lies above the tip along the controller's own axes and turns with the
  // hand.
  GeometryRenderer& renderer = *core->GetGeometryRenderer();
  renderer.AddVertex(tip + glm::vec3(pose[1]) * kReadoutRise + glm::vec3(pose[2]) * kReadoutLift, kReadoutVertexSize,
                     white);
  renderer.SetBillboardTexture(texture, size / 2, size / 2);
  renderer.EndBillboards();
}

// The narration player asks a hand to hide its radial view (the save
// prompt takes its place); only this hand's request is used up.
void NarratorToolLogic::HideRequestedPrompt() const {
  // Without a controller the request stays pending until this hand has one again.
  if (!GetTool()->GetController()) return;
  NarrationPlayer* const player = Player();
  const bool right = GetTool()->GetIsRight();
  const BoolPair requests = player->GetHidePrompt();
  if (right ? requests.first : requests.second) {
    if (VirtualDisplay* const display = GetTool()->GetCore()->GetVirtualDisplay())
      display->SetViewVisible(RadialView(), false);
  }
  // Writes the other hand's flag back as it was read: from {true, true} the right hand leaves
  // {false, true}, and the left hand can still answer its own request.
  player->SetHidePrompt(right ? BoolPair{false, requests.second} : BoolPair{requests.first, false});
}

void NarratorToolLogic::BindItems(int state) {
  RadialMenuComponent* const menu = GetRadialMenuComponent(GetTool());
  if (menu == nullptr) return;
  // Must precede the Show calls, because they hand the loaded textures to the menu.
  LoadToolIcons(kNarratorIconFiles, m_icons.data(), kIconCount);
  const bool named = !Player()->GetNameHighlightedInToolMenus().empty();
  switch (state) {
    case NarrationPlayer::Idle:
      // Without a highlighted name there is nothing to play, so the item is emptied, callback
      // included.
      Show(*menu, RadialDirection::Up, named ? kPlayItem : kEmpty);
      Show(*menu, RadialDirection::Down, kRecordItem);
      Show(*menu, RadialDirection::Left, kPreviousSlideItem);
      Show(*menu, RadialDirection::Right, kNextSlideItem);
      break;
    case NarrationPlayer::Recording:
    case NarrationPlayer::Paused:
      // Recording and pause differ in this item alone: a paused narration can be resumed, while a
      // recording can only be stopped.
      Show(*menu, RadialDirection::Up, state == NarrationPlayer::Paused ? kPlayItem : kEmpty);
      Show(*menu, RadialDirection::Down, kStopItem);
      Show(*menu, RadialDirection::Left, kPreviousSlideItem);
      Show(*menu, RadialDirection::Right, kNextSlideItem);
      break;
    case NarrationPlayer::Playing:
      Show(*menu, RadialDirection::Up, kPauseItem);
      Show(*menu, RadialDirection::Down, kStopItem);
      Show(*menu, RadialDirection::Left, kBlankSlideItem);
      Show(*menu, RadialDirection::Right, kFastForwardItem);
      break;
    case NarrationPlayer::AskingToSave:
      Show(*menu, RadialDirection::Up, kPlayItem);
      Show(*menu, RadialDirection::Down, kRecordItem);
      // Only on entering the state; repeating it at each update would keep throwing the user back
      // to the root menu. The left and right items are not touched here and keep what the state
      // before showed.
      if (m_previousState != NarrationPlayer::AskingToSave) menu->SetMenuRoot(GetTool()->GetIsRight());
      break;
    default:
      Show(*menu, RadialDirection::Up, kPlayItem);
      Show(*menu, RadialDirection::Down, kRecordItem);
      LOG_ERROR("Unhandled state in NarrationToolLogic::Update()");
      break;
  }
}

// Items change only when their content does: giving an item its icon
// rebuilds the item's material.
void NarratorToolLogic::Show(RadialMenuComponent& menu, int item, Content content) {
  // m_shown holds the content last bound for each direction. Update asks for all items again each
  // time, and this test turns the repeats into nothing.
  if (m_shown[static_cast<size_t>(item)] == content) return;
  m_shown[static_cast<size_t>(item)] = content;
  const auto bind = [&](Icon icon, const char* label, void (NarratorToolLogic::*action)() const) {
    menu.SetItemIcon(item, m_icons[icon]);
    menu.SetItemLabel(item, label);
    // action is captured by value because it is a parameter of bind and gone by the time the item
    // is chosen. The callback also keeps this, so the logic has to outlive the binding.
    menu.SetItemCallback(item, RadialItemEvent::Select, [this, action] { (this->*action)(); });
  };
  switch (content) {
    case kPlayItem: bind(kPlayIcon, "Play", &NarratorToolLogic::Play); break;
    case kPauseItem: bind(kPauseIcon, "Pause", &NarratorToolLogic::Pause); break;
    case kRecordItem: bind(kRecordIcon, "Record", &NarratorToolLogic::Record); break;
    case kStopItem: bind(kStopIcon, "Stop", &NarratorToolLogic::Stop); break;
    case kPreviousSlideItem: bind(kPreviousIcon, "Previous Slide", &NarratorToolLogic::PreviousSlide); break;
    case kNextSlideItem:
      bind(kNextIcon, "Next Slide", &NarratorToolLogic::NextSlide);
      // The same direction carries Fast Forward during playback. Without clearing Hover, pointing
      // at "Next Slide" afterwards would still speed up the player.
      menu.SetItemCallback(item, RadialItemEvent::Hover, {});
      break;
    case kFastForwardItem:
      bind(kNextIcon, "Fast Forward", &NarratorToolLogic::NextSlide);
      // Fast forward works while the item is pointed at, not when it is chosen, hence the Hover
      // callback.
      menu.SetItemCallback(item, RadialItemEvent::Hover, [this] { FastForward(); });
      break;
    case kBlankSlideItem:
      // Clears what is seen but leaves the Select callback bound. This content is used only during
      // playback, when StepSlide returns without doing anything.
      menu.SetItemIcon(item, nullptr);
      menu.SetItemLabel(item, "");
      break;
    case kEmpty:
    case kUnset:
      menu.SetItemIcon(item, nullptr);
      menu.SetItemLabel(item, "");
      menu.SetItemCallback(item, RadialItemEvent::Select, {});
      break;
  }
}

void NarratorToolLogic::Play() const {
  NarrationPlayer* const player = Player();
  if (player == nullptr) return;
  // A pause is resumed whatever name is highlighted, so choosing another recording meanwhile does
  // not replace the paused one.
  if (player->GetState() == NarrationPlayer::Paused) {
    player->ResumePlaying();
    return;
  }
  const std::string name = player->GetNameHighlightedInToolMenus();
  PresentationManager* const presentations = Presentations();
  // The highlighted name does not say what kind of item it is, so the menu's selection flag
  // decides. Without a presentation manager the name goes to the narration player.
  if (NarratorToolMenuHandler::GetIsPresentationSelected() && presentations != nullptr)
    presentations->PlayPresentation(name);
  else
    player->Play(name);
}

void NarratorToolLogic::Pause() const {
  if (NarrationPlayer* const player = Player()) player->PausePlaying();
}

// A room's live session or its pause is no time to start a recording of
// one's own.
void NarratorToolLogic::Record() const {
  const Core* const core = GetTool()->GetCore();
  NarrationPlayer* const player = Player();
  if (player == nullptr) return;
  const MultiplayerClient* const client = core->GetMultiplayerClient();
  if (client != nullptr &&
      (client->GetState() == MultiplayerClient::Connected || client->GetState() == MultiplayerClient::Paused))
    return;
  player->RecordWithCountdown(RecordingName(*core));
}

// The narration goes first: the presentation would otherwise start its
// next item over the stopped one.
void NarratorToolLogic::Stop() const {
  NarrationPlayer* const player = Player();
  if (player == nullptr) return;
  // The state is read once, before anything is stopped, and picks one branch. In the idle state or
  // while the save prompt is open, Stop does nothing.
  const int state = player->GetState();
  if (state == NarrationPlayer::Recording) {
    player->StopRecording();
  } else if (state == NarrationPlayer::Playing || state == NarrationPlayer::Paused) {
    PresentationManager* const presentations = Presentations();
    player->StopPlaying();
    if (presentations != nullptr && presentations->GetState() == PresentationManager::Playing)
      presentations->StopPlaying(false);
  }
}

void NarratorToolLogic::FastForward() const {
  NarrationPlayer* const player = Player();
  // Has no effect during key-frame capture, the same condition under which Update leaves the
  // indicators undrawn.
  if (player == nullptr || IsKeyFrameCapture(GetTool()->GetCore())) return;
  player->SetNextTimeMultiplier(kFastForwardSpeed);
  player->SetFastForwardPressed(true);
}

void NarratorToolLogic::StepSlide(bool forward) const {
  const NarrationPlayer* const player = Player();
  // Slides are not stepped by hand while a narration plays. In the other states, recording and
  // pause included, the step goes through.
  if (player == nullptr || player->GetState() == NarrationPlayer::Playing) return;
  StepPresenterSlide(GetTool()->GetCore(), forward);
}
