#pragma once
// The rules of the colour-switch menu, apart from its window: which colour
// cell a dropped end point lands on, where an end point snaps to, when a
// drag leaves the allowed area, and the colour sets of the colour-blind
// switch. Positions are in the menu's layout plane (y grows upwards); the
// strip holds the ten colour ids top (0, red) to bottom (9, black).
#include <array>

namespace ColorSwitchRules {

constexpr int kColorCount = 10;
constexpr int kWhite = 7;
constexpr std::array<int, 4> kNormalSet{0, 3, 5, 6};
constexpr std::array<int, 4> kColorBlindSet{6, 2, 4, 5};

// The strip: its height and the centre height of the channel column.
struct Strip {
  float height;
  float channelCentreY;
};

// The id of the cell nearest to a drop at height `y`, 0 above the strip's
// first cell and 9 below its last.
int DroppedColorId(const Strip& strip, float y);
// The height an end point of colour `id` snaps to.
float SnappedY(const Strip& strip, int id);

// The allowed area of a dragged end point: left of the strip, right of the
// channel column, and beside the strip, each with a 0.1 margin.
struct Area {
  float stripLeft;
  float channelRight;
  float stripTop;
  float stripBottom;
};
bool IsOutOfBounds(const Area& area, float x, float y);

// The colour ids of channels 0 to 3 after the colour-blind switch turns to
// `on`: the colour-blind set (white for a single channel) or the normal set
// (a single channel keeps its colour).
std::array<int, 4> ColorsAfterColorBlindSwitch(bool on, int channelCount, const std::array<int, 4>& current);

}  // namespace ColorSwitchRules
