#pragma once
// ScissorScope: limits clears and draws to a rectangle of the bound
// framebuffer's pixels while it lives, then puts back the scissor test and
// box it found.
//
// Thread: render thread only, with the GL context current.
#include <array>

#include <glm/vec4.hpp>

class ScissorScope {
 public:
  // `pixels`: the lower-left corner, width and height. With `nested`, a
  // scissor test that is already on keeps its box too (an element inside
  // a scroll window draws only where both allow).
  explicit ScissorScope(const glm::ivec4& pixels, bool nested = false);
  ~ScissorScope();
  ScissorScope(const ScissorScope&) = delete;
  ScissorScope& operator=(const ScissorScope&) = delete;

 private:
  bool m_wasEnabled = false;
  std::array<int, 4> m_box{};
};
