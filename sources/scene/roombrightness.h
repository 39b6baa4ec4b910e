#pragma once
// RoomBrightness: how bright the room is drawn. Automatically the room
// dims over three seconds to 0.4 when a project opens, so the volume
// stands out, and brightens back to 1.0 when it closes; a reversal starts
// from the level reached. With the automatic mode off the brightness is
// the manual value (the setting "roomBrightness" or the shared room's).
//
// Thread: render thread; plain state.
#include <cstdint>

class RoomBrightness {
 public:
  enum State : int32_t { Bright = 0, Dimming = 1, Dim = 2, Brightening = 3, Manual = 4 };

  // Restarts bright, with the timer at 0.
  void Reset();
  // One frame of `dt` seconds; answers whether the brightness changed (to
  // be applied to the room's surfaces).
  bool Update(float dt, bool automatic, bool projectOpen, float manualBrightness);

  float GetBrightness() const { return m_brightness; }
  State GetState() const { return m_state; }
  // Dimming or brightening: the level is still on its way.
  bool IsFading() const { return m_state == Dimming || m_state == Brightening; }

 private:
  // From a steady level a fade runs its whole length, however soon after
  // the last one it starts.
  void StartFade();
  // Reverses a running fade from the level it reached.
  void Flip();

  State m_state = Bright;
  float m_timer = 0.0f;
  float m_brightness = 1.0f;
  bool m_wasManual = false;
};
