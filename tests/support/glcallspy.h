#pragma once
// Counts the engine's calls of a set of GL functions (buffer, texture and
// framebuffer creation, binding, specification, flush, finish, state reads)
// while it lives, by swapping libepoxy's dispatch pointers for counting
// forwarders. Render thread only; one spy at a time.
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
};

}  // namespace testing_support
