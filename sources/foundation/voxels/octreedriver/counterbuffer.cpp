/*
 * Creates a storage buffer for shaders to count in and hands its contents to the CPU once.
 * Allocate replaces the previous buffer, and Read copies the counters out and then deletes the
 * buffer, so each Read needs its own successful Allocate. Both clean up through Release, as does
 * the destructor, and a zero m_buffer marks that nothing is held.
 */
#include "foundation/voxels/octreedriver/counterbuffer.h"

#include <epoxy/gl.h>

#include <limits>

namespace {

// Errors GL recorded before this buffer's calls are not this buffer's.
void ForgetEarlierErrors() {
  // The cap of 16 ends the loop even if glGetError keeps returning an error, as it can without a
  // usable context.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

std::string DescribeError(GLenum error) {
  switch (error) {
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_VALUE: return "invalid size";
    case GL_INVALID_OPERATION: return "invalid operation";
    default: return "GL error " + std::to_string(error);
  }
}

}  // namespace

CounterBuffer::~CounterBuffer() { Release(); }

void CounterBuffer::Release() {
  if (m_buffer == 0) return;
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, m_binding, 0);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
  glDeleteBuffers(1, &m_buffer);
  m_buffer = 0;
}

uint64_t CounterBuffer::MaxBlockBytes() {
  GLint64 bytes = 0;
  glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &bytes);
  return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

bool CounterBuffer::Allocate(uint64_t counters) {
  Release();
  m_error.clear();
  constexpr uint64_t kMaxBytes = static_cast<uint64_t>(std::numeric_limits<GLsizeiptr>::max());
  // Dividing the limit keeps the test itself from overflowing: 2^62 counters times 4 bytes would
  // wrap to 0 in 64 bits.
  if (counters == 0 || counters > kMaxBytes / sizeof(uint32_t)) {
    m_error = "a buffer of " + std::to_string(counters) + " counters cannot be made";
    return false;
  }
  const auto bytes = static_cast<GLsizeiptr>(counters * sizeof(uint32_t));
  ForgetEarlierErrors();
  glGenBuffers(1, &m_buffer);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_buffer);
  glBufferData(GL_SHADER_STORAGE_BUFFER, bytes, nullptr, GL_DYNAMIC_READ);
  const GLuint zero = 0;
  // glBufferData with a null pointer leaves the contents undefined, so the zeros the counting
  // starts from come from this clear.
  glClearBufferData(GL_SHADER_STORAGE_BUFFER, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, &zero);
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) {
    m_error = DescribeError(error) + " making a buffer of " + std::to_string(bytes) + " bytes";
    Release();
    return false;
  }
  glBindBufferBase(GL_SHADER_STORAGE_BUFFER, m_binding, m_buffer);
  m_counters = counters;
  return true;
}

bool CounterBuffer::Read(std::vector<uint32_t>& counters) {
  if (m_buffer == 0) {
    m_error = "no buffer to read";
    return false;
  }
  counters.assign(m_counters, 0);
  ForgetEarlierErrors();
  // Makes shader writes from earlier dispatches visible to the glGetBufferSubData below.
  glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
  glBindBuffer(GL_SHADER_STORAGE_BUFFER, m_buffer);
  glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, static_cast<GLsizeiptr>(m_counters * sizeof(uint32_t)),
                     counters.data());
  const GLenum error = glGetError();
  // The error is already captured, so the buffer can go on success and failure alike.
  Release();
  if (error != GL_NO_ERROR) {
    m_error = DescribeError(error) + " reading a buffer back";
    counters.clear();
    return false;
  }
  return true;
}
