#pragma once
// Gzip-compressed bytes for the tests of readers of compressed data.
#include <cstdint>
#include <vector>

namespace voxel_fixtures {

// One gzip member holding `data`.
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& data);

}  // namespace voxel_fixtures
