/*
 * Feeds a histogram's data to its shader and then draws it as an ordinary GUI quad. On each
 * visible draw the bins go straight to the GL program, while the other values are written into the
 * material instance that the base Draw uses. Values from the current render are added only when
 * asked for and when the shared scheme pointer is set. That pointer is static and not owned, so it
 * has to be cleared before the schemes die.
 */
#include "nqframework/nqgui/guihistogram.h"

#include <algorithm>
#include <optional>

#include <epoxy/gl.h>
#include <glm/common.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "foundation/voxels/renderschemes/renderschemes.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqshader/nqshader.h"

RenderSchemes* Histogram::s_renderSchemes = nullptr;

namespace {

// OpenGL names the first element of a uniform array this way; the same name also serves for the
// material's own copy of that element.
constexpr const char* kBinsUniform = "u_histogram[0]";

// What a render's slider gives the shader; empty when the render lacks it.
template <class T>
std::optional<T> ValueOf(const RenderSlider<T>* slider) {
  if (slider == nullptr) return std::nullopt;
  return slider->GetValue();
}

// Writes the range of one control (threshold or window) when the render
// has its three sliders.
void WriteRange(NQ::MaterialInstance& material, const SchemeRender& render, const char* overall,
                const char* channelLow, const char* channelHigh, const char* lowUniform, const char* highUniform) {
  const auto range = ValueOf(render.GetVec2Slider(overall));
  const auto low = ValueOf(render.GetVec4Slider(channelLow));
  const auto high = ValueOf(render.GetVec4Slider(channelHigh));
  // The range is written whole or not at all; if a slider is missing, both uniforms keep their
  // earlier values.
  if (!range || !low || !high) return;
  const ChannelRange clamped = ClampChannelRange(*range, *low, *high);
  material.SetVec4ByName(lowUniform, clamped.low);
  material.SetVec4ByName(highUniform, clamped.high);
}

}  // namespace

ChannelRange ClampChannelRange(glm::vec2 overall, const glm::vec4& channelLow, const glm::vec4& channelHigh) {
  // The high end is settled first and then caps the low end, so low never exceeds high. With an
  // overall range of 0.2 to 0.8, a channel range of 0.1 to 0.9 becomes 0.2 to 0.8, and one of 0.85
  // to 0.9 shrinks to 0.8 to 0.8.
  const glm::vec4 high = glm::min(glm::vec4(overall.y), channelHigh);
  const glm::vec4 low = glm::min(glm::max(glm::vec4(overall.x), channelLow), high);
  return {low, high};
}

Histogram::Histogram() : m_bins(kDefaultBinCount, glm::vec4(0.0f)) {}

// Menus hold the pointer through whichever histogram they showed last; once
// one goes, none may draw with schemes that may have gone with its menu.
Histogram::~Histogram() { s_renderSchemes = nullptr; }

void Histogram::SetXThresholds(glm::vec2 range) {
  // Ends given as (0.7, 0.2) are stored as (0.2, 0.7).
  m_xThresholds = range.y >= range.x ? range : glm::vec2(range.y, range.x);
}

void Histogram::ForgetRenderSchemes(const RenderSchemes* schemes) {
  if (s_renderSchemes == schemes) s_renderSchemes = nullptr;
}

void Histogram::UploadBins(NQ::MaterialInstance& material) const {
  const NQ::UniformInfo bins = material.GetShader()->GetUniformLocation(kBinsUniform);
  if (bins.location == -1 || m_bins.empty()) return;
  // Bins beyond the shader's array are dropped: 256 bins for an array of 128 send the first 128.
  // With fewer bins than elements, the rest of the array keeps what it held.
  const auto count = std::min<size_t>(m_bins.size(), static_cast<size_t>(std::max(bins.size, 1)));
  glUniform4fv(bins.location, static_cast<GLsizei>(count), glm::value_ptr(m_bins.front()));
  // Binding the material uploads its own copy of the array's first
  // element over the one just sent.
  material.SetVec4ByName(kBinsUniform, m_bins.front());
}

void Histogram::WriteRenderSchemeUniforms(NQ::MaterialInstance& material) const {
  // The caller has checked that s_renderSchemes is set.
  const SchemeRender* render = s_renderSchemes->GetRender(s_renderSchemes->GetCurrentRenderID());
  if (render == nullptr) return;
  const auto brightness = ValueOf(render->FindFloatSlider("Brightness"));
  const auto brightness4 = ValueOf(render->FindFloatSlider("Brightness  Ch. 4"));
  const auto channelBrightness = ValueOf(render->GetVec3Slider("Brightness"));
  if (brightness && brightness4 && channelBrightness) {
    // The overall value scales all four channels: brightness 2 with channels (1, 0.5, 1) and 0.5
    // for the fourth gives (2, 1, 2, 1).
    material.SetVec4ByName("u_intensity", *brightness * glm::vec4(*channelBrightness, *brightness4));
  }
  const auto contrast = ValueOf(render->FindFloatSlider("Contrast"));
  const auto channelContrast = ValueOf(render->GetVec4Slider("Contrast"));
  if (contrast && channelContrast) material.SetVec4ByName("u_contrast", *contrast * *channelContrast);
  WriteRange(material, *render, "Threshold", "RGBA Threshold Low", "RGBA Threshold High", "u_thresholdLow",
             "u_thresholdHigh");
  WriteRange(material, *render, "Window", "RGBA Window Low", "RGBA Window High", "u_windowLow", "u_windowHigh");
  // Written only on this path, so the channel weights have no effect without a current render.
  material.SetVec4ByName("u_channelSwitch", m_channelSwitch);
}

void Histogram::Draw(const glm::mat4& viewProjection, bool withChildren) {
  if (!m_visible) return;
  NQ::MaterialInstance* material = m_renderProxy.GetMaterial().get();
  if (material != nullptr && material->GetShader() != nullptr) {
    // glUniform4fv writes to the program in use, so the shader must be bound before UploadBins.
    material->GetShader()->Use();
    UploadBins(*material);
    material->SetParameterMat4("u_colorMatrix", m_colorMatrix);
    material->SetParameterVec2("u_xThresholds", m_xThresholds);
    if (m_useRenderScheme && s_renderSchemes != nullptr) WriteRenderSchemeUniforms(*material);
  }
  // Comes last, since it draws with the values written above.
  GUIElement::Draw(viewProjection, withChildren);
}
