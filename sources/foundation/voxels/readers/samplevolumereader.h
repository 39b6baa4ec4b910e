#pragma once
// SampleVolumeReader: a made-up 16-bit volume of soft spheres, so that the
// conversion and the viewer can be tried on a machine without image data.
// Every voxel is computed from its coordinates (no randomness, the same on
// every run): a faint background gradient plus a few dozen spheres whose
// brightness falls off smoothly from their centres. Any box may be read.
// Immutable after construction; any thread may read.
#include <vector>

#include <glm/vec4.hpp>

#include "foundation/voxels/readers/dataprovider.h"

class SampleVolumeReader : public IReader {
 public:
  // The spheres are placed relative to `size`, so any size gives a similar
  // picture.
  explicit SampleVolumeReader(const glm::ivec3& size = glm::ivec3(256, 256, 128));

  using IReader::ReadBlock;
  // The box of the volume; voxels outside it are 0. Negative sizes give an
  // empty raster.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return 1; }
  glm::vec3 GetVoxelDimensions() override { return glm::vec3(1.0f); }
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override { return ProjectIO::SingleChannel; }
  bool HasSupportOfArbitraryReads() const override { return true; }
  std::string GetVoxelUnit() const override;

  // The value of voxel (x, y, z).
  uint16_t VoxelAt(int x, int y, int z) const;

 private:
  float Background(int z) const;
  // The brightness a sphere adds at voxel (x, y, z).
  static float SphereAt(const glm::vec4& sphere, int x, int y, int z);

  glm::ivec3 m_size;
  std::vector<glm::vec4> m_spheres;  // centre (voxels) and radius
};

// A provider over a new SampleVolumeReader of `size`.
DataProvider OpenSampleVolume(const glm::ivec3& size = glm::ivec3(256, 256, 128));
