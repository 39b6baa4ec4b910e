#pragma once
// GUIHUDPanel: the HUD's panel as a tree of the GUI toolkit, read from a
// GUI file (the HUD's is "HUDTemplate.xml"). Elements are found by name
// anywhere in the tree; texts go to Label elements; anchors are the
// elements' layout anchors, so their looks and places come from the file
// and only what the HUD moves is changed by code.
//
// Ownership: the panel owns the tree. Thread: render thread, with the GL
// context current while loading (the file's quads build materials), while
// drawing and when the panel is destroyed.
#include <memory>
#include <string>

#include "scene/hudpanel.h"

class GUIElement;

class GUIHUDPanel : public HUDPanel {
 public:
  // The panel of the GUI file `file` below the GUI root; null, after the
  // GUI loader's message, when the file is missing or has no body.
  static std::unique_ptr<GUIHUDPanel> Load(const std::string& file);

  // `root` must not be null.
  explicit GUIHUDPanel(std::unique_ptr<GUIElement> root);
  ~GUIHUDPanel() override;

  bool HasElement(const std::string& name) const override;
  bool IsVisible(const std::string& name) const override;
  void SetVisible(const std::string& name, bool visible) override;
  // Elements that are no Label keep no text.
  void SetText(const std::string& name, const std::string& text, bool convertToUtf8) override;
  // Changes the element's anchor of that kind, or adds one when the file
  // gave it none.
  void SetAnchor(const std::string& name, Anchor anchor, Unit unit, float value) override;
  glm::vec2 GetSizeInPoints() const override;
  void Layout(float dt, const LayoutContext& context) override;
  void Draw(const glm::mat4& transform) override;
  TriangleMesh* GetAvatarMirror() const override;

  // Null when no element has that name.
  GUIElement* FindElement(const std::string& name) const;

 private:
  std::unique_ptr<GUIElement> m_root;
};
