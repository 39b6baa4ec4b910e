/*
 * Validates a caller's channel list against a file and joins rasters into one. Rasters are
 * interleaved in the order they are passed, so rasters read in the order of `selection` keep that
 * order in the result. Nothing is shared between calls.
 */
#include "foundation/voxels/readers/shared/channelselection.h"

#include <algorithm>

#include "nqframework/nqbase/nqlog.h"

bool SelectChannels(const std::vector<int>& channels, int fileChannels,
                    std::vector<int>& selection) {
  if (channels.empty()) {
    selection.clear();
    for (int c = 0; c < std::min(fileChannels, kMostChannelsRead); ++c) selection.push_back(c);
    return true;
  }
  bool valid = channels.size() <= 4;
  // Only the range of each number is checked, so for a file of 3 channels {2, 2} passes with its
  // repeat kept, while {3} is refused.
  for (int channel : channels) valid = valid && channel >= 0 && channel < fileChannels;
  if (!valid) {
    LOG_ERROR("Channel selection refused: up to four of the file's %d channels", fileChannels);
    return false;
  }
  selection = channels;
  return true;
}

std::string LeftOutChannelsWarning(const std::string& path, int fileChannels) {
  const std::string last = std::to_string(fileChannels - 1);
  // Exactly one channel is dropped when the file has five: `last` is then 4, and the singular
  // wording is used.
  const std::string leftOut = fileChannels == kMostChannelsRead + 1
                                  ? "channel " + last + " is"
                                  : "channels " + std::to_string(kMostChannelsRead) + " to " + last + " are";
  return path + ": the image has " + std::to_string(fileChannels) + " channels; the first four are read and " +
         leftOut + " left out";
}

Raster CombineChannels(const std::vector<Raster>& rasters) {
  switch (rasters.size()) {
    case 1: return rasters[0];
    case 2: return Raster::Combine(rasters[0], rasters[1]);
    case 3: return Raster::Combine(rasters[0], rasters[1], rasters[2]);
    case 4: return Raster::Combine(rasters[0], rasters[1], rasters[2], rasters[3]);
    default: return Raster();
  }
}
