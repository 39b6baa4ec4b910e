/*
 * Converts between colour ids and heights on the strip: DroppedColorId and SnappedY share
 * FirstCellY and the same spacing, so a snapped end point reads back as its own id.
 */
#include "menustates/colorswitchrules.h"

#include <algorithm>
#include <cmath>

namespace ColorSwitchRules {
namespace {

// Half a cell: the strip's cells are twice this high.
float HalfCell(const Strip& strip) { return strip.height * 0.05f; }

float FirstCellY(const Strip& strip) { return strip.height * 0.5f + strip.channelCentreY - HalfCell(strip) * 0.5f; }

}  // namespace

int DroppedColorId(const Strip& strip, float y) {
  // For height 10 and centre 0 the first cell is at 4.75 with spacing 1, so a drop at 2 gives
  // 2.75, rounds to 3 and snaps to 1.75.
  const float cells = (FirstCellY(strip) - y) / HalfCell(strip) * 0.5f;
  return std::clamp(static_cast<int>(std::lround(cells)), 0, kColorCount - 1);
}

float SnappedY(const Strip& strip, int id) { return FirstCellY(strip) - 2.0f * HalfCell(strip) * static_cast<float>(id); }

bool IsOutOfBounds(const Area& area, float x, float y) {
  constexpr float kMargin = 0.1f;
  return x - kMargin > area.stripLeft || x < area.channelRight + kMargin || y - kMargin > area.stripTop ||
         y + kMargin < area.stripBottom;
}

std::array<int, 4> ColorsAfterColorBlindSwitch(bool on, int channelCount, const std::array<int, 4>& current) {
  if (channelCount >= 2) return on ? kColorBlindSet : kNormalSet;
  std::array<int, 4> colors = current;
  if (on) colors[0] = kWhite;
  return colors;
}

}  // namespace ColorSwitchRules
