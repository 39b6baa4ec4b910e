#pragma once
// TransferFunction: a project's editable colour-and-opacity ramp, which can
// stand in for a palette (palette id "transfer"). Control points stay in
// the order they were added; the ramp (8-bit RGBA, 1 wide and 255 high) is
// rebuilt from sorted copies after every change, also after a change whose
// index was out of range. Positions and values run from 0 to 1.
//
// Value type; copies share the GL texture Apply uploads into (created on
// first use). Thread: render thread; Apply needs the GL context current.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"

class TransferFunction {
 public:
  using ColorPoint = std::pair<float, glm::vec3>;
  using OpacityPoint = std::pair<float, float>;
  static constexpr int kRampHeight = 255;

  // No points; the ramp is all zero until the first change.
  TransferFunction();
  TransferFunction(std::vector<ColorPoint> colors, std::vector<OpacityPoint> opacities);

  // Appends at position 1.0.
  void AddColorPoint(const glm::vec3& color);
  void AddOpacityPoint(float opacity, float position);
  void RemoveColorPoint(int index);
  void RemoveOpacityPoint(int index);
  void SetColorPointColor(int index, const glm::vec3& color);
  void SetColorPointPosition(int index, float position);
  void SetOpacityPointValue(int index, float opacity);
  void SetOpacityPointPosition(int index, float position);
  // Replaces both lists; does nothing at all while the user is editing.
  void SetPoints(std::vector<ColorPoint> colors, std::vector<OpacityPoint> opacities);
  void SetIsEditing(bool editing) { m_isEditing = editing; }
  bool GetIsEditing() const { return m_isEditing; }

  std::vector<ColorPoint> GetColorPoints() const { return m_colorPoints; }
  std::vector<OpacityPoint> GetOpacityPoints() const { return m_opacityPoints; }
  Raster GetRaster() const { return m_raster; }
  // Counts the rebuilds of the ramp: a new value, new ramp pixels.
  uint64_t GetRevision() const { return m_revision; }

  // Binds the ramp at texture unit 5 for drawing, with alpha blending on.
  // The texture runs as every palette does, position 0 at its first row
  // (texture coordinate 0), which is the raster's last row.
  void Apply();

 private:
  void Rebuild();

  bool m_isEditing = false;
  uint64_t m_revision = 0;
  Raster m_raster;
  std::vector<ColorPoint> m_colorPoints;
  std::vector<OpacityPoint> m_opacityPoints;
  // The GL texture name, shared by copies; 0 until the first Apply.
  std::shared_ptr<unsigned int> m_texture;
};
