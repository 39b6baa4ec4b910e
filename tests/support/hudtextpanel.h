#pragma once
// A HUD panel for the tests that keeps every text the HUD shows (its
// "HudText" element) in a list the test owns, so that a test can read the
// messages of the engine's HUD without a display. Render thread.
#include <string>
#include <vector>

#include "scene/hudpanel.h"

namespace testing_support {

class HudTextPanel : public HUDPanel {
 public:
  explicit HudTextPanel(std::vector<std::string>* texts) : m_texts(texts) {}
  bool HasElement(const std::string&) const override { return true; }
  bool IsVisible(const std::string&) const override { return false; }
  void SetVisible(const std::string&, bool) override {}
  void SetText(const std::string& name, const std::string& text, bool) override {
    if (name == "HudText") m_texts->push_back(text);
  }
  void SetAnchor(const std::string&, Anchor, Unit, float) override {}
  glm::vec2 GetSizeInPoints() const override { return glm::vec2(400.0f, 300.0f); }
  void Layout(float, const LayoutContext&) override {}
  void Draw(const glm::mat4&) override {}

 private:
  std::vector<std::string>* m_texts;
};

}  // namespace testing_support
