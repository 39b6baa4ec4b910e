#pragma once
// PodiumButton: one button of the podium's arc: a pressable point of the
// object scene, a label billboard and either an instance of the podium's
// shared button model or a plain sphere. An arc button sits at an angle
// and radius on the arc around a centre 0.6 behind the podium's anchor;
// an absolute button (the one on the left controller) at a world position.
//
// Angles are degrees about the frame's up axis, 90 straight along forward,
// larger to the left. World coordinates, z up.
//
// Who calls: the podium, which makes, places, colours and draws its
// buttons every frame; the tools press them through the interactive point.
// Ownership: the podium owns its buttons; the interactive point is shared
// with the object scene, the instance list belongs to the podium.
// Thread: render thread only.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "interactiveobject/interactivebutton.h"
#include "nqframework/nqtexture/nqtexture.h"

class Core;

// What one frame's buttons queue for the shared button model: one matrix
// per drawn button and the colour of its "Sphere" part (the two cylinders
// are white).
struct PodiumButtonInstances {
  std::vector<glm::mat4> matrices;
  std::vector<glm::vec4> sphereColours;

  void Clear() {
    matrices.clear();
    sphereColours.clear();
  }
};

class PodiumButton {
 public:
  static constexpr float kPickRadius = 0.045f;
  // The arc's centre lies this far behind the podium's anchor.
  static constexpr float kArcBack = 0.6f;
  // Billboards of the podium's labels.
  static constexpr float kLabelVertexSize = 0.0005f;

  // `instances` is the podium's list the model instances go to.
  PodiumButton(Core* core, PodiumButtonInstances* instances);
  PodiumButton(const PodiumButton&) = delete;
  PodiumButton& operator=(const PodiumButton&) = delete;

  // Renders the text at 72 dots per inch in the named font (white on
  // clear) and shows it; the same text and font again keeps the texture.
  // Without a text engine or label factory (a Core built off-screen) only
  // the text is kept.
  void SetLabel(const std::string& text, const std::string& font);
  const std::string& GetLabel() const { return m_labelText; }
  const glm::ivec2& GetLabelSize() const { return m_labelSize; }
  const NQ::TexturePtr& GetLabelTexture() const { return m_labelTexture; }
  // The action run when the button is pressed (the point's grab).
  void SetOnPress(std::function<void()> action);
  bool HasOnPress() const { return m_hasOnPress; }
  std::shared_ptr<InteractiveButton> GetInteractiveObject() const { return m_interactive; }

  // Places the point and queues the model instance or sphere and the label
  // of a visible button, around the podium's anchor `podium`.
  void Draw(const glm::vec3& podium);
  // Where Draw puts it (the point's position, the instance's translation).
  glm::vec3 GetDrawPosition(const glm::vec3& podium) const;

  // d (cos a r + sin a f): the offset on the arc of radius d at angle a
  // (degrees) in the frame's right and forward columns.
  static glm::vec3 ArcOffset(const glm::mat4& frame, float angle, float radius);
  // The text at 72 dots per inch in the named font, white on clear, and its
  // size in pixels; none without a text engine or label factory.
  static NQ::TexturePtr RenderLabel(Core* core, const std::string& text, const std::string& font, glm::ivec2& size);

  // Visible also enables the point; hidden disables it.
  void SetVisible(bool visible);
  bool GetVisible() const { return m_visible; }

  glm::vec4 m_color{1.0f, 0.0f, 0.0f, 1.0f};
  // Arc: (angle in degrees, radius, 0); absolute: a world position.
  glm::vec3 m_placement{0.0f};
  // Columns 0 to 2 right, forward, up; column 3 an offset. The absolute
  // button takes the hand's rotation instead.
  glm::mat4 m_frame{1.0f};
  bool m_showLabel = false;
  bool m_absolute = false;
  bool m_useModel = true;
  float m_sphereSize = 0.03f;

 private:
  void QueueLabel(const glm::vec3& at) const;

  Core* m_core;
  PodiumButtonInstances* m_instances;
  std::shared_ptr<InteractiveButton> m_interactive;
  NQ::TexturePtr m_labelTexture;
  glm::ivec2 m_labelSize{0};
  std::string m_labelText;
  std::string m_labelFont;
  bool m_visible = false;
  bool m_hasOnPress = false;
};
