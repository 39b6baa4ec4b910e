/*
 * Gathers the virtual playback queries into one plain view for the seek bar's arithmetic, asking
 * for the presentation's lists or the narration's duration only while that one is active.
 */
#include "menustates/podiumplayback.h"

SeekBarMapping::PlaybackView PodiumPlayback::View() const {
  SeekBarMapping::PlaybackView view;
  view.presenting = IsPresenting();
  view.narrating = IsNarrating();
  if (view.presenting) {
    view.itemKinds = PresentationItemKinds();
    view.narrationDurations = PresentationNarrationDurations();
  }
  if (view.narrating) view.narrationDuration = NarrationDuration();
  return view;
}

bool PodiumPlayback::IsNarrating() const {
  const int state = NarrationState();
  return state == kNarrationPlaying || state == kNarrationPaused;
}
