#pragma once
// MRCReader: electron-microscopy volumes in the MRC layout: a 1024-byte
// binary header, an optional extended header of NSYMBT bytes, then the
// samples x fastest, then y, z and (for a stack of volumes, space group 401
// to 630) volume. Byte order comes from the machine stamp (0x11 0x11 is
// big-endian; anything else is read little-endian).
//
// Sample modes: 0 (signed 8-bit) and 1 (signed 16-bit) are shifted to
// unsigned order (-128 reads 0, 127 reads 255; -32768 reads 0), 2 is float,
// 6 unsigned 16-bit, 12 half float, 16 RGB triples of bytes; every other
// mode is refused. The display window (GetWindowString) is the header's
// DMIN to DMAX, shifted as integer samples are, when they rise; writers
// that keep no statistics leave them so that they do not (DMAX below DMIN,
// or both 0), and the window to the project. Float samples (modes 2 and
// 12) give it in their own values too (GetFloatDisplayRanges).
// Columns, rows and sections may run along any of x, y and z (MAPC, MAPR,
// MAPS, a permutation of 1, 2, 3; three zeros, which writers that store no
// order leave, read as 1, 2, 3): a file in another order than 1, 2, 3 is
// read into x, y and z, each frame read whole into memory once, and an order
// that is no permutation, or a stack of volumes in another order, is refused.
// The voxel size is the cell length over the sampling, from ångström into
// the largest of nm, micrometres, mm and m that keeps x and y at or above 1;
// a cell or sampling that gives no positive finite length (or a cell of
// zeros, which writers leave unset) leaves it 1 x 1 x 1 without a unit.
//
// Failures leave the reader empty (size (0, 0, 0)) with their cause
// (GetRefusal): "Magic word missing, aborting.", "MRC mode 4 samples are
// not supported", "Error in dimensions for volume stack: nz should be
// divisible by mz." ... A file shorter than its headers and samples is
// refused as truncated, with both byte counts, before anything is sized for
// the volume; a longer one logs "Incorrect file size" and is read.
//
// Only whole planes are read; anything else asserts "Reading arbitrary block
// from MRC not supported" and returns an empty Raster, as does a plane or
// frame outside the volume. Reads may run on several threads: one lock
// guards the shared file position from seek to last row.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "nqframework/nqfilesystem/nqfilehandle.h"

class MRCReader : public IReader, public OpenRefusal {
 public:
  MRCReader() = default;

  // Opens `path` (a working-folder path) and reads its header. Call once,
  // before reading.
  void OpenFile(const std::string& path);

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
  std::string GetWindowString() const override;
  std::vector<glm::dvec2> GetFloatDisplayRanges() const override;
  // Signed samples are stored shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;

 private:
  // Fields of the fixed header the reader uses.
  struct Header {
    glm::ivec3 n{0};          // NX, NY, NZ: columns, rows, sections
    int mode = -1;            // sample type
    glm::ivec3 m{0};          // MX, MY, MZ: sampling
    glm::vec3 cell{0.0f};     // cell lengths in ångström
    glm::ivec3 map{1, 2, 3};  // MAPC, MAPR, MAPS
    int spaceGroup = 0;       // ISPG
    int extendedBytes = 0;    // NSYMBT
    float minimum = 0.0f;     // DMIN
    float maximum = 0.0f;     // DMAX
  };

  // Reads and checks the header into m_header; false (logged) when the file
  // cannot be read as MRC.
  bool ReadHeader();
  bool ReadMachineStamp();
  bool ReadInt(size_t position, int32_t& value) const;
  bool ReadFloat(size_t position, float& value) const;
  bool IsStack() const;
  // Whether the columns, rows and sections run along x, y and z (MAPC,
  // MAPR, MAPS 1, 2, 3), as most writers store them.
  bool IsInXYZOrder() const;
  // Why the axis order cannot be read: no permutation of 1, 2, 3, or a
  // stack of volumes in another order; "" when it can.
  std::string AxisOrderRefusal() const;
  // Type, channels and signedness of m_header.mode.
  void DescribeSamples();
  void DescribeVoxelSize();
  // Refuses a file shorter than the header promises; logs a longer one.
  bool CheckFileSize();
  Raster ReadImagePlane(int z, int frame);
  // Plane z of a file in x, y, z order: section z read row by row.
  bool ReadSection(int z, int frame, Raster& plane);
  // Plane z of a file in another order, gathered from the frame, which is
  // read whole once and held until another frame is asked for.
  bool GatherPlane(int z, int frame, Raster& plane);

  NQ::FileHandle m_file;
  uint64_t m_dataOffset = 1024;
  bool m_signed = false;
  bool m_swap = false;
  std::mutex m_mutex;
  Header m_header;
  ProjectIO::DataType m_dataType = ProjectIO::UINT32;
  ProjectIO::Channels m_channels = ProjectIO::SingleChannel;
  int m_frames = 1;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  std::string m_voxelUnit;
  // The frame GatherPlane holds (-1 for none) and its bytes as stored.
  int m_heldFrame = -1;
  std::vector<uint8_t> m_frameBytes;
};
