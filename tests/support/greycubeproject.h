#pragma once
// Small converted projects for the tools' and menus' tests, written by the
// conversion driver into `folder`/`name`; each returns the project file's
// path. The grey cube: 8 x 8 x 8 voxels halfway up their range (8-bit 128,
// or of `type` 16-bit 32768 or float 0.5) with `channels` channels and
// `frames` time points.
// Fails the calling test when the conversion does not succeed.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "projectfileio/samplemapping.h"

class VoxelProject;

namespace testing_support {

std::string ConvertGreyCubeProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                   int frames = 1, ProjectIO::DataType type = ProjectIO::UINT8);
// The grey cube of `type` in layers along z, every channel alike: levels
// 40 (z 0 to 3, half the voxels), 100 (z 4 and 5), 160 (z 6) and 220 (z 7)
// of 255, 8-bit as they are, 16-bit times 257 (so that their top byte is
// the level) and float (level + 0.5) / 255. The samples are stored as
// they are; `mapping` is what they stand for in the source (a signed
// 16-bit source: offset -32768).
constexpr int kLayerLevels[4] = {40, 100, 160, 220};
constexpr int kLayerVoxels[4] = {256, 128, 64, 64};
std::string ConvertLayeredProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                  ProjectIO::DataType type, const ProjectIO::SampleMapping& mapping = {});
// The grey cube in float samples whose lower half (z 0 to 3) holds `lower`
// and upper half `upper`, every channel alike: a source outside 0 to 1 is
// stored mapped onto it, lower as 0 and upper as 1.
std::string ConvertSpanningFloatProject(const boost::filesystem::path& folder, const std::string& name, int channels,
                                        double lower, double upper);
// A one-channel kTubeSide-cubed project, dark (0) but for a bright
// (kTubeValue; below 255, which the tracing estimate reads as saturated)
// tube of kTubeRadius voxels along z whose axis passes through the voxel
// corner point (kTubeAxisX, kTubeAxisY).
constexpr int kTubeSide = 32;
constexpr uint8_t kTubeValue = 200;
constexpr float kTubeAxisX = 12.0f;
constexpr float kTubeAxisY = 18.0f;
constexpr float kTubeRadius = 3.0f;
std::string ConvertTubeProject(const boost::filesystem::path& folder, const std::string& name);
// The project file at `path` opened as the engine opens it (the render
// schemes read first, once), its first frame loaded; owned by the caller.
VoxelProject* OpenConvertedProject(const std::string& path, bool attached);
// Loads the first frame of `project` (a Core's current project) and runs
// its frame updates until the octree holds a block and none its view needs
// is missing or on its way (a failure after 10 s).
testing::AssertionResult StreamProject(VoxelProject& project);

}  // namespace testing_support
