#pragma once
// NarratorToolLogic: records, plays, pauses, stops and fast-forwards
// narrations and steps the podium's slides from the tool's four-item radial
// menu, which follows the narration player's state every frame:
//
//   state          Up              Down    Left            Right
//   0 idle         Play (a name    Record  Previous Slide  Next Slide
//                  highlighted)
//   1 recording    -               Stop    Previous Slide  Next Slide
//   2 playing      Pause           Stop    (blank)         Fast Forward
//   3 paused       Play            Stop    Previous Slide  Next Slide
//   4 save prompt  Play            Record  as before       as before
//
// Fast Forward runs while the pointer rests on it (hover); its binding is
// removed again outside playback, so that Next Slide never sends it. On
// entering state 4 the radial layout is handed to the menu state machine
// once, for the save prompt. Any other state logs an error and leaves Play
// and Record bound.
//
// At the controller's tip, unless a key-frame capture runs: the microphone
// level meter (not while muted), the "elapsed / total" read-out while
// playing or paused and the hand's radial view is shown, and a light that
// pulses red while recording.
//
// Thread: render thread only.
#include <array>
#include <string>

#include "nqframework/nqtexture/nqtexture.h"
#include "toolchain/toolcomponent.h"

class Core;
class NarrationPlayer;
class PresentationManager;
class RadialMenuComponent;

class NarratorToolLogic : public ToolComponent {
 public:
  static int TypeId();

  explicit NarratorToolLogic(Tool* tool);

  void Update(float seconds) override;

  // The radial menu's actions.
  void Play() const;
  void Pause() const;
  void Record() const;
  void Stop() const;
  void FastForward() const;
  void NextSlide() const { StepSlide(true); }
  void PreviousSlide() const { StepSlide(false); }

  // The name a new recording gets: the teleprompter's script when it is
  // shown and has scripts, else the main project's name, else the local
  // time stamp.
  static std::string RecordingName(const Core& core);
  // "<c#aaaaaaff>m:ss</c> <b>/ m:ss</b>" of whole seconds; the minutes are
  // not limited.
  static std::string TimeReadout(double elapsedSeconds, double totalSeconds);

  float GetBlinkPhase() const { return m_blinkPhase; }

 private:
  enum Icon : int { kPlayIcon, kPauseIcon, kRecordIcon, kStopIcon, kNextIcon, kPreviousIcon, kIconCount };
  enum Content : int {
    kUnset,
    kEmpty,
    kPlayItem,
    kPauseItem,
    kRecordItem,
    kStopItem,
    kPreviousSlideItem,
    kBlankSlideItem,
    kNextSlideItem,
    kFastForwardItem
  };
  static constexpr int kItemCount = 4;

  NarrationPlayer* Player() const;
  PresentationManager* Presentations() const;
  int RadialView() const;
  void DrawIndicators(int state, float seconds);
  void DrawTimeReadout(const glm::vec3& tip, const glm::mat4& pose) const;
  void HideRequestedPrompt() const;
  void BindItems(int state);
  void Show(RadialMenuComponent& menu, int item, Content content);
  void StepSlide(bool forward) const;

  float m_blinkPhase = 0.0f;
  int m_previousState = 0;
  std::array<Content, kItemCount> m_shown{kUnset, kUnset, kUnset, kUnset};
  std::array<NQ::TexturePtr, kIconCount> m_icons{};
};
