#pragma once
// PlainHUDPanel: the HUD's panel without the GUI toolkit's template: it
// knows the elements the HUD addresses by name, keeps their visibility,
// texts and anchors, and draws the text of each shown message panel (the
// timed text, the recording clock, the capture device, the avatar
// preview's caption) with the text engine, the timed text where its
// anchors put it and the others at fixed places.
//
// Thread: render thread; Draw with the panel's framebuffer bound and the
// text engine's screen size and resolution set to it.
#include <map>
#include <string>
#include <utility>

#include "scene/hudpanel.h"

class PlainHUDPanel : public HUDPanel {
 public:
  PlainHUDPanel();

  bool HasElement(const std::string& name) const override;
  bool IsVisible(const std::string& name) const override;
  void SetVisible(const std::string& name, bool visible) override;
  void SetText(const std::string& name, const std::string& text, bool convertToUtf8) override;
  void SetAnchor(const std::string& name, Anchor anchor, Unit unit, float value) override;
  glm::vec2 GetSizeInPoints() const override;
  void Layout(float dt, const LayoutContext& context) override;
  void Draw(const glm::mat4& transform) override;

  const std::string& GetText(const std::string& name) const;
  // The anchor's value, 0 when never set.
  float GetAnchor(const std::string& name, Anchor anchor) const;

 private:
  struct Element {
    bool visible = true;
    std::string text;
    bool convertToUtf8 = false;
    std::map<int, std::pair<int, float>> anchors;
  };

  // The centre of the timed-text panel, in points from the root's centre.
  glm::vec2 TextPanelCentre() const;
  void DrawLabel(const std::string& label, const char* style, glm::vec2 centre);

  std::map<std::string, Element> m_elements;
  LayoutContext m_context;
};
