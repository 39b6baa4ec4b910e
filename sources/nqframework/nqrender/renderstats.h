#pragma once
// RenderStats: the process-wide draw-call, triangle and frame-rate counters
// that the debug overlay shows. Renderers count each draw; the frame update
// closes each frame with UpdateFPS.
//
// Thread: the counters are plain integers written on the render thread; only
// the frame rate is stored atomically, so any thread may read GetFPS.
#include <atomic>
#include <cstdint>

class RenderStats {
 public:
  static RenderStats& GetInstance();

  void AddDrawCall() { ++m_drawCalls; }
  void AddTriangles(int count) { m_triangles += count; }
  // End of a frame of `dt` seconds. Once more than one second has gathered,
  // samples the frame rate and starts a new window; always moves this
  // frame's counts to the "last" ones and zeroes them.
  void UpdateFPS(float dt);
  float GetFPS() const { return m_fps.load(); }

  int32_t GetLastDrawCalls() const { return m_lastDrawCalls; }
  int32_t GetLastTriangles() const { return m_lastTriangles; }

 private:
  int32_t m_framesInWindow = 0;
  float m_secondsInWindow = 0.0f;
  std::atomic<float> m_fps{0.0f};
  int32_t m_drawCalls = 0;
  int32_t m_triangles = 0;
  int32_t m_lastDrawCalls = 0;
  int32_t m_lastTriangles = 0;
};
