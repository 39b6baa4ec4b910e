#pragma once
// The engine's button actors (see GUIActor). Each acts while its element
// is highlighted and the actor is enabled. The colours come from the GUI
// palette (GUILoader::GetColorVariable) and go onto the element's render
// proxy, when it has one.
#include "nqframework/nqgui/guiactor.h"

// Slides the element along x by 30 % of the size it is given.
class SlidingButtonActor : public GUIActor {
 public:
  void Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted, bool second,
             bool selected) override;
  GUIActor* Clone() const override { return new SlidingButtonActor; }
};

// Grows the element by 3 % in both directions.
class HighlightGrowButtonActor : public GUIActor {
 public:
  void Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted, bool second,
             bool selected) override;
  GUIActor* Clone() const override { return new HighlightGrowButtonActor; }
};

// Grows like HighlightGrowButton and lights the palette's "Button" colour
// up by 25 %.
class NavBarButtonActor : public HighlightGrowButtonActor {
 public:
  void Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted, bool second,
             bool selected) override;
  GUIActor* Clone() const override { return new NavBarButtonActor; }
};

// As NavBarButton while highlighted; otherwise the palette's "Button"
// colour when selected and "Transparent" when not.
class TransparentBackgroundButtonActor : public NavBarButtonActor {
 public:
  void Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted, bool second,
             bool selected) override;
  GUIActor* Clone() const override { return new TransparentBackgroundButtonActor; }
};
