#pragma once
// The engine's button actors (see GUIActor). Each acts while its element
// is highlighted and the actor is enabled.
//
// The colour parts of NavBarButton and TransparentBackgroundButton (the
// GUI colour variables "Button" and "Transparent" set on the element's
// render proxy) join when the GUI loader's colour variables and the render
// proxy exist; until then both change the size alone.
#include "gui/guiactor.h"

// Slides the element along x by 30 % of its width.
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

// Grows like HighlightGrowButton and lights the button colour up by 25 %.
class NavBarButtonActor : public HighlightGrowButtonActor {
 public:
  GUIActor* Clone() const override { return new NavBarButtonActor; }
};

// As NavBarButton while highlighted; otherwise the button colour when
// selected and transparent when not.
class TransparentBackgroundButtonActor : public NavBarButtonActor {
 public:
  GUIActor* Clone() const override { return new TransparentBackgroundButtonActor; }
};
