/*
 * Moves a project through its time points by hand, by a playback clock or by state shared from
 * peers. Each change of time point goes through LoadFrame, which starts streaming and marks the
 * frame as loading; FinishLoad marks it loaded once no blocks are missing, and Step does not
 * advance before that. Playback therefore needs AdvanceClock, Step and FinishLoad called
 * repeatedly.
 */
#include "projects/voxelproject/timepointplayback.h"

#include <cmath>
#include <cstdlib>

#include "nqframework/nqbase/nqlog.h"

int TimePointPlayback::WrapRateIndex(int index) {
  // A positive modulo: callers step by one either way, hosts pass anything.
  const int count = static_cast<int>(kFrameHzTable.size());
  // With 5 rates, index -1 gives 4 and index 7 gives 2.
  return ((index % count) + count) % count;
}

void TimePointPlayback::LoadFrame(int frame, bool tellPeers) {
  // A request for the current frame ends here, so repeating it does not restart the streaming.
  if (frame < 0 || frame >= m_host.GetFrameCount() || frame == m_currentFrameId) return;
  m_currentFrameId = frame;
  // A position that already rounds to the new time point keeps its
  // fraction, so stepping stays in phase with the timeline.
  if (std::abs(frame - static_cast<int>(std::round(m_framePosition))) >= 1) {
    m_framePosition = static_cast<float>(frame);
  }
  m_host.StreamFrame(frame);
  m_frameLoadState = kLoading;
  // Time points are not shared during playback; SetPlayState sends the final one on stopping.
  if (tellPeers && !m_isPlaying) m_host.ShareTimepoint(frame);
}

void TimePointPlayback::LoadFirstFrame() {
  if (m_host.GetFrameCount() > 0) LoadFrame(0, true);
}

void TimePointPlayback::SwitchFrame(bool forward) {
  const int count = m_host.GetFrameCount();
  if (count == 1) {
    LOG_WARNING("Can not load next frame! There only one frame.");
    return;
  }
  if (count < 1) return;
  // The fraction survives a step: 3.4 becomes 4.4 and loads frame 4. When looping over 10 frames,
  // 9 becomes 10 and wraps to frame 0, and LoadFrame then sets the position to 0.
  m_framePosition += forward ? 1.0f : -1.0f;
  int frame = static_cast<int>(std::round(m_framePosition));
  // Without a key-frame timeline there is nothing beyond the last time
  // point: the end wraps when looping and holds otherwise.
  if (frame >= count) frame = m_isLooping ? 0 : count - 1;
  if (frame < 0) frame = m_isLooping ? count - 1 : 0;
  LoadFrame(frame % count, true);
}

void TimePointPlayback::SetPlayState(bool play, bool tellPeers) {
  m_isPlaying = play;
  if (!tellPeers) return;
  m_host.SharePlaying(play);
  if (!play) m_host.ShareTimepoint(m_currentFrameId);
}

void TimePointPlayback::SetFrameHzIndex(int index, bool tellPeers) {
  m_frameHzIndex = WrapRateIndex(index);
  if (tellPeers) m_host.ShareFrameHz(m_frameHzIndex);
}

void TimePointPlayback::ResetFrameHz() {
  m_frameHzIndex = kDefaultFrameHzIndex;
  m_host.ShareFrameHz(m_frameHzIndex);
}

void TimePointPlayback::ResetClock() {
  m_playbackTime = 0.0f;
  // Step waits for a loaded frame, so playback holds until another load has been requested and
  // finished.
  m_frameLoadState = kNothingRequested;
}

void TimePointPlayback::AdvanceClock(float seconds, bool capturing, int captureFrameRate) {
  // A capture advances the movie by its own frame time, not by wall time.
  if (capturing && captureFrameRate > 0) {
    m_playbackTime += 1.0f / static_cast<float>(captureFrameRate);
  } else {
    m_playbackTime += seconds;
  }
}

void TimePointPlayback::Step() {
  const float period = 1.0f / GetFrameHzValue();
  if (!m_isPlaying) m_isMovieStalling = false;
  if (m_playbackTime <= period || !m_isPlaying) return;
  // Cleared rather than reduced by one period, so a long delay causes one step and no burst of
  // catching up. It is cleared even if the frame is still loading, which then waits another full
  // period.
  m_playbackTime = 0.0f;
  // Checked once per frame, when its display time is over: blocks still missing by then mean the
  // movie is stalling.
  if (m_currentFrameId != m_lastPlayedFrameId) {
    m_isMovieStalling = m_host.GetMissingBlockCount() != 0;
    m_lastPlayedFrameId = m_currentFrameId;
  }
  const int count = m_host.GetFrameCount();
  if (count <= 1 || m_frameLoadState != kLoaded) return;
  if (m_isLooping) {
    SwitchFrame(true);
  } else if (m_playForward) {
    // Turning round before the step avoids showing the end frame twice: four frames play as 0 1 2
    // 3 2 1 0 1.
    if (m_currentFrameId >= count - 1) m_playForward = false;
    SwitchFrame(m_playForward);
  } else {
    if (m_currentFrameId <= 0) m_playForward = true;
    SwitchFrame(m_playForward);
  }
}

void TimePointPlayback::FinishLoad() {
  if (m_frameLoadState == kLoading && m_host.GetMissingBlockCount() == 0) m_frameLoadState = kLoaded;
}

void TimePointPlayback::ApplySharedState(bool shared, bool playing, int frameHzIndex, int timepoint) {
  if (!shared) return;
  // Fields are set directly and LoadFrame is told not to share, so received state is not sent back
  // to the peers.
  if (playing != m_isPlaying) {
    m_isPlaying = playing;
    m_areMovieControlsDirty = true;
  }
  if (frameHzIndex != m_frameHzIndex) {
    m_frameHzIndex = WrapRateIndex(frameHzIndex);
    m_areMovieControlsDirty = true;
  }
  // Relies on the play state applied above: a shared time point is followed only while paused,
  // since during playback the local clock chooses the frame.
  if (!m_isPlaying && timepoint != m_currentFrameId) {
    LoadFrame(timepoint, false);
    m_areMovieControlsDirty = true;
  }
}
