#include "scene/scalebar.h"

#include <cmath>
#include <cstdio>
#include <string>

#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "geometryrenderer/geometryrenderer.h"
#include "nqframework/nqtextengine/textengine.h"
#include "scene/labeltexturefactory.h"

namespace {
constexpr int kScaleBarLabelDpi = 96;
constexpr const char* kFontStyle = "ScaleBar";
constexpr float kLineSize = 0.0005f;
constexpr float kLabelSize = 0.000175f;
// The label sits a little along the bar and above it.
constexpr float kLabelAlong = 0.0075f;
constexpr float kLabelAbove = 0.003f;
const glm::ivec4 kLightColour(220, 220, 220, 255);
const glm::ivec4 kDarkColour(0, 0, 0, 255);
const glm::vec4 kScaleBarWhiteText(255.0f, 255.0f, 255.0f, 255.0f);

// The value in the largest unit that keeps it at least 1.
float InUnit(float metres, const char*& unit) {
  if (metres < 1e-6f) {
    unit = "nm";
    return metres * 1e9f;
  }
  if (metres < 0.001f) {
    unit = "μm";
    return metres * 1e6f;
  }
  if (metres < 0.01f) {
    unit = "mm";
    return metres * 1000.0f;
  }
  if (metres < 1.0f) {
    unit = "cm";
    return metres * 100.0f;
  }
  unit = "m";
  return metres;
}

// Hundreds and more to tens, tens to fives, single digits to whole
// numbers; below one half (nm and voxels have no smaller unit) to one
// significant digit, so that a bar zoomed far in does not read 0. In
// doubles: a value beyond an int is rounded the same way.
double Round(double value) {
  if (!(value > 0.0)) return 0.0;
  if (value < 0.5) {
    const double step = std::pow(10.0, std::floor(std::log10(value)));
    return std::round(value / step) * step;
  }
  const double whole = std::floor(value + 0.5);
  if (value >= 100.0) return std::floor((whole + 5.0) / 10.0) * 10.0;
  if (value >= 10.0) return std::floor((whole + 2.0) / 5.0) * 5.0;
  return whole;
}

// A rounded value with the decimals its one significant digit needs when
// below 1: "0.3", "0.08", "120", "5000000000".
std::string RoundedText(double rounded) {
  const int decimals = rounded > 0.0 && rounded < 1.0 ? static_cast<int>(std::ceil(-std::log10(rounded) - 1e-9)) : 0;
  char text[64];
  std::snprintf(text, sizeof(text), "%.*f", decimals, rounded);
  return text;
}
}  // namespace

float ScaleBar::MetresPerUnit(const std::string& unit) {
  const double metres = VoxelUnit::MetresPer(unit);
  return metres > 0.0 ? static_cast<float>(metres) : 1.0f;
}

ScaleBar::Label ScaleBar::MakeLabel(float value, bool inVoxels) {
  const char* unit = "voxels";
  const float inUnit = inVoxels ? value : InUnit(value, unit);
  Label label;
  label.value = Round(inUnit);
  label.text = RoundedText(label.value) + " " + unit;
  // A zero or broken length keeps the bar at its own length.
  label.ratio = inUnit > 0.0f && std::isfinite(inUnit) ? static_cast<float>(label.value / inUnit) : 1.0f;
  return label;
}

ScaleBar::ScaleBar(GeometryRenderer* renderer)
    : m_renderer(renderer), m_labels(std::make_unique<LabelTextureFactory>()) {
  m_labels->Init();
}

ScaleBar::~ScaleBar() = default;

void ScaleBar::SetLength(float length, bool inVoxels) {
  if (length == m_lastLength) return;
  m_lastLength = length;
  const Label label = MakeLabel(length * kBarLength, inVoxels);
  m_text = label.text;
  m_ratio = label.ratio;
  TextEngine& engine = TextEngine::GetInstance();
  engine.SetDPI(kScaleBarLabelDpi, kScaleBarLabelDpi);
  const int font = engine.GetFontIndex(kFontStyle);
  m_labelSize = engine.MeasureString(m_text, glm::ivec4(kScaleBarWhiteText), font);
  m_label = m_labels->GetLabelTexture(m_text, kScaleBarWhiteText, glm::vec4(0.0f), font, m_labelSize, false);
}

void ScaleBar::Draw(const glm::mat4& placement) {
  if (m_label == nullptr || m_renderer == nullptr) return;
  const glm::vec3 start(placement[3]);
  const glm::vec3 across(placement[0]);
  const glm::vec3 up(placement[1]);
  const float length = m_ratio * kBarLength;
  const float signedLength = ConfigManager::GetBoolVariable("scaleBarRightEdge") ? -length : length;
  const glm::vec3 end = start + signedLength * across;
  const glm::ivec4 colour = m_dark ? kDarkColour : kLightColour;
  m_renderer->AddVertex(start, kLineSize, colour);
  m_renderer->AddVertex(end, kLineSize, colour);
  m_renderer->EndLines();
  const glm::vec3 labelPosition =
      start + kLabelAlong * glm::normalize(end - start) + kLabelAbove * glm::normalize(length * up);
  m_renderer->AddVertex(labelPosition, kLabelSize, colour);
  m_renderer->SetBillboardTexture(m_label, m_labelSize, m_labelSize / 2);
  m_renderer->EndBillboards();
}
