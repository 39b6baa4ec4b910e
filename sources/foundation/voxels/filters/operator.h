#pragma once
// Operator: the base of the reader filters, readers that transform what
// another reader (the source) delivers, block by block, without caching.
// It forwards the volume description to the source; everything else keeps
// the reader defaults, so a filter reports voxel size (1, 1, 1), no unit,
// one layer and one volume whatever its source says. Filters are immutable
// after construction: concurrent reads are as safe as the source's.
#include "foundation/voxels/readers/ireader.h"

class Operator : public IReader {
 public:
  // A null source (the reader of a provider that never opened) is taken as
  // an empty volume, said in the log: the filter then converts to nothing
  // instead of reading through no reader.
  explicit Operator(IReaderPtr source) : m_source(SourceOrEmpty(std::move(source))) {}

  glm::ivec3 GetSize() const override { return m_source->GetSize(); }
  int GetFrameCount() const override { return m_source->GetFrameCount(); }
  ProjectIO::DataType GetDataType() const override { return m_source->GetDataType(); }
  ProjectIO::Channels GetChannelsCount() const override { return m_source->GetChannelsCount(); }
  bool HasSupportOfArbitraryReads() const override {
    return m_source->HasSupportOfArbitraryReads();
  }
  glm::mat4 GetNIfTIAffine() override { return m_source->GetNIfTIAffine(); }
  glm::vec4 GetDCMBiasAndScale() override { return m_source->GetDCMBiasAndScale(); }
  std::string GetWindowString() const override { return m_source->GetWindowString(); }
  std::string GetContrastString() const override { return m_source->GetContrastString(); }
  OpticalModel GetDefaultOpticalModel() const override {
    return m_source->GetDefaultOpticalModel();
  }

 protected:
  static IReaderPtr SourceOrEmpty(IReaderPtr source);

  IReaderPtr m_source;
};
