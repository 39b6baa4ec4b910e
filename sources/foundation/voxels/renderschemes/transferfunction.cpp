#include "foundation/voxels/renderschemes/transferfunction.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>

#include "nqframework/nqrender/gldiagnostics.h"

namespace {

// Where v lies between two positions, kept within [0, 1]: past the last
// point the ramp holds its colour, and two points at one position give the
// upper one, so every byte stays a value of a point between them.
float Weight(float v, float low, float high) {
  if (high <= low) return 1.0f;
  return std::clamp((v - low) / (high - low), 0.0f, 1.0f);
}

// One channel set (colour or opacity) walking along the sorted points as
// the ramp is filled from position 0 upwards. Values are 0 to 255.
template <typename Value>
class RampWalk {
 public:
  explicit RampWalk(std::vector<std::pair<float, Value>> points) : m_points(std::move(points)) {
    std::stable_sort(m_points.begin(), m_points.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    m_lower = m_points.empty() ? Value(255.0f) : m_points[0].second * 255.0f;
    m_upper = m_points.size() < 2 ? Value(255.0f) : m_points[1].second * 255.0f;
  }

  // The value at v; the upper point advances by at most one per call.
  Value At(float v) {
    float weight = 0.0f;
    if (m_points.size() >= 2) {
      if (v > m_points[m_index].first) {
        m_index = std::min(m_index + 1, m_points.size() - 1);
        m_lower = m_upper;
        m_upper = m_points[m_index].second * 255.0f;
      }
      if (v > m_points[0].first) weight = Weight(v, m_points[m_index - 1].first, m_points[m_index].first);
    }
    return m_lower * (1.0f - weight) + m_upper * weight;
  }

 private:
  std::vector<std::pair<float, Value>> m_points;
  Value m_lower;
  Value m_upper;
  size_t m_index = 1;
};

template <typename Points>
bool InRange(const Points& points, int index) {
  return index >= 0 && index < static_cast<int>(points.size());
}

}  // namespace

TransferFunction::TransferFunction()
    : m_raster(Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(1, kRampHeight, 1))) {}

TransferFunction::TransferFunction(std::vector<ColorPoint> colors, std::vector<OpacityPoint> opacities)
    : TransferFunction() {
  m_colorPoints = std::move(colors);
  m_opacityPoints = std::move(opacities);
  Rebuild();
}

void TransferFunction::AddColorPoint(const glm::vec3& color) {
  m_colorPoints.emplace_back(1.0f, color);
  Rebuild();
}

void TransferFunction::AddOpacityPoint(float opacity, float position) {
  m_opacityPoints.emplace_back(position, opacity);
  Rebuild();
}

void TransferFunction::RemoveColorPoint(int index) {
  if (InRange(m_colorPoints, index)) m_colorPoints.erase(m_colorPoints.begin() + index);
  Rebuild();
}

void TransferFunction::RemoveOpacityPoint(int index) {
  if (InRange(m_opacityPoints, index)) m_opacityPoints.erase(m_opacityPoints.begin() + index);
  Rebuild();
}

void TransferFunction::SetColorPointColor(int index, const glm::vec3& color) {
  if (InRange(m_colorPoints, index)) m_colorPoints[index].second = color;
  Rebuild();
}

void TransferFunction::SetColorPointPosition(int index, float position) {
  if (InRange(m_colorPoints, index)) m_colorPoints[index].first = position;
  Rebuild();
}

void TransferFunction::SetOpacityPointValue(int index, float opacity) {
  if (InRange(m_opacityPoints, index)) m_opacityPoints[index].second = opacity;
  Rebuild();
}

void TransferFunction::SetOpacityPointPosition(int index, float position) {
  if (InRange(m_opacityPoints, index)) m_opacityPoints[index].first = position;
  Rebuild();
}

void TransferFunction::SetPoints(std::vector<ColorPoint> colors, std::vector<OpacityPoint> opacities) {
  if (m_isEditing) return;
  m_colorPoints = std::move(colors);
  m_opacityPoints = std::move(opacities);
  Rebuild();
}

// Row step i (position i / H) fills row H - 1 - i: the first step the last row.
void TransferFunction::Rebuild() {
  ++m_revision;
  RampWalk<glm::vec3> colors(m_colorPoints);
  RampWalk<float> opacities(m_opacityPoints);
  const float step = 1.0f / kRampHeight;
  for (int i = 0; i < kRampHeight; ++i) {
    const float v = static_cast<float>(i) * step;
    const glm::vec3 color = colors.At(v);
    const float alpha = opacities.At(v);
    uint8_t* texel = m_raster.GetScanLinePtr(kRampHeight - 1 - i);
    texel[0] = static_cast<uint8_t>(static_cast<int>(color.r));
    texel[1] = static_cast<uint8_t>(static_cast<int>(color.g));
    texel[2] = static_cast<uint8_t>(static_cast<int>(color.b));
    texel[3] = static_cast<uint8_t>(static_cast<int>(alpha));
  }
}

void TransferFunction::Apply() {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  if (m_texture == nullptr) {
    m_texture = std::shared_ptr<unsigned int>(new unsigned int(0), [](unsigned int* name) {
      if (*name != 0 && HasCurrentGLContext()) glDeleteTextures(1, name);
      delete name;
    });
    glGenTextures(1, m_texture.get());
  }
  glActiveTexture(GL_TEXTURE5);
  glBindTexture(GL_TEXTURE_2D, *m_texture);
  // The shaders look a value v up at (0.5, v): the raster's last row, the
  // ramp at position 0, goes first.
  std::array<uint8_t, kRampHeight * 4> texels{};
  for (int i = 0; i < kRampHeight; ++i) std::copy_n(m_raster.GetScanLinePtr(kRampHeight - 1 - i), 4, &texels[i * 4]);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, kRampHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glActiveTexture(GL_TEXTURE0);
}
