/*
 * Computes a 16-bit test volume on demand: a brightness ramp along z with 40 soft spheres added.
 * The constructor fixes the spheres, and afterwards reads only evaluate formulas, so no voxels are
 * stored. VoxelAt and ReadBlock add the same terms in the same order and must be changed together
 * to keep agreeing.
 */
#include "foundation/voxels/readers/samplevolumereader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A small fixed-sequence generator: the same spheres on every run.
uint32_t NextValue(uint32_t& state) {
  // Unsigned arithmetic wraps modulo 2^32 by definition. The low bits of such a generator repeat
  // quickly, so the next line drops eight of them.
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

float Unit(uint32_t& state) { return static_cast<float>(NextValue(state) & 0xFFFF) / 65535.0f; }

constexpr int kSphereCount = 40;

}  // namespace

SampleVolumeReader::SampleVolumeReader(const glm::ivec3& size) : m_size(glm::max(size, 0)) {
  uint32_t state = 12345;
  // At least 1 even for an empty volume, so no radius is zero and SphereAt can divide by its
  // square.
  const float shortest = static_cast<float>(std::max(1, std::min({m_size.x, m_size.y, m_size.z})));
  for (int i = 0; i < kSphereCount; ++i) {
    const glm::vec3 centre(Unit(state) * m_size.x, Unit(state) * m_size.y, Unit(state) * m_size.z);
    // Between 5% and 25% of the shortest side: 5 to 25 voxels for a side of 100.
    const float radius = shortest * (0.05f + 0.2f * Unit(state));
    m_spheres.emplace_back(centre, radius);
  }
}

std::string SampleVolumeReader::GetVoxelUnit() const { return "\xce\xbcm"; }

float SampleVolumeReader::Background(int z) const {
  // Sampled at the voxel's centre: with a depth of 100, slice 0 gives 403 and slice 99 gives 997.
  return 400.0f + 600.0f * (z + 0.5f) / std::max(1, m_size.z);
}

float SampleVolumeReader::SphereAt(const glm::vec4& sphere, int x, int y, int z) {
  const glm::vec3 d = glm::vec3(x + 0.5f, y + 0.5f, z + 0.5f) - glm::vec3(sphere);
  // The squared distance relative to the squared radius, which needs no square root. Halfway out q
  // is 0.25, giving 20000 * 0.75 * 0.75 = 11250; at the surface the value fades to 0.
  const float q = glm::dot(d, d) / (sphere.w * sphere.w);
  return q < 1.0f ? 20000.0f * (1.0f - q) * (1.0f - q) : 0.0f;
}

uint16_t SampleVolumeReader::VoxelAt(int x, int y, int z) const {
  if (x < 0 || y < 0 || z < 0 || x >= m_size.x || y >= m_size.y || z >= m_size.z) return 0;
  float value = Background(z);
  for (const glm::vec4& sphere : m_spheres) value += SphereAt(sphere, x, y, z);
  // Overlapping spheres can exceed 16 bits, so the sum is capped before the cast.
  return static_cast<uint16_t>(std::min(value, 65535.0f));
}

// The frame is ignored: each one shows the same volume.
Raster SampleVolumeReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  Raster block = Raster::ConstructEmpty(Raster::R16, size);
  if (!block.Valid()) return block;
  // Sums per voxel: the background, then each sphere over the part of its
  // bounding box inside the block, so a block costs its voxels plus the
  // spheres that reach it.
  const glm::ivec3 first = glm::max(offset, glm::ivec3(0));
  const glm::ivec3 end = glm::min(offset + size, m_size);
  std::vector<float> sums(static_cast<size_t>(size.x) * size.y * size.z, 0.0f);
  const auto at = [&](int x, int y, int z) -> float& {
    return sums[(static_cast<size_t>(z - offset.z) * size.y + (y - offset.y)) * size.x + (x - offset.x)];
  };
  for (int z = first.z; z < end.z; ++z)
    for (int y = first.y; y < end.y; ++y)
      for (int x = first.x; x < end.x; ++x) at(x, y, z) = Background(z);
  for (const glm::vec4& sphere : m_spheres) {
    const glm::ivec3 low = glm::max(first, glm::ivec3(glm::floor(glm::vec3(sphere) - sphere.w)));
    // The extra 1 makes the end exclusive: centre 10 and radius 3 visit 7 to 13. Visiting too many
    // is harmless, as SphereAt is 0 outside.
    const glm::ivec3 high = glm::min(end, glm::ivec3(glm::ceil(glm::vec3(sphere) + sphere.w)) + 1);
    for (int z = low.z; z < high.z; ++z)
      for (int y = low.y; y < high.y; ++y)
        for (int x = low.x; x < high.x; ++x) at(x, y, z) += SphereAt(sphere, x, y, z);
  }
  for (int z = first.z; z < end.z; ++z) {
    for (int y = first.y; y < end.y; ++y) {
      uint8_t* row = block.GetScanLinePtr(y - offset.y, z - offset.z);
      for (int x = first.x; x < end.x; ++x) {
        const uint16_t value = static_cast<uint16_t>(std::min(at(x, y, z), 65535.0f));
        std::memcpy(row + 2 * (x - offset.x), &value, 2);
      }
    }
  }
  return block;
}

DataProvider OpenSampleVolume(const glm::ivec3& size) {
  return DataProvider(std::make_shared<SampleVolumeReader>(size));
}
