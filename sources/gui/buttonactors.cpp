/*
 * Moves or enlarges a highlighted element by changing the size and position passed in by
 * reference.
 */
#include "gui/buttonactors.h"

namespace {
constexpr float kSlideFraction = 0.3f;
constexpr float kGrowFactor = 1.03f;
}  // namespace

void SlidingButtonActor::Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted,
                               bool second, bool selected) {
  // At width 200, x grows by 60.
  if (Acts(highlighted)) position.x += kSlideFraction * size.x;
}

void HighlightGrowButtonActor::Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position,
                                     bool highlighted, bool second, bool selected) {
  if (Acts(highlighted)) size *= kGrowFactor;
}
