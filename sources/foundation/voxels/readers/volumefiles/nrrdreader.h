#pragma once
// NRRDReader: NRRD volumes: a text header of "key: value" lines ended by an
// empty line, the samples following it in the same file or in a detached
// data file, raw or gzip-compressed. Samples are unsigned or signed 8-, 16-
// and 32-bit integers or 32- or 64-bit floats of either byte order
// (big-endian when the header names none); they are read as the engine's
// machine-order voxels, signed integers shifted to unsigned order (-2 as 16
// bits reads 0x7FFE), floats as they are. Doubles are read once, while the
// file opens, into a temporary file as floats (beyond a float's range
// infinite; SampleSpool).
//
// Axes (the first varies fastest) take the roles x, y, z, channel and time
// from their kinds ("domain"/"space" in turn x, y, z; "time"; any kind
// holding "color"; "list"/"vector" is channels, or time when
// `extraAxisIsTime`, and of two such the longer is time), or without kinds
// from their order (the fourth axis is channels, or time when
// `extraAxisIsTime`; of a fourth and fifth the longer is time). Voxel size
// from the spacings or else the lengths of the space directions; unit from
// the sample units or else the first space unit (space units name the axes
// of the space, which a colour axis is not one of).
//
// A detached data file is found relative to the header's folder; when it is
// missing, the header's own name with ".raw" (".raw.gz" for gzip data) or
// without its extension is tried. A data file named by an absolute path or
// through ".." is refused unless the setting "nrrdDataFileAnyFolder" is on,
// so that a header from elsewhere cannot pick which local file becomes
// voxels. Gzip data are decompressed once, piece by piece into a temporary
// file (SampleSpool), while the file is opened, so that a stream cut short
// is known before the volume is and a stream of any size needs little
// memory; a temporary folder without room for the samples refuses the
// file, naming the folder and the cause.
//
// Failures of opening leave the size's x at 0 (reads of that size give
// empty rasters) with their cause (GetRefusal): a file or gzip stream that
// ends before the samples the header promises ("... ends at byte N; the
// header promises M"), a sample type or encoding that is not supported
// ("int64 NRRD samples are not supported"), a missing data file, a header
// that contradicts itself. Any box of one frame inside the volume can
// be read (HasSupportOfArbitraryReads still answers false, so conversions
// read planes); boxes outside give an empty Raster. Reads may run on several
// threads; one lock guards the data file from first seek to last read.
#include <atomic>
#include <cstdint>
#include <glm/vec3.hpp>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

class SampleSpool;

class NRRDReader : public IReader, public OpenRefusal {
 public:
  // The parsed header.
  struct NRRDHeader {
    int dimensionCount = 0;
    std::string type;
    int encoding = 0;  // 1 raw, 4 gzip, 0 not given (raw)
    bool littleEndian = false;
    double min = std::numeric_limits<double>::quiet_NaN();
    double max = std::numeric_limits<double>::quiet_NaN();
    int lineskip = 0;
    int byteskip = 0;  // -1: the data end at the end of the file
    std::string sampleUnits;
    std::vector<std::string> datafiles;
    std::vector<int> sizes;
    std::vector<double> spacings;
    std::vector<std::string> kinds;
    std::vector<std::string> spaceUnits;
    std::vector<glm::vec3> spaceDirections;
  };

  // Axis roles.
  enum Role { X = 0, Y = 1, Z = 2, Channel = 3, Time = 4, RoleCount = 5 };

  NRRDReader() = default;
  NRRDReader(const NRRDReader&) = delete;
  NRRDReader& operator=(const NRRDReader&) = delete;

  // Parses the header at `path` and locates (or starts decompressing) the
  // data. True when the reader can be read (GetSize().x above 0). Call
  // once, before reading.
  bool OpenFile(const std::string& path, bool extraAxisIsTime);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frames; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  ProjectIO::Channels GetChannelsCount() const override { return m_channels; }
  bool HasSupportOfArbitraryReads() const override { return false; }
  std::string GetVoxelUnit() const override { return m_voxelUnit; }
  // Signed samples are stored shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;

  const NRRDHeader& GetHeader() const { return m_header; }
  // The axis index of a role, -1 when no axis has it.
  int GetAxisOfRole(Role role) const { return m_axisOfRole[role]; }

 private:
  // Where a block's samples lie.
  struct Layout {
    uint64_t sample = 1;              // bytes per sample
    uint64_t stride[RoleCount] = {};  // bytes per step of each role, 0 without an axis
  };

  bool ParseHeader(const std::vector<std::string>& lines);
  bool ParseLine(const std::string& key, const std::string& value);
  void BuildAxisMap();
  int GetAxisSize(int role) const;
  bool DescribeVolume();
  bool OpenDataFile(const std::string& headerPath);
  bool DataFileAllowed(const std::string& entry) const;
  // Skips the header's line count of the data file, stopping at its end.
  void SkipLines();
  bool LocateRawData();
  bool Decompress();
  // Replaces the data file by its double samples as floats in machine
  // order, in a temporary file; false (refused) when they cannot be
  // written there.
  bool NarrowDoubles();
  // Makes the spool's file the data file.
  bool TakeSpooled(SampleSpool& spool);
  // The file that holds the samples, to name in a refusal.
  std::string DataFileName() const;
  uint64_t SampleBytes() const;
  uint64_t TotalBytes() const;
  Layout GetLayout() const;
  bool Fail();

  Raster ReadInterleaved(glm::ivec3 offset, glm::ivec3 size, int frame);
  Raster ReadPlanar(glm::ivec3 offset, glm::ivec3 size, int frame);
  Raster ReadByPlaneChunks(glm::ivec3 offset, glm::ivec3 size, int frame);
  Raster ReadBySample(glm::ivec3 offset, glm::ivec3 size, int frame);
  // The byte position of block voxel `voxel` of the box at `offset`.
  uint64_t PositionOf(const Layout& layout, glm::ivec3 offset, glm::ivec3 voxel, int channel,
                      int frame) const;
  Raster CombineChannels(std::vector<Raster> channels) const;
  Raster::DataType SingleChannelType() const;
  // False, logged, for a box or frame outside the volume.
  bool InsideVolume(glm::ivec3 offset, glm::ivec3 size, int frame) const;

  NRRDHeader m_header;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  std::string m_voxelUnit;
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
  int m_frames = 1;
  bool m_littleEndian = false;
  bool m_signed = false;
  bool m_doubles = false;  // samples stored as 64-bit floats
  bool m_time = false;
  int m_axisOfRole[RoleCount] = {-1, -1, -1, -1, -1};
  NQ::FileHandle m_dataFile;
  uint64_t m_dataStart = 0;
  // Guards the data file's position.
  std::mutex m_mutex;
};
