#pragma once
// GUIActor: a small behaviour that a GUI layout attaches to an element with
// the attribute `actor`, changing how the element looks while the user
// points at it (slide, grow, light up). Each element owns its own actor,
// cloned from the prototype that GUIActorRegistry keeps under the name.
//
// Thread: render thread, like the GUI elements that call it.
#include <glm/vec2.hpp>

namespace NQ {
class RenderProxy;
}

class GUIActor {
 public:
  virtual ~GUIActor() = default;
  // Called each time the element lays itself out: the actor may change the
  // element's size and position (its centre). `highlighted` and `selected`
  // are the element's states; the second flag is the element's business.
  virtual void Apply(NQ::RenderProxy* proxy, glm::vec2& size, glm::vec2& position, bool highlighted,
                     bool second, bool selected) = 0;
  // A new actor of the same class, enabled, owned by the caller.
  virtual GUIActor* Clone() const = 0;
  virtual void SetEnabled(bool enabled) { m_enabled = enabled; }
  virtual bool IsEnabled() const { return m_enabled; }

 protected:
  // Highlighted and enabled: when the actors act.
  bool Acts(bool highlighted) const { return highlighted && IsEnabled(); }

 private:
  bool m_enabled = true;
};

// What an element without a (known) actor gets: it changes nothing.
class DefaultGUIActor : public GUIActor {
 public:
  void Apply(NQ::RenderProxy*, glm::vec2&, glm::vec2&, bool, bool, bool) override {}
  GUIActor* Clone() const override { return new DefaultGUIActor; }
};
