#pragma once
// Histogram: the intensity histogram of a volume (the GUI files' class
// "Histogram"). Its fragment shader gets the bins as the vec4 array
// u_histogram (one component per channel), a colour matrix, the shown part
// of the intensity axis and, on request, the brightness, contrast,
// threshold and window of the current render of the volume's render
// schemes, so that the curve shows the transfer the volume is drawn with.
//
// The render schemes are shared by every histogram: menus point them at
// the open project's schemes, and the project forgets them when it closes.
// Destroying any histogram forgets them as well.
//
// A clone is a plain element without the histogram's state.
//
// Thread: render thread only.
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqgui/guielement.h"

class RenderSchemes;

class Histogram : public GUIElement {
 public:
  static constexpr size_t kDefaultBinCount = 256;

  Histogram();
  ~Histogram() override;

  void Draw(const glm::mat4& viewProjection, bool withChildren) override;

  void SetBins(std::vector<glm::vec4> bins) { m_bins = std::move(bins); }
  const std::vector<glm::vec4>& GetBins() const { return m_bins; }
  void SetColorMatrix(const glm::mat4& matrix) { m_colorMatrix = matrix; }
  // Per channel the weight of its curve; 0 hides the channel.
  void SetChannelSwitch(const glm::vec4& weights) { m_channelSwitch = weights; }
  // Kept in ascending order whatever order the ends come in.
  void SetXThresholds(glm::vec2 range);
  glm::vec2 GetXThresholds() const { return m_xThresholds; }
  void SetUseRenderScheme(bool use) { m_useRenderScheme = use; }

  static void SetRenderSchemes(RenderSchemes* schemes) { s_renderSchemes = schemes; }
  static bool HasRenderSchemes() { return s_renderSchemes != nullptr; }
  // A closing project calls this with its schemes; others stay.
  static void ForgetRenderSchemes(const RenderSchemes* schemes);

 private:
  void UploadBins(NQ::MaterialInstance& material) const;
  void WriteRenderSchemeUniforms(NQ::MaterialInstance& material) const;

  static RenderSchemes* s_renderSchemes;

  std::vector<glm::vec4> m_bins;
  glm::mat4 m_colorMatrix{1.0f};
  glm::vec4 m_channelSwitch{1.0f};
  glm::vec2 m_xThresholds{0.0f, 1.0f};
  bool m_useRenderScheme = false;
};

// The shown range of one control of a render: per channel, the channel's
// own range held inside the overall range `overall` (low, high).
struct ChannelRange {
  glm::vec4 low;
  glm::vec4 high;
};
ChannelRange ClampChannelRange(glm::vec2 overall, const glm::vec4& channelLow, const glm::vec4& channelHigh);
