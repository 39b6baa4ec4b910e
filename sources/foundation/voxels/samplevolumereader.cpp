/*
 * Computes a 16-bit volume from voxel positions alone: spheres placed from a fixed seed at
 * construction, over a faint ramp along z. ReadBlock asks VoxelAt for each voxel, so overlapping
 * blocks agree.
 */
#include "foundation/voxels/samplevolumereader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A small fixed-sequence generator: the same spheres on every run.
uint32_t NextValue(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so they are dropped.
  return state >> 8;
}

float Unit(uint32_t& state) { return static_cast<float>(NextValue(state) & 0xFFFF) / 65535.0f; }

constexpr int kSphereCount = 40;

}  // namespace

SampleVolumeReader::SampleVolumeReader(const glm::ivec3& size) : m_size(glm::max(size, 0)) {
  uint32_t state = 12345;
  // At least 1, so no radius is zero when VoxelAt divides by its square. A shortest side of 100
  // gives radii from 5 to 25.
  const float shortest = static_cast<float>(std::max(1, std::min({m_size.x, m_size.y, m_size.z})));
  for (int i = 0; i < kSphereCount; ++i) {
    const glm::vec3 centre(Unit(state) * m_size.x, Unit(state) * m_size.y, Unit(state) * m_size.z);
    const float radius = shortest * (0.05f + 0.2f * Unit(state));
    m_spheres.emplace_back(centre, radius);
  }
}

std::string SampleVolumeReader::GetVoxelUnit() const { return "\xce\xbcm"; }

uint16_t SampleVolumeReader::VoxelAt(int x, int y, int z) const {
  // Blocks reaching past the volume are filled with 0 there.
  if (x < 0 || y < 0 || z < 0 || x >= m_size.x || y >= m_size.y || z >= m_size.z) return 0;
  const glm::vec3 p(x + 0.5f, y + 0.5f, z + 0.5f);
  float value = 400.0f + 600.0f * p.z / std::max(1, m_size.z);
  for (const glm::vec4& sphere : m_spheres) {
    const glm::vec3 d = p - glm::vec3(sphere);
    const float r2 = sphere.w * sphere.w;
    const float q = glm::dot(d, d) / r2;
    // Fades smoothly to nothing at the surface: halfway out q is 0.25, which adds 20000 * 0.5625 =
    // 11250.
    if (q < 1.0f) value += 20000.0f * (1.0f - q) * (1.0f - q);
  }
  // Overlapping spheres add up, so the sum is capped before the cast.
  return static_cast<uint16_t>(std::min(value, 65535.0f));
}

Raster SampleVolumeReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  Raster block = Raster::ConstructEmpty(Raster::R16, size);
  if (!block.Valid()) return block;
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      uint8_t* row = block.GetScanLinePtr(y, z);
      for (int x = 0; x < size.x; ++x) {
        const uint16_t value = VoxelAt(offset.x + x, offset.y + y, offset.z + z);
        std::memcpy(row + 2 * x, &value, 2);
      }
    }
  }
  return block;
}

DataProvider OpenSampleVolume(const glm::ivec3& size) {
  return DataProvider(std::make_shared<SampleVolumeReader>(size));
}
