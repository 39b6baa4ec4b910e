#pragma once
// Converted projects of a 32-voxel cube whose image samples and painted
// mask ids are functions of the voxel, for the tests of what reads a
// project and its mask together (statistics, exports).
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/readers/dataprovider.h"
#include "projectfileio/project.h"
#include "support/tempfolder.h"

namespace voxel_fixtures {

constexpr int kMaskedSide = 32;

// The sample of channel c at a voxel.
double MaskedIntensity(int x, int y, int z, int c);
// Id 1: one voxel; 2: a cube inside; 3: a slab on the lower x face; 4: a
// cube in the upper corner, on the three upper faces only; 0 elsewhere.
uint16_t MaskedId(const glm::ivec3& voxel);

// Converts the cube into `folder`/`name` with `frames` frames of the same
// volume and voxel size (0.5, 0.5, 2), and paints MaskedId into every
// frame's mask at full resolution (the root block present, empty).
ProjectIO::Project MakeMaskedProject(const testing_support::TempFolder& folder, ProjectIO::DataType type,
                                     ProjectIO::Channels channels, int frames, const std::string& name);
// The same for a cube of `side` voxels whose mask holds `ids` of each voxel
// (and 0 in the blocks' padding past the cube).
using MaskedIds = uint16_t (*)(const glm::ivec3& voxel);
ProjectIO::Project MakeMaskedProjectOf(const testing_support::TempFolder& folder, ProjectIO::DataType type,
                                       ProjectIO::Channels channels, int frames, const std::string& name, int side,
                                       MaskedIds ids);
// The same for the cube `source` reads (a file of another program), of its
// size along x, with `ids` painted.
ProjectIO::Project MakeMaskedProjectFrom(const testing_support::TempFolder& folder, DataProvider source,
                                         const std::string& name, MaskedIds ids = &MaskedId);

}  // namespace voxel_fixtures
