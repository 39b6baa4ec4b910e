#pragma once
// OpenVolumeInput: the provider for an image file or folder named by a
// user (the command line's convert, a host's import dialog). A folder is
// read as every image of the type of its first image file; a file that is
// one of a numbered series ("img_001.png", "img_002.png", ...) brings its
// whole series (DirectoryDescription); a TIFF file on its own is read as
// its pages. Runs on the caller's thread.
#include <string>

#include "foundation/voxels/dataprovider.h"

// An empty provider (Valid false), with the reason logged, for a path that
// does not exist, a folder without images or a format no reader here
// reads.
DataProvider OpenVolumeInput(const std::string& path);

// One line naming what `provider`, opened on `path` by OpenVolumeInput,
// reads: the format, the sample type and channels, the frames when there
// are several, and the voxel size, as "MRC, 16-bit integer samples, 1
// channel, voxel 0.5 x 0.5 x 2 nm". The unit is written in UTF-8.
std::string DescribeVolumeInput(const std::string& path, DataProvider provider);
