#pragma once
// The channel selection of readers of multi-channel files, and the joining
// of the channels read into one raster. Free functions, any thread.
#include <vector>

#include "foundation/voxels/raster/raster.h"

// Replaces `selection` by one to four of a file's `fileChannels` channels
// (`channels`, in their order) or, for an empty list, by the first four.
// Any other list is refused with a logged error and `selection` kept.
bool SelectChannels(const std::vector<int>& channels, int fileChannels,
                    std::vector<int>& selection);

// One raster as it is, two to four interleaved in order (Raster::Combine);
// an empty Raster for none or more than four.
Raster CombineChannels(const std::vector<Raster>& rasters);
