#pragma once
// CounterBuffer: one shader storage buffer of 32-bit counters for a compute
// pass, zeroed, bound to GL_SHADER_STORAGE_BUFFER and to its binding index
// from Allocate until the buffer is read back or destroyed, and deleted with
// the object (also after a failed allocation or read).
//
// Render thread only, with the GL context current.
#include <cstdint>
#include <string>
#include <vector>

class CounterBuffer {
 public:
  explicit CounterBuffer(unsigned binding) : m_binding(binding) {}
  ~CounterBuffer();
  CounterBuffer(const CounterBuffer&) = delete;
  CounterBuffer& operator=(const CounterBuffer&) = delete;

  // A buffer of `counters` zeros; false (with the reason in GetError, the
  // buffer gone) when the size does not fit GL's size type or GL could not
  // make it.
  bool Allocate(uint64_t counters);
  // The counters after the dispatches that wrote them; unbinds the buffer.
  // False (GetError set) when GL could not read it back.
  bool Read(std::vector<uint32_t>& counters);
  const std::string& GetError() const { return m_error; }

  // The largest buffer a compute program may address, in bytes.
  static uint64_t MaxBlockBytes();

 private:
  void Release();

  unsigned m_binding;
  unsigned m_buffer = 0;
  uint64_t m_counters = 0;
  std::string m_error;
};
