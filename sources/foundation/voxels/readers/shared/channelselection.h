#pragma once
// The channel selection of readers of multi-channel files, and the joining
// of the channels read into one raster. Free functions, any thread.
#include <string>
#include <vector>

#include "foundation/voxels/raster/raster.h"

// Channels one read holds at most (a raster's four).
inline constexpr int kMostChannelsRead = 4;

// Replaces `selection` by one to four of a file's `fileChannels` channels
// (`channels`, in their order) or, for an empty list, by the first four.
// Any other list is refused with a logged error and `selection` kept.
bool SelectChannels(const std::vector<int>& channels, int fileChannels,
                    std::vector<int>& selection);

// What a reader of the file at `path` warns about when it opens an image
// of `fileChannels`, more than four: a conversion that selects none keeps
// the first four, and the others would be dropped unsaid. "PATH: the image
// has 6 channels; the first four are read and channels 4 to 5 are left
// out" (channels counted from 0).
std::string LeftOutChannelsWarning(const std::string& path, int fileChannels);

// One raster as it is, two to four interleaved in order (Raster::Combine);
// an empty Raster for none or more than four.
Raster CombineChannels(const std::vector<Raster>& rasters);
