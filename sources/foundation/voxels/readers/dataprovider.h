#pragma once
// DataProvider: the value that carries a reader through the engine and to
// the hosts. It shares one reader (possibly none) and forwards every reader
// operation to it, so copies are cheap and all see the same reader and its
// settings. Callers test Valid first; an empty provider reports an
// assertion on every use and answers like an empty source (size 0, no
// frames, empty blocks). Thread safety is the held reader's.
#include "foundation/voxels/readers/ireader.h"

class DataProvider : public IReader {
 public:
  DataProvider() = default;
  DataProvider(const DataProvider& other) = default;
  DataProvider(IReaderPtr reader) : m_reader(std::move(reader)) {}
  DataProvider& operator=(const DataProvider& other) = default;

  bool Valid() const { return m_reader != nullptr; }
  IReaderPtr GetReader() const { return m_reader; }

  // The layered read goes to the held reader's own layered read, so a
  // pyramid source delivers the layer asked for.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) override;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override;
  ProjectIO::DataType GetDataType() const override;
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override;
  uint64_t GetBytesPerVoxel() const override;
  uint64_t GetDataSizeForBlock(const glm::ivec3& size) const override;
  int GetResolutionLayersCount() const override;
  float GetSampleMagnitude() const override;
  void SetSampleMagnitude(float magnitude) override;
  void SetStitchMode(bool on) override;
  std::vector<std::string> GetChannelNames() override;
  std::vector<int> GetIncludedChannels() const override;
  void SetIncludedChannels(const std::vector<int>& channels) override;
  int GetVolumeCount() const override;
  glm::mat4 GetNIfTIAffine() override;
  glm::vec4 GetDCMBiasAndScale() override;
  std::vector<VolumeInfo> GetVolumeInfo() const override;
  void SetSelectedVolume(int volume) override;
  std::string GetWindowString() const override;
  std::string GetContrastString() const override;
  HDF5Reader* GetNativeHDF5Reader() override;
  std::string GetVoxelUnit() const override;
  OpticalModel GetDefaultOpticalModel() const override;
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;
  std::vector<glm::dvec2> GetFloatDisplayRanges() const override;
  ~DataProvider() override = default;

  // A box of resolution layer `layer` of the held reader.
  virtual Raster ReadBlockAtResolution(glm::ivec3 offset, glm::ivec3 size, int frame, int layer);

 private:
  bool HasReader() const;

  IReaderPtr m_reader;
};
