/*
 * Cycles two timestamp queries through Start, Stop and TakeResult, with m_running and m_pending
 * recording the step reached so that calls out of turn do nothing.
 */
#include "foundation/voxels/octreedriver/gputimer.h"

#include <epoxy/gl.h>

GpuTimer::~GpuTimer() {
  if (m_queries[0] != 0) glDeleteQueries(2, m_queries);
}

bool GpuTimer::Start() {
  if (m_running || m_pending) return false;
  if (m_queries[0] == 0) glGenQueries(2, m_queries);
  glQueryCounter(m_queries[0], GL_TIMESTAMP);
  m_running = true;
  return true;
}

void GpuTimer::Stop() {
  if (!m_running) return;
  glQueryCounter(m_queries[1], GL_TIMESTAMP);
  m_running = false;
  m_pending = true;
}

std::optional<double> GpuTimer::TakeResult() {
  if (!m_pending) return std::nullopt;
  GLint available = 0;
  // Polling the end stamp is enough, as the start stamp was issued before it.
  glGetQueryObjectiv(m_queries[1], GL_QUERY_RESULT_AVAILABLE, &available);
  if (available == 0) return std::nullopt;
  GLuint64 start = 0;
  GLuint64 end = 0;
  glGetQueryObjectui64v(m_queries[0], GL_QUERY_RESULT, &start);
  glGetQueryObjectui64v(m_queries[1], GL_QUERY_RESULT, &end);
  m_pending = false;
  // Nanoseconds to milliseconds: a difference of 2500000 gives 2.5.
  return end > start ? static_cast<double>(end - start) * 1e-6 : 0.0;
}
