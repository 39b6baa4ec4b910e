#pragma once
// Counts the engine's calls of a set of GL functions (buffer, texture and
// framebuffer creation, binding, specification, flush, finish, state reads)
// and records the compute dispatches, image bindings and memory barriers
// while it lives, by swapping libepoxy's dispatch pointers for counting
// forwarders. Render thread only; one spy at a time.
#include <cstdint>
#include <vector>

namespace testing_support {

class GLCallSpy {
 public:
  GLCallSpy();
  ~GLCallSpy();
  GLCallSpy(const GLCallSpy&) = delete;
  GLCallSpy& operator=(const GLCallSpy&) = delete;

  // Calls of any watched function since construction.
  int Calls() const;
  // Calls of glGenFramebuffers, glGenTextures and glGenRenderbuffers.
  int NamesGenerated() const;

  struct ImageBinding {
    uint32_t unit, texture;
    int32_t level;
    bool layered;
    int32_t layer;
    uint32_t access, format;
  };
  // Work-group counts of each glDispatchCompute, in call order.
  std::vector<std::vector<uint32_t>> Dispatches() const;
  // Each glBindImageTexture, in call order.
  std::vector<ImageBinding> ImageBindings() const;
  // The bits of each glMemoryBarrier, in call order.
  std::vector<uint32_t> Barriers() const;
};

}  // namespace testing_support
