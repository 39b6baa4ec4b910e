#pragma once
// MeasurementScaleBar: the grab-able scale bar of one project: three
// coloured tubes along the axes of a small box handle, each as long as a
// round length in the project's unit, with a billboard of that length
// ("50 μm", "120 voxels"). Every pose change of the handle (a hand moving
// or scaling it, the project moving) snaps the handle's size to the shown
// length and recomputes the text and the bar's pose in the project.
//
// The rounding is the HUD bar's (ScaleBar::MakeLabel), and so are the
// metres per project unit the project's unit gives (ScaleBar::MetresPerUnit:
// "μm", "microns", "nm" ... as named, any other text metres); no unit
// counts voxels. Nothing of the bar is
// stored. The handle's callback refers to this object, which is neither
// copied nor moved; the destructor takes the callback back, so a handle
// a tool still holds changes nothing.
//
// Thread: frame thread; the label texture is rendered only with a GL
// context current.
#include <memory>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

class GeometryRenderer;
class InteractiveCuboidDualTransformation;
class LabelTextureFactory;
class MeasuredProject;
namespace NQ {
class Texture;
using TexturePtr = std::shared_ptr<Texture>;
}  // namespace NQ

class MeasurementScaleBar {
 public:
  // The size the bar starts with at the project's minimum corner.
  static constexpr float kStartSize = 0.1f;

  MeasurementScaleBar();
  ~MeasurementScaleBar();
  MeasurementScaleBar(const MeasurementScaleBar&) = delete;
  MeasurementScaleBar& operator=(const MeasurementScaleBar&) = delete;

  const std::shared_ptr<InteractiveCuboidDualTransformation>& GetHandle() const { return m_handle; }
  // Attaches the label update for `project` (labels may be null: no
  // texture) and puts the bar at the project's minimum corner, size 0.1.
  // Nothing without a project.
  void Init(const MeasuredProject* project, LabelTextureFactory* labels);
  // As Init, with the bar at `position` (room units) instead.
  void PlaceAt(const MeasuredProject* project, LabelTextureFactory* labels, const glm::vec3& position);
  // The handle's transform callback: text, texture, snapped size and the
  // bar's pose in the project. Nothing without a project or when the
  // project's scale is not positive (the size stays).
  void UpdateLabel();
  // The tubes and the billboard, in project units; nothing before the
  // first label texture.
  void Draw(GeometryRenderer& renderer) const;
  // Keeps the bar's place in the project after the project moved to `model`.
  void Repose(const glm::mat4& model);

  const std::string& GetText() const { return m_text; }

 private:
  void RenderText();
  void UpdateSecondTransform(float scale);

  std::shared_ptr<InteractiveCuboidDualTransformation> m_handle;
  const MeasuredProject* m_project = nullptr;
  LabelTextureFactory* m_labels = nullptr;
  std::string m_text;
  glm::ivec2 m_textSize{0, 0};
  NQ::TexturePtr m_texture;
};
