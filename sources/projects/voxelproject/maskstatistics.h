#pragma once
// MaskStatistics: the table "Mask Statistics", one row per mask id: its
// volume and, per channel, the smallest and largest bin holding voxels of
// the mask, the sum, the mean and the standard deviation of the intensity
// (in bins, 0 to 255), from the display histogram the octree driver made
// of that mask alone. Every value is text, numbers formatted with "%f".
//
// Pure functions; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "foundation/voxels/raster/datatype.h"

#include "foundation/multivariatedata/scatterplot/visualizationpoint.h"
#include "projectfileio/samplemapping.h"

namespace MaskStatistics {

// "Mask ID", "Volume", then five columns per channel ("Ch. 1 Min Intensity",
// ... "Ch. 1 Standard Deviation", "Ch. 2 Min Intensity", ...).
std::vector<std::string> Columns(int channels);

// What the bins stand for, channel by channel: bin b is the source value
// offset + b x step. The identity (offset 0, step 1) reports bins.
struct BinUnits {
  glm::dvec4 offset{0.0};
  glm::dvec4 step{1.0};
};
// The bins of a project of `type` samples standing for the source's values
// by `mapping` (ProjectIO::Project::GetSampleMapping): the 256 bins span
// the stored samples' range (0 to 1 for float samples, else 0 to the
// largest the width holds), each in the source's units. A project stored
// as its source held it (an unsigned source, one converted before the
// mapping was kept) reports bins, as it always did.
BinUnits BinUnitsOf(ProjectIO::DataType type, const ProjectIO::SampleMapping& mapping);

// The row of mask `id`: `histogram` (bins 0 .. 255, channel c in component
// c) as the driver leaves it (each bin's share of the mask's voxels, in
// the display's log scale), `averages` its mean bin per channel and
// `voxels` the number of the mask's voxels, each value in `units`;
// `valued` the share of those voxels whose sample holds a value, per
// channel (OctreeDriver::GetValuedShares: a float source's NaN samples hold
// none). The sum is the mean times the voxels holding a value; the
// standard deviation is the sample one over them (0 for a single one). A channel
// with no positive bin keeps bin 255 as minimum and bin 0 as maximum.
std::vector<std::string> Row(uint16_t id, float volume, const std::vector<glm::vec4>& histogram,
                             const glm::vec4& averages, double voxels, int channels, const BinUnits& units = {},
                             const glm::dvec4& valued = glm::dvec4(1.0));

// The colour of mask id k in the scatterplots: the palette entry
// ((k - 1) mod 16) + 1 (so ids 1, 17, 33 ... share one), entry 0 for ids
// below 1;
// components truncated to 0 .. 255, the fourth 0.
glm::ivec4 MaskPaletteColor(int id);

// The mask id a scatterplot label names, read as std::stoi reads a
// decimal int (leading blanks, a sign, trailing text ignored); false when
// no number starts it or it is out of range.
bool ParseMaskLabel(const std::string& label, int& id);

// Colours the points of the statistics scatterplot by the mask id their
// row key names (each row is written under its mask id) when `column` is
// "Mask ID" (then true); a key that names no id is logged and keeps its
// colour. False, nothing changed, for any other column.
bool ColorPointsByMaskId(const std::string& column, std::vector<MVD::VisualizationPoint>& points);

}  // namespace MaskStatistics
