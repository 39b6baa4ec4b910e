#pragma once
// VisibleValues: which voxel values the current render gives any colour or
// opacity, per channel, from its threshold and window sliders (and, with
// colour channels, each channel's own thresholds, window and colour): a
// sample is shown only when its value lies within the threshold and above
// the window's low end, in a channel whose colour is not black. A block
// whose value range misses that in every channel adds nothing to the view
// and need not be drawn.
//
// Built per frame from the render as it stands, so moving a slider takes
// effect with the next frame. Plain value; any thread.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/streaming/blockvaluerange.h"

class SchemeRender;

class VisibleValues {
 public:
  // Shows every block.
  VisibleValues() = default;
  // `colorMatrix`: column i is channel i's colour (the renderer's colour
  // matrix). A render without the threshold and window sliders shows every
  // block: what its program reads is unknown here.
  static VisibleValues OfRender(const SchemeRender& render, const glm::mat4& colorMatrix);
  // Per channel: shown values lie in [low, high] and above windowLow, in a
  // channel that is `shown`.
  static VisibleValues OfChannels(const glm::vec4& low, const glm::vec4& high, const glm::vec4& windowLow,
                                  const glm::bvec4& shown);

  // False only when no value within `range` is shown in any channel.
  bool Shows(const BlockValueRange& range) const;
  // The least part of a block holding every cell whose range Shows, as
  // fractions of the block's box per axis (low, high); false when no cell
  // shows. Without known cell ranges the whole block, if its range shows.
  bool ShownPart(const BlockCellRanges& cells, glm::vec3& low, glm::vec3& high) const;

 private:
  bool m_known = false;
  glm::vec4 m_low{0.0f};
  glm::vec4 m_high{0.0f};
  glm::vec4 m_windowLow{0.0f};
  glm::bvec4 m_channelShown{false};
};
