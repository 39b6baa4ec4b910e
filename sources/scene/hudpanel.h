#pragma once
// HUDPanel: the element tree the HUD renders into its panel texture, seen
// through the few operations the HUD needs: elements addressed by name,
// their visibility, label texts and layout anchors, one layout pass and
// one draw pass per redraw.
//
// Thread: render thread; Draw with the panel's framebuffer bound.
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

class TriangleMesh;

class HUDPanel {
 public:
  // Layout anchor keys and units, as the GUI toolkit numbers them.
  enum Anchor : int { Left = 1, Right = 2, Width = 3, Top = 4, Bottom = 5, Height = 6 };
  enum Unit : int { Absolute = 0, Relative = 1, Points = 2 };

  // What one layout pass lays out for.
  struct LayoutContext {
    float scale = 1.0f;
    float aspect = 1.0f;
    int width = 0;   // pixels
    int height = 0;  // pixels
    glm::vec2 pointsPerPixel{1.0f, 1.0f};
  };

  virtual ~HUDPanel() = default;

  virtual bool HasElement(const std::string& name) const = 0;
  // Unknown names are invisible.
  virtual bool IsVisible(const std::string& name) const = 0;
  virtual void SetVisible(const std::string& name, bool visible) = 0;
  // A label's text; `convertToUtf8` marks narrow text in the local code page.
  virtual void SetText(const std::string& name, const std::string& text, bool convertToUtf8) = 0;
  virtual void SetAnchor(const std::string& name, Anchor anchor, Unit unit, float value) = 0;
  // The root's size in points as the last layout left it.
  virtual glm::vec2 GetSizeInPoints() const = 0;
  virtual void Layout(float dt, const LayoutContext& context) = 0;
  virtual void Draw(const glm::mat4& transform) = 0;
  // The avatar preview ("AvatarInMirror"); null for a panel without one.
  virtual TriangleMesh* GetAvatarMirror() const { return nullptr; }
};
