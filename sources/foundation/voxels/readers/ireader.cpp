/*
 * Supplies the answers a reader inherits for whatever it does not override: one frame, one layer,
 * one volume, no display texts. The defaults that compute something go through the virtual
 * GetDataType, GetChannelsCount and three-argument ReadBlock, so they follow the derived reader's
 * current state. The only member stored here is m_includedChannels.
 */
#include "foundation/voxels/readers/ireader.h"

#include "nqframework/nqbase/nqassert.h"

Raster IReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) {
  return ReadBlock(offset, size, frame);
}

int IReader::GetFrameCount() const { return 1; }

glm::vec3 IReader::GetVoxelDimensions(std::string unit) { return glm::vec3(0.0f); }

glm::vec3 IReader::GetVoxelDimensions() { return glm::vec3(1.0f); }

bool IReader::HasSupportOfArbitraryReads() const { return false; }

uint64_t IReader::GetBytesPerVoxel() const {
  return Raster::GetBytesPerVoxel(
      ProjectIO::DataTypeAndChannelToRasterType(GetDataType(), GetChannelsCount()));
}

uint64_t IReader::GetDataSizeForBlock(const glm::ivec3& size) const {
  // Widened before the 3 is added, so a width near the int limit cannot overflow. A width of 5
  // becomes 8, and 8 stays 8; a 5 x 2 x 1 block at 2 bytes per voxel takes 2 * 8 * 2 = 32 bytes.
  const int64_t paddedX = (static_cast<int64_t>(size.x) + 3) & ~int64_t{3};
  return GetBytesPerVoxel() * paddedX * size.y * size.z;
}

int IReader::GetResolutionLayersCount() const { return 1; }

float IReader::GetSampleMagnitude() const {
  VQASSERT(false, "Sampling not supported for this reader.");
  return 0.0f;
}

void IReader::SetSampleMagnitude(float magnitude) {
  VQASSERT(false, "Sampling not supported for this reader.");
}

void IReader::SetStitchMode(bool on) {
  VQASSERT(false, "Stitch mode is not supported for this reader.");
}

std::vector<std::string> IReader::GetChannelNames() {
  std::vector<std::string> names;
  // Numbered by position in the reported count: a reader reporting two selected channels gets
  // "Channel 1" and "Channel 2", whichever they are.
  for (int i = 1; i <= GetChannelsCount(); ++i) names.push_back("Channel " + std::to_string(i));
  return names;
}

std::vector<int> IReader::GetIncludedChannels() const { return m_includedChannels; }

void IReader::SetIncludedChannels(const std::vector<int>& channels) {
  // Kept as given, unchecked; GetChannelsCount changes only if the derived reader consults it.
  m_includedChannels = channels;
}

int IReader::GetVolumeCount() const { return 1; }

// All zeros, not the identity: used as a transform it would collapse every point.
glm::mat4 IReader::GetNIfTIAffine() { return glm::mat4(0.0f); }

glm::vec4 IReader::GetDCMBiasAndScale() { return glm::vec4(0.0f); }

ProjectIO::SampleMapping IReader::GetStoredSampleMapping() const { return {}; }

std::vector<IReader::VolumeInfo> IReader::GetVolumeInfo() const { return {}; }

void IReader::SetSelectedVolume(int volume) {}

std::string IReader::GetWindowString() const { return ""; }
std::vector<glm::dvec2> IReader::GetFloatDisplayRanges() const { return {}; }

std::string IReader::GetContrastString() const { return ""; }

HDF5Reader* IReader::GetNativeHDF5Reader() { return nullptr; }

std::string IReader::GetVoxelUnit() const { return ""; }

IReader::OpticalModel IReader::GetDefaultOpticalModel() const { return DEFAULT; }
