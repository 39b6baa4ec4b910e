/*
 * Implements the forwarding half of a reader handle: a call is passed unchanged to the held
 * reader, and its result comes back unchanged. The methods share one pattern, in which HasReader
 * decides between the forward and a neutral fallback. Nothing is cached here, so a getter reflects
 * the reader's state at the moment of the call. Setters have no fallback to give and simply do
 * nothing without a reader.
 */
#include "foundation/voxels/readers/dataprovider.h"

#include "nqframework/nqbase/nqassert.h"

// An empty provider answers like a source without voxels instead of
// dereferencing nothing: hosts hold providers they may never have filled.
bool DataProvider::HasReader() const {
  VQASSERT(m_reader != nullptr, "The data provider holds no reader");
  // Tested again after the assertion, so that callers still take their fallback wherever execution
  // continues past a failed assertion.
  return m_reader != nullptr;
}

Raster DataProvider::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) {
  return HasReader() ? m_reader->ReadBlock(offset, size, frame, layer) : Raster();
}

// Uses the reader's own overload without a layer, so the choice of layer stays with the reader
// instead of being fixed here.
Raster DataProvider::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return HasReader() ? m_reader->ReadBlock(offset, size, frame) : Raster();
}

glm::ivec3 DataProvider::GetSize() const {
  return HasReader() ? m_reader->GetSize() : glm::ivec3(0);
}

int DataProvider::GetFrameCount() const { return HasReader() ? m_reader->GetFrameCount() : 0; }

glm::vec3 DataProvider::GetVoxelDimensions() {
  // The qualified call runs the base class version directly; an unqualified one would dispatch
  // back here and recurse without end.
  return HasReader() ? m_reader->GetVoxelDimensions() : IReader::GetVoxelDimensions();
}

ProjectIO::DataType DataProvider::GetDataType() const {
  // A placeholder, since the type has to be something: an empty provider reports UINT8 yet 0 bytes
  // per voxel, so don't derive one from the other.
  return HasReader() ? m_reader->GetDataType() : ProjectIO::UINT8;
}

ProjectIO::Channels DataProvider::GetChannelsCount() const {
  // The cast is needed because an integer 0 does not convert implicitly to the enumeration.
  return HasReader() ? m_reader->GetChannelsCount() : static_cast<ProjectIO::Channels>(0);
}

bool DataProvider::HasSupportOfArbitraryReads() const {
  return HasReader() && m_reader->HasSupportOfArbitraryReads();
}

uint64_t DataProvider::GetBytesPerVoxel() const {
  return HasReader() ? m_reader->GetBytesPerVoxel() : 0;
}

uint64_t DataProvider::GetDataSizeForBlock(const glm::ivec3& size) const {
  return HasReader() ? m_reader->GetDataSizeForBlock(size) : 0;
}

int DataProvider::GetResolutionLayersCount() const {
  return HasReader() ? m_reader->GetResolutionLayersCount() : 0;
}

float DataProvider::GetSampleMagnitude() const {
  return HasReader() ? m_reader->GetSampleMagnitude() : 0.0f;
}

void DataProvider::SetSampleMagnitude(float magnitude) {
  // Without a reader the value is dropped, not kept for a reader assigned later; the other setters
  // behave alike.
  if (HasReader()) m_reader->SetSampleMagnitude(magnitude);
}

void DataProvider::SetStitchMode(bool on) {
  if (HasReader()) m_reader->SetStitchMode(on);
}

std::vector<std::string> DataProvider::GetChannelNames() {
  return HasReader() ? m_reader->GetChannelNames() : std::vector<std::string>();
}

std::vector<int> DataProvider::GetIncludedChannels() const {
  return HasReader() ? m_reader->GetIncludedChannels() : std::vector<int>();
}

void DataProvider::SetIncludedChannels(const std::vector<int>& channels) {
  if (HasReader()) m_reader->SetIncludedChannels(channels);
}

int DataProvider::GetVolumeCount() const { return HasReader() ? m_reader->GetVolumeCount() : 0; }

glm::mat4 DataProvider::GetNIfTIAffine() {
  return HasReader() ? m_reader->GetNIfTIAffine() : IReader::GetNIfTIAffine();
}

glm::vec4 DataProvider::GetDCMBiasAndScale() {
  return HasReader() ? m_reader->GetDCMBiasAndScale() : IReader::GetDCMBiasAndScale();
}

std::vector<IReader::VolumeInfo> DataProvider::GetVolumeInfo() const {
  return HasReader() ? m_reader->GetVolumeInfo() : std::vector<VolumeInfo>();
}

void DataProvider::SetSelectedVolume(int volume) {
  if (HasReader()) m_reader->SetSelectedVolume(volume);
}

std::string DataProvider::GetWindowString() const {
  return HasReader() ? m_reader->GetWindowString() : "";
}

std::string DataProvider::GetContrastString() const {
  return HasReader() ? m_reader->GetContrastString() : "";
}

HDF5Reader* DataProvider::GetNativeHDF5Reader() {
  // The raw pointer carries no share in m_reader, unlike the one GetReader returns.
  return HasReader() ? m_reader->GetNativeHDF5Reader() : nullptr;
}

std::string DataProvider::GetVoxelUnit() const { return HasReader() ? m_reader->GetVoxelUnit() : ""; }

IReader::OpticalModel DataProvider::GetDefaultOpticalModel() const {
  return HasReader() ? m_reader->GetDefaultOpticalModel() : DEFAULT;
}

std::vector<glm::dvec2> DataProvider::GetFloatDisplayRanges() const {
  return HasReader() ? m_reader->GetFloatDisplayRanges() : std::vector<glm::dvec2>();
}

ProjectIO::SampleMapping DataProvider::GetStoredSampleMapping() const {
  return HasReader() ? m_reader->GetStoredSampleMapping() : ProjectIO::SampleMapping();
}

Raster DataProvider::ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame,
                                           int layer) {
  // Calls the held reader directly, so a subclass overriding the layered ReadBlock does not change
  // this path.
  return HasReader() ? m_reader->ReadBlock(offset, size, frame, layer) : Raster();
}
