/*
 * Narrows drawing to a box on construction and restores the earlier scissor state on destruction;
 * nested scopes must end in reverse order.
 */
#include "nqframework/nqrender/scissorscope.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace {

// Where `pixels` and the box (x, y, width, height) overlap; empty when
// they do not.
glm::ivec4 Overlap(const glm::ivec4& pixels, const std::array<int, 4>& box) {
  const int left = std::max(pixels.x, box[0]);
  const int bottom = std::max(pixels.y, box[1]);
  const int right = std::min(pixels.x + pixels.z, box[0] + box[2]);
  const int top = std::min(pixels.y + pixels.w, box[1] + box[3]);
  // (10, 10, 100, 50) with (50, 0, 100, 40) gives (50, 10, 60, 30). The GL rejects negative sizes,
  // hence the clamp to 0.
  return {left, bottom, std::max(right - left, 0), std::max(top - bottom, 0)};
}

}  // namespace

ScissorScope::ScissorScope(const glm::ivec4& pixels, bool nested) {
  m_wasEnabled = glIsEnabled(GL_SCISSOR_TEST) == GL_TRUE;
  glGetIntegerv(GL_SCISSOR_BOX, m_box.data());
  const glm::ivec4 box = nested && m_wasEnabled ? Overlap(pixels, m_box) : pixels;
  glEnable(GL_SCISSOR_TEST);
  glScissor(box.x, box.y, box.z, box.w);
}

ScissorScope::~ScissorScope() {
  // Restored even when the test was off, as the box persists separately.
  glScissor(m_box[0], m_box[1], m_box[2], m_box[3]);
  if (!m_wasEnabled) glDisable(GL_SCISSOR_TEST);
}
