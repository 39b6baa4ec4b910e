#pragma once
// TimePointPlayback: which time point of a voxel project is shown and how
// the project plays its time points as a movie. A project shows one time
// point at a time; playing steps to the next one at a rate from a fixed
// table, looping or back and forth, but never past a time point whose
// blocks are still loading: the clock restarts at every period boundary
// all the same, so the step comes at the first boundary after the load has
// completed (and the movie reports that it stalled).
//
// The project owns one and answers its Host: the time-point count, the
// missing blocks of the shown time point, where a time point is streamed
// and what the other users of a room are told. Changes received from the
// room are applied without telling it again.
//
// Thread: render thread.
#include <array>

class TimePointPlayback {
 public:
  class Host {
   public:
    virtual ~Host() = default;
    virtual int GetFrameCount() const = 0;
    // Blocks of the shown time point the view needs and lacks.
    virtual int GetMissingBlockCount() const = 0;
    virtual void StreamFrame(int frame) = 0;
    virtual void ShareTimepoint(int frame) = 0;
    virtual void SharePlaying(bool playing) = 0;
    virtual void ShareFrameHz(int index) = 0;
  };

  // Playback rates in Hz; the default is 15 Hz.
  static constexpr std::array<float, 9> kFrameHzTable{0.5f, 1.0f, 3.0f, 5.0f, 10.0f, 15.0f, 20.0f, 30.0f, 60.0f};
  static constexpr int kDefaultFrameHzIndex = 5;

  // Load states: nothing asked yet, a time point loading, the shown one
  // complete.
  static constexpr int kNothingRequested = 0;
  static constexpr int kLoading = 1;
  static constexpr int kLoaded = 2;

  explicit TimePointPlayback(Host& host) : m_host(host) {}

  // -1 before the first load.
  int GetCurrentFrameId() const { return m_currentFrameId; }
  // An index out of range or the one shown changes nothing. While a movie
  // plays the room is not told each time point.
  void LoadFrame(int frame, bool tellPeers = true);
  void LoadFirstFrame();
  // One time point on or back, wrapping at the ends when looping.
  void LoadNextFrame() { SwitchFrame(true); }
  void LoadPreviousFrame() { SwitchFrame(false); }

  void SetPlayState(bool play, bool tellPeers = true);
  bool IsPlaying() const { return m_isPlaying; }
  // Looping, or back and forth; the direction persists across stops.
  bool ToggleLoop() { return m_isLooping = !m_isLooping; }
  bool IsLooping() const { return m_isLooping; }
  bool IsMovieStalling() const { return m_isMovieStalling; }
  // Until the shown time point is complete.
  bool IsBusy() const { return m_frameLoadState != kLoaded; }

  int GetFrameHzIndex() const { return m_frameHzIndex; }
  int GetFrameHzIndexEnd() const { return static_cast<int>(kFrameHzTable.size()); }
  float GetFrameHzValue() const { return kFrameHzTable[m_frameHzIndex]; }
  // Any index wraps into the table (-1 the last rate, 9 the first).
  void SetFrameHzIndex(int index, bool tellPeers = true);
  // The default rate, always told to the room.
  void ResetFrameHz();
  // The stored rate of an opened project; not told.
  void RestoreFrameHzIndex(int index) { m_frameHzIndex = WrapRateIndex(index); }

  // Where the shown position sits on the key-frame timeline: its time
  // points at the playback rate, in whole milliseconds.
  int GetKeyFrameTimeMs() const { return static_cast<int>(m_framePosition * 1000.0f / GetFrameHzValue()); }

  int GetAltFrameId() const { return m_altFrameId; }
  void SetAltFrameId(int id) { m_altFrameId = id; }
  bool AreMovieControlsDirty() const { return m_areMovieControlsDirty; }
  void SetAreMovieControlsDirty(bool dirty) { m_areMovieControlsDirty = dirty; }

  // The clock and load state of a project about to open a file.
  void ResetClock();
  // Per frame, in this order: the clock (by `seconds`, or by one captured
  // frame of `captureFrameRate` per second while a capture records), the
  // step to the next time point, then, after the streaming update, the
  // end of a load.
  void AdvanceClock(float seconds, bool capturing, int captureFrameRate);
  void Step();
  void FinishLoad();
  // What the room shares, applied while `shared` (connected to a room or a
  // narration playing). The shown time point is taken only while stopped.
  void ApplySharedState(bool shared, bool playing, int frameHzIndex, int timepoint);

 private:
  static int WrapRateIndex(int index);
  void SwitchFrame(bool forward);

  Host& m_host;
  int m_currentFrameId = -1;
  float m_framePosition = 0.0f;
  int m_lastPlayedFrameId = -1;
  int m_altFrameId = 0;
  int m_frameHzIndex = kDefaultFrameHzIndex;
  bool m_isPlaying = false;
  bool m_isLooping = true;
  bool m_playForward = true;
  float m_playbackTime = 0.0f;  // seconds since the last switch
  int m_frameLoadState = kNothingRequested;
  bool m_isMovieStalling = false;
  bool m_areMovieControlsDirty = false;
};
