#pragma once
// ScaleBar: a short line in the corner of the view with a label giving the
// length it stands for in the project (nm, μm, mm, cm, metres or voxels),
// rounded to a readable value; the line is drawn at the rounded length.
// The label is rendered by a label factory of its own, so the HUD's and
// the labels' cache do not push each other out.
//
// The HUD owns one. Thread: render thread; SetLength renders a label (GL
// context current, outside a render pass).
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>

class GeometryRenderer;
class LabelTextureFactory;
namespace NQ {
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ

class ScaleBar {
 public:
  // The bar's length in the room, before it is stretched to the label's
  // rounded value.
  static constexpr float kBarLength = 0.015f;

  // What a value reads as.
  struct Label {
    std::string text;    // the rounded value, a space and the unit
    double value = 0.0;  // the rounded value: a whole number from 1 up, one significant digit below
    float ratio = 1.0f;  // rounded value / unrounded value in the unit
  };
  // `value` is the bar's length in metres, or in voxels when `inVoxels`.
  static Label MakeLabel(float value, bool inVoxels);
  // Metres per unit of a project's voxel unit, however a file spelt it
  // ("μm", "µm", "um", "microns", "nanometers"; VoxelUnit::MetresPer); any
  // other text (or none) metres.
  static float MetresPerUnit(const std::string& unit);

  // `renderer` is Core's geometry renderer (not owned).
  explicit ScaleBar(GeometryRenderer* renderer);
  ~ScaleBar();
  ScaleBar(const ScaleBar&) = delete;
  ScaleBar& operator=(const ScaleBar&) = delete;

  // `length` is what the whole view height stands for (metres, or voxels);
  // the label changes only when it does.
  void SetLength(float length, bool inVoxels);
  // Queues the line and its label, the line starting at `placement`'s
  // translation along its first column (against it when the setting
  // "scaleBarRightEdge" puts the bar on the right). Nothing without a label.
  void Draw(const glm::mat4& placement);
  // Drops the label: nothing is drawn until the next SetLength.
  void Clear() { m_label.reset(); }
  void SetDarkColours(bool dark) { m_dark = dark; }

  const std::string& GetText() const { return m_text; }
  float GetRatio() const { return m_ratio; }
  bool HasLabel() const { return m_label != nullptr; }

 private:
  GeometryRenderer* m_renderer;
  std::unique_ptr<LabelTextureFactory> m_labels;
  float m_lastLength = 0.0f;
  float m_ratio = 1.0f;
  glm::ivec2 m_labelSize{0, 0};
  NQ::TexturePtr m_label;
  std::string m_text;
  bool m_dark = false;
};
