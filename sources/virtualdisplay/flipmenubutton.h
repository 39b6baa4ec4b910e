#pragma once
// FlipMenuButton: one button of the flip menu: a model with a label above
// it, a marker sphere and an invisible touch point of radius 0.045 in the
// object scene "Default". Touching the point runs the button's action (the
// point's drag-start callback, which the flip menu installs).
//
// Placement: the flip menu gives each frame the menu rotation R and the
// base point; the button sits at R x offset + base, scaled by the menu's
// growth factor. Colours are sRGB: off (0.235, 0.235, 0.235), on
// (0.87, 0.7, 0.34), muted (1, 0, 0).
//
// Thread: render thread, GL context current for the model and the label.
// Owned by the flip menu; Core must outlive it.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqtexture/nqtexture.h"

class Core;
class TouchPoint;
namespace NQ {
class RenderQueue;
class SceneNode;
}  // namespace NQ

class FlipMenuButton {
 public:
  static constexpr float kPickRadius = 0.045f;
  static constexpr glm::vec3 kOffColour{0.235f, 0.235f, 0.235f};
  static constexpr glm::vec3 kOnColour{0.87f, 0.7f, 0.34f};
  static constexpr glm::vec3 kMutedColour{1.0f, 0.0f, 0.0f};

  // Loads the model with Core's material factory (none without one) and
  // adds the touch point to Core's object scene.
  FlipMenuButton(Core* core, const std::string& modelPath, const glm::vec3& offset);
  ~FlipMenuButton();
  FlipMenuButton(const FlipMenuButton&) = delete;
  FlipMenuButton& operator=(const FlipMenuButton&) = delete;

  // Measures the text at 72 dots per inch in the font "ControllerLabel" and
  // renders its texture; without a label factory only the text is kept.
  void SetLabel(const std::string& text);
  const std::string& GetLabel() const { return m_label; }

  // The state's colour with it: on or off.
  void SetState(bool on);
  bool GetState() const { return m_state; }
  void SetColour(const glm::vec3& colour) { m_colour = colour; }
  const glm::vec3& GetColour() const { return m_colour; }

  // The menu's rotation (no translation), base point and growth factor.
  void Place(const glm::mat4& rotation, const glm::vec3& base, float scale);
  const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
  const glm::vec3& GetPosition() const { return m_position; }

  // Label billboard, model and marker sphere (as wide as the touch point's
  // reach at full size, alpha 0.275, 1.5 times brighter while a controller
  // is near the touch point).
  void Draw(NQ::RenderQueue& queue);

  const std::shared_ptr<TouchPoint>& GetTouchPoint() const { return m_touchPoint; }
  // The model's node of that name; null without a model or node.
  NQ::SceneNode* FindNode(const std::string& name) const;

 private:
  void DrawLabel() const;
  void DrawModel(NQ::RenderQueue& queue);

  Core* m_core;
  std::unique_ptr<NQ::SceneNode> m_root;
  std::shared_ptr<TouchPoint> m_touchPoint;
  glm::vec3 m_offset;
  glm::mat4 m_rotation{1.0f};
  glm::vec3 m_position{0.0f};
  glm::mat4 m_modelMatrix{1.0f};
  std::string m_label;
  NQ::TexturePtr m_labelTexture;
  glm::ivec2 m_labelSize{0};
  glm::vec3 m_colour = kOffColour;
  bool m_state = false;
};
