#pragma once
// The narration player's private state, opened for the tests of the tools
// that follow it: a player scripted into any state, elapsed time and
// duration without a narration to play, and its audio player. Nothing in
// the engine includes this header.
#include <cstdint>

#include "narration/narrationplayer.h"

class NarrationPlayerTestAccess {
 public:
  static void SetState(NarrationPlayer& player, int32_t state) { player.m_state = state; }
  static void SetTimes(NarrationPlayer& player, float elapsedSeconds, float durationSeconds) {
    player.m_elapsedSeconds = elapsedSeconds;
    player.m_playingNarrationDuration = durationSeconds;
  }
  static void SetHasAppliedViewerPosition(NarrationPlayer& player, bool applied) {
    player.m_hasAppliedViewerPosition = applied;
  }
  static bool GetFastForwardPressed(const NarrationPlayer& player) { return player.m_fastForwardPressed; }
  static float GetCountdownSeconds(const NarrationPlayer& player) { return player.m_countdownSeconds; }
  static AudioPlayer& GetAudioPlayer(NarrationPlayer& player) { return *player.m_audioPlayer; }
};
