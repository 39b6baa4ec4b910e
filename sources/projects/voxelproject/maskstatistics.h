#pragma once
// MaskStatistics: the table "Mask Statistics", one row per mask id: its
// volume and, per channel, the smallest and largest bin holding voxels of
// the mask, the sum, the mean and the standard deviation of the intensity,
// from the display histogram the octree driver made of that mask alone.
// Every value is text, numbers formatted with "%f".
//
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

namespace MaskStatistics {

// "Mask ID", "Volume", then five columns per channel ("Ch. 1 Min Intensity",
// ... "Ch. 1 Standard Deviation", "Ch. 2 Min Intensity", ...).
std::vector<std::string> Columns(int channels);

// The row of mask `id`: `histogram` (bins 0 .. 255, channel c in component
// c) as the driver leaves it, `averages` its mean bin per channel and
// `roiVolume` the product of the ROI's dimensions. A channel with no
// positive bin keeps 255 as minimum and 0 as maximum; a channel whose sum
// is 0 gets a standard deviation of 0.
std::vector<std::string> Row(uint16_t id, float volume, const std::vector<glm::vec4>& histogram,
                             const glm::vec4& averages, double roiVolume, int channels);

}  // namespace MaskStatistics
