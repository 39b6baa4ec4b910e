#pragma once
// IReader: the one interface through which the engine reads voxel data from
// any source (image files and folders, services, projects, empty volumes and
// the filters over other readers). A reader describes its volume and reads
// boxes of one frame into Rasters.
//
// Readers are shared (IReaderPtr) between providers, filters, conversions and
// hosts; settings made through any holder are seen by all. Conversions call
// ReadBlock from several worker threads at once, so every reader guards its
// own shared state. Operations other than ReadBlock, GetSize, GetDataType
// and GetChannelsCount have defaults
// here that a reader keeps unless it knows better.
//
// A reader that refuses a request (or failed to open) reports it and returns
// an empty Raster; a reader whose opening failed reports a size with x 0.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/raster/raster.h"
#include "projectfileio/samplemapping.h"

class HDF5Reader;

class IReader {
 public:
  // The rendering model a reader suggests for its data.
  enum OpticalModel { DEFAULT = 0, ABSORPTION = 1, MIP = 2 };

  // One volume of a source that holds several; all display texts.
  struct VolumeInfo {
    std::string name;
    std::string comments;
    std::string date;
    std::string channelCount;
    std::string dimensions;
  };

  // The operations in the order of their virtual slots; keep it.
  // A box of resolution layer `layer` (0 is full resolution). By default the
  // layer is ignored and the box read at full resolution.
  virtual Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer);
  // The box [offset, offset + size) of `frame` at full resolution.
  virtual Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) = 0;
  virtual glm::ivec3 GetSize() const = 0;
  // One frame by default.
  virtual int GetFrameCount() const;
  // The voxel size in a named unit: no reader gives the unit a meaning, so
  // (0, 0, 0).
  virtual glm::vec3 GetVoxelDimensions(std::string unit);
  // Size of one voxel in GetVoxelUnit; (1, 1, 1) by default.
  virtual glm::vec3 GetVoxelDimensions();
  virtual ProjectIO::DataType GetDataType() const = 0;
  virtual ProjectIO::Channels GetChannelsCount() const = 0;
  // True when any box may be read; false when callers must read whole
  // planes: offset (0, 0, z), size (width, height, 1).
  virtual bool HasSupportOfArbitraryReads() const;
  virtual uint64_t GetBytesPerVoxel() const;
  // Bytes per voxel x (size.x raised to a multiple of 4) x size.y x size.z.
  virtual uint64_t GetDataSizeForBlock(const glm::ivec3& size) const;
  virtual int GetResolutionLayersCount() const;
  // Sampling and stitching are for readers that offer them; the defaults
  // report an assertion (the getter then answers 0) and change nothing.
  virtual float GetSampleMagnitude() const;
  virtual void SetSampleMagnitude(float magnitude);
  virtual void SetStitchMode(bool on);
  // "Channel 1" ... "Channel N" for N = GetChannelsCount by default.
  virtual std::vector<std::string> GetChannelNames();
  virtual std::vector<int> GetIncludedChannels() const;
  // Selects the channels to read. Readers that honour it override this to
  // check the list, store it and report its length as their channel count.
  virtual void SetIncludedChannels(const std::vector<int>& channels);
  virtual int GetVolumeCount() const;
  virtual glm::mat4 GetNIfTIAffine();
  virtual glm::vec4 GetDCMBiasAndScale();
  virtual std::vector<VolumeInfo> GetVolumeInfo() const;
  virtual void SetSelectedVolume(int volume);
  virtual std::string GetWindowString() const;
  // A float source's display window in its own values, one (lower, upper)
  // pair per channel or one for all; empty (the default) when it has none.
  // GetWindowString gives the same window as fractions of 0 to 1, clamped,
  // which is all of it only for samples within 0 to 1: the conversion maps
  // these bounds as it maps samples beyond that range.
  virtual std::vector<glm::dvec2> GetFloatDisplayRanges() const;
  virtual std::string GetContrastString() const;
  // The underlying HDF5 reader when the source is one; not owned by the
  // caller. Null by default.
  virtual HDF5Reader* GetNativeHDF5Reader();
  virtual std::string GetVoxelUnit() const;
  virtual OpticalModel GetDefaultOpticalModel() const;
  // What the samples it delivers stand for in the source's own values
  // (ProjectIO::SampleMapping), for a reader whose samples are not those
  // values: signed samples shifted onto the unsigned range of their width,
  // a DICOM file's samples before its Rescale Slope and Intercept. The
  // identity by default, which filters keep: their samples are their own.
  virtual ProjectIO::SampleMapping GetStoredSampleMapping() const;
  virtual ~IReader() = default;

 protected:
  IReader() = default;
  IReader(const IReader&) = default;
  IReader& operator=(const IReader&) = default;

  std::vector<int> m_includedChannels;
};

typedef std::shared_ptr<IReader> IReaderPtr;
