#include "nqframework/nqgui/buttonactors.h"

#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqscene/nqrenderproxy.h"

namespace {
constexpr float kSlideFraction = 0.3f;
constexpr float kGrowFactor = 1.03f;
constexpr float kLightUpFactor = 1.25f;

void SetPaletteColour(NQ::RenderProxy* proxy, const char* name, float factor = 1.0f) {
  if (proxy != nullptr) proxy->SetColor(GUILoader::GetInstance().GetColorVariable(name) * factor);
}
}  // namespace

void SlidingButtonActor::Apply(NQ::RenderProxy*, glm::vec2& size, glm::vec2& position, bool highlighted, bool,
                               bool) {
  if (Acts(highlighted)) position.x += kSlideFraction * size.x;
}

void HighlightGrowButtonActor::Apply(NQ::RenderProxy*, glm::vec2& size, glm::vec2&, bool highlighted, bool,
                                     bool) {
  if (Acts(highlighted)) size *= kGrowFactor;
}

void NavBarButtonActor::Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted,
                              bool second, bool selected) {
  HighlightGrowButtonActor::Apply(proxy, size, position, highlighted, second, selected);
  if (Acts(highlighted)) SetPaletteColour(proxy, "Button", kLightUpFactor);
}

void TransparentBackgroundButtonActor::Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position,
                                             bool highlighted, bool second, bool selected) {
  NavBarButtonActor::Apply(proxy, size, position, highlighted, second, selected);
  if (!Acts(highlighted)) SetPaletteColour(proxy, selected ? "Button" : "Transparent");
}
