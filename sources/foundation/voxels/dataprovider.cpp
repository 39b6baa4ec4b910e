/*
 * Forwards calls to the reader in m_reader and returns its answers unchanged, so callers work with
 * one object whatever format the reader decodes. Nothing here tests m_reader, converts an argument
 * or caches a result, so a reader has to be in place before the first call. The setters change the
 * reader's own state, and later reads and queries go to that same reader.
 */
#include "foundation/voxels/dataprovider.h"

Raster DataProvider::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) {
  return m_reader->ReadBlock(offset, size, frame, layer);
}

// Names no layer, so the choice is left to the reader's three-argument overload.
Raster DataProvider::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return m_reader->ReadBlock(offset, size, frame);
}

glm::ivec3 DataProvider::GetSize() const { return m_reader->GetSize(); }

int DataProvider::GetFrameCount() const { return m_reader->GetFrameCount(); }

glm::vec3 DataProvider::GetVoxelDimensions() { return m_reader->GetVoxelDimensions(); }

ProjectIO::DataType DataProvider::GetDataType() const { return m_reader->GetDataType(); }

ProjectIO::Channels DataProvider::GetChannelsCount() const { return m_reader->GetChannelsCount(); }

bool DataProvider::HasSupportOfArbitraryReads() const {
  return m_reader->HasSupportOfArbitraryReads();
}

uint64_t DataProvider::GetBytesPerVoxel() const { return m_reader->GetBytesPerVoxel(); }

uint64_t DataProvider::GetDataSizeForBlock(const glm::ivec3& size) const {
  return m_reader->GetDataSizeForBlock(size);
}

int DataProvider::GetResolutionLayersCount() const { return m_reader->GetResolutionLayersCount(); }

float DataProvider::GetSampleMagnitude() const { return m_reader->GetSampleMagnitude(); }

// The value is kept by the reader alone; no copy stays here to apply to another reader.
void DataProvider::SetSampleMagnitude(float magnitude) { m_reader->SetSampleMagnitude(magnitude); }

void DataProvider::SetStitchMode(bool on) { m_reader->SetStitchMode(on); }

std::vector<std::string> DataProvider::GetChannelNames() { return m_reader->GetChannelNames(); }

std::vector<int> DataProvider::GetIncludedChannels() const {
  return m_reader->GetIncludedChannels();
}

void DataProvider::SetIncludedChannels(const std::vector<int>& channels) {
  m_reader->SetIncludedChannels(channels);
}

int DataProvider::GetVolumeCount() const { return m_reader->GetVolumeCount(); }

glm::mat4 DataProvider::GetNIfTIAffine() { return m_reader->GetNIfTIAffine(); }

glm::vec4 DataProvider::GetDCMBiasAndScale() { return m_reader->GetDCMBiasAndScale(); }

std::vector<IReader::VolumeInfo> DataProvider::GetVolumeInfo() const {
  return m_reader->GetVolumeInfo();
}

void DataProvider::SetSelectedVolume(int volume) { m_reader->SetSelectedVolume(volume); }

std::string DataProvider::GetWindowString() const { return m_reader->GetWindowString(); }

std::string DataProvider::GetContrastString() const { return m_reader->GetContrastString(); }

// The pointer is the reader's answer as it stands; no ownership is taken or passed on here.
HDF5Reader* DataProvider::GetNativeHDF5Reader() { return m_reader->GetNativeHDF5Reader(); }

std::string DataProvider::GetVoxelUnit() const { return m_reader->GetVoxelUnit(); }

IReader::OpticalModel DataProvider::GetDefaultOpticalModel() const {
  return m_reader->GetDefaultOpticalModel();
}

// Makes the same reader call as the four-argument ReadBlock, so equal arguments ask for the same
// block. Offset and size are not rescaled for the layer here.
Raster DataProvider::ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame,
                                           int layer) {
  return m_reader->ReadBlock(offset, size, frame, layer);
}
