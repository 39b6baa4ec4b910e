/*
 * Counts draws per frame and averages the frame rate over windows of just over a second.
 */
#include "nqframework/nqrender/renderstats.h"

namespace {
// A plain static: zero at load, before any frame.
RenderStats g_renderStats;
}  // namespace

RenderStats& RenderStats::GetInstance() { return g_renderStats; }

void RenderStats::UpdateFPS(float dt) {
  ++m_framesInWindow;
  m_secondsInWindow += dt;
  // At 0.25 s a frame, four frames reach exactly 1.0 and wait; the fifth gives 5 / 1.25 = 4.
  if (m_secondsInWindow > 1.0f) {
    m_fps.exchange(static_cast<float>(m_framesInWindow) / m_secondsInWindow);
    m_framesInWindow = 0;
    m_secondsInWindow = 0.0f;
  }
  m_lastDrawCalls = m_drawCalls;
  m_lastTriangles = m_triangles;
  m_drawCalls = 0;
  m_triangles = 0;
}
