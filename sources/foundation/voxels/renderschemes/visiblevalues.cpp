#include "foundation/voxels/renderschemes/visiblevalues.h"

#include <algorithm>
#include <string>
#include <vector>

#include <glm/common.hpp>

#include "foundation/voxels/renderschemes/schemerender.h"

namespace {

template <typename Slider>
const Slider* SliderFeeding(const std::vector<Slider>& sliders, const std::string& uniform) {
  for (const Slider& slider : sliders)
    if (slider.uniform == uniform) return &slider;
  return nullptr;
}

// Whether a cell of the cell grid's face across `axis` at `index` shows.
bool FaceShows(const VisibleValues& visible, const BlockCellRanges& cells, int axis, int index) {
  const int u = (axis + 1) % 3;
  const int v = (axis + 2) % 3;
  glm::ivec3 cell(0);
  cell[axis] = index;
  for (cell[v] = 0; cell[v] < cells.cells[v]; ++cell[v])
    for (cell[u] = 0; cell[u] < cells.cells[u]; ++cell[u]) {
      const auto at = static_cast<size_t>((cell.z * cells.cells.y + cell.y) * cells.cells.x + cell.x);
      if (visible.Shows(cells.ranges[at])) return true;
    }
  return false;
}

// A cell that shows on each of the six faces: the shown part spans the
// whole grid. In a dense view every block is such a one, found in a few
// cells instead of all of them, on the frame's path before any drawing.
bool EveryFaceShows(const VisibleValues& visible, const BlockCellRanges& cells) {
  for (int axis = 0; axis < 3; ++axis)
    if (!FaceShows(visible, cells, axis, 0) || !FaceShows(visible, cells, axis, cells.cells[axis] - 1)) return false;
  return true;
}

}  // namespace

VisibleValues VisibleValues::OfChannels(const glm::vec4& low, const glm::vec4& high, const glm::vec4& windowLow,
                                        const glm::bvec4& shown) {
  VisibleValues visible;
  visible.m_low = low;
  visible.m_high = high;
  visible.m_windowLow = windowLow;
  visible.m_channelShown = shown;
  visible.m_known = true;
  return visible;
}

// Without colour channels the program classifies the first channel with
// the render's threshold and window; with them, each channel within both
// the render's and its own, coloured by its column of the colour matrix.
VisibleValues VisibleValues::OfRender(const SchemeRender& render, const glm::mat4& colorMatrix) {
  const Vec2Slider* threshold = SliderFeeding(render.GetVect2(), "u_threshold");
  const Vec2Slider* window = SliderFeeding(render.GetVect2(), "u_window");
  if (threshold == nullptr || window == nullptr) return VisibleValues();
  const glm::vec2 thresholds = threshold->GetValue();
  const glm::vec2 windows = window->GetValue();
  if (!render.IsOptionEnabled("COLORRGB"))
    return OfChannels(glm::vec4(thresholds.x), glm::vec4(thresholds.y), glm::vec4(windows.x),
                      glm::bvec4(true, false, false, false));
  const Vec4Slider* low = SliderFeeding(render.GetVect4(), "u_thresholdLow");
  const Vec4Slider* high = SliderFeeding(render.GetVect4(), "u_thresholdHigh");
  const Vec4Slider* windowLow = SliderFeeding(render.GetVect4(), "u_windowLow");
  if (low == nullptr || high == nullptr || windowLow == nullptr) return VisibleValues();
  glm::bvec4 coloured(false);
  for (int channel = 0; channel < 4; ++channel) coloured[channel] = glm::vec3(colorMatrix[channel]) != glm::vec3(0.0f);
  return OfChannels(glm::max(glm::vec4(thresholds.x), low->GetValue()),
                    glm::min(glm::vec4(thresholds.y), high->GetValue()),
                    glm::max(glm::vec4(windows.x), windowLow->GetValue()), coloured);
}

bool VisibleValues::Shows(const BlockValueRange& range) const {
  if (!m_known || !range.known) return true;
  for (int channel = 0; channel < 4; ++channel) {
    if (!m_channelShown[channel]) continue;
    const float low = std::max(range.low[channel], m_low[channel]);
    const float high = std::min(range.high[channel], m_high[channel]);
    if (low <= high && high > m_windowLow[channel]) return true;
  }
  return false;
}

bool VisibleValues::ShownPart(const BlockCellRanges& cells, glm::vec3& low, glm::vec3& high) const {
  if (cells.ranges.empty()) {
    low = glm::vec3(0.0f);
    high = glm::vec3(1.0f);
    return Shows(cells.block);
  }
  if (EveryFaceShows(*this, cells)) {
    low = glm::vec3(0.0f);
    high = glm::vec3(1.0f);
    return true;
  }
  glm::ivec3 first(cells.cells);
  glm::ivec3 last(-1);
  size_t at = 0;
  for (int z = 0; z < cells.cells.z; ++z)
    for (int y = 0; y < cells.cells.y; ++y)
      for (int x = 0; x < cells.cells.x; ++x, ++at) {
        if (!Shows(cells.ranges[at])) continue;
        first = glm::min(first, glm::ivec3(x, y, z));
        last = glm::max(last, glm::ivec3(x, y, z));
      }
  if (last.x < 0) return false;
  for (int axis = 0; axis < 3; ++axis) {
    const auto voxels = static_cast<float>(cells.voxels[axis]);
    low[axis] = static_cast<float>(BlockCellRanges::CellStart(first[axis], cells.voxels[axis], cells.cells[axis])) / voxels;
    high[axis] =
        static_cast<float>(BlockCellRanges::CellStart(last[axis] + 1, cells.voxels[axis], cells.cells[axis])) / voxels;
  }
  return true;
}
