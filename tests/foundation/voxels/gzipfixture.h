#pragma once
// Gzip-compressed bytes for the tests of readers of compressed data.
#include <cstdint>
#include <vector>

namespace voxel_fixtures {

// One gzip member holding `data`.
std::vector<uint8_t> Gzip(const std::vector<uint8_t>& data);
// One gzip member holding `count` zero bytes, made without holding them.
std::vector<uint8_t> GzipZeros(uint64_t count);

}  // namespace voxel_fixtures
