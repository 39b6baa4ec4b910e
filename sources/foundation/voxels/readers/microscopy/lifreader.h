#pragma once
// LIFReader: LIF files: a header block holding the image's XML description
// (UTF-16) followed by memory blocks holding the pixels.
//
// Header block: int32 test value (0x70), int32 length of what follows from
// offset 8, a test byte, the XML length in characters (int32), the XML.
// Memory block: int32 test value, int32 length, a test byte, the memory
// size (uint32 in version 1, int64 in version 2, the "Version" of
// "LMSDataContainerHeader"), a test byte, the description length in
// characters (int32), the UTF-16 description, then memory size bytes of
// data. Blocks of memory size 0 hold nothing and get no index.
//
// Of a file of several images (the "Element"s holding an "Image") the
// first is read, and the others are named in a warning.
//
// Geometry: the first "Dimensions" element's children, by "DimID" (1 x,
// 2 y, 3 z, 4 time) or else in order x, y, z; "NumberOfElements" the size,
// "Length" (parsed as a number, in the "Unit" given, metres without one)
// over the elements the voxel size, stated in the nm, micrometres or mm the
// x and y sizes suggest (as other readers state sizes they know in metres). Channels: the first "Channels" element's
// children, at most four read; the last one's "Resolution" gives 8-, 16- or
// 32-bit samples. Frames: a time dimension, else the "TimeStampList"
// children (one frame when there are none). Layout: the "BytesInc" of the
// channels and dimensions when present, else one plane after the other and
// channel-major (channel i at i x W x H x D x bytes per sample); frame f is
// memory block f unless a time dimension gives it a "BytesInc" in the first
// block.
//
// Opening checks every length and count against the file and the layout of
// every frame against its block before anything is allocated. A failure
// leaves the reader empty (size (0, 0, 0)) with its cause (GetRefusal): a
// file cut short, inside its description, a memory block or before the
// blocks of every frame, as "the file is truncated: it ends at byte N; the
// header promises M"; versions other than 1 and 2, channels of different
// sample sizes and images along other dimensions than x, y, z and time as
// "... is not supported". A second open keeps the first cause. A wrong
// test value at the start is one warning. Any box may be asked for: parts
// outside the image stay zero, and no read leaves its block.
//
// Threads: reads are positioned, so ReadBlock runs on several threads at
// once without a lock. OpenFile and SetIncludedChannels must not run
// during reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

namespace NQ {
class StorageFile;
}

class LIFReader : public IReader, public OpenRefusal {
 public:
  LIFReader();
  ~LIFReader() override;
  LIFReader(const LIFReader&) = delete;
  LIFReader& operator=(const LIFReader&) = delete;

  // True when the header was read and every frame's pixels lie in the file.
  bool OpenFile(std::string path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  std::string GetVoxelUnit() const override { return m_voxelUnit; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  // The channels read: the selection, at most four.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }
  // One to four of the file's channels, in the order given; an empty list
  // selects the first four again. Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;

  int GetFileChannelCount() const { return int(m_channelStarts.size()); }

 private:
  struct Block {
    int64_t offset = 0;  // of the data
    int64_t size = 0;
  };

  bool ReadFile(const std::string& path);
  // Reads the first image the description lists; the others are named in
  // a warning.
  bool ReadDescription(const std::string& xml, const std::string& path);
  bool MapImageBlocks(int64_t position, int version);
  bool CheckLayout(int version);
  // Refuses a file without a memory block for every frame as cut short;
  // `frameEnd` is the bytes one frame spans.
  bool ReachesEveryFrame(int version, uint64_t frameEnd);
  // The first and one past the last byte that channel `channel` of a
  // frame touches, from the frame's start.
  uint64_t ChannelEnd(int channel) const;
  bool FrameStart(int frame, int64_t& start, int64_t& available) const;
  bool ReadChannel(int channel, int64_t start, const glm::ivec3& offset, Raster& raster) const;
  bool ReadAt(int64_t offset, void* destination, int64_t length) const;
  // Refuses the file unless it reaches byte `end`, which a header promises.
  bool Reaches(uint64_t end);
  // Reads what a header promises at `offset`, refused as a truncation when
  // the file ends before offset + length.
  bool ReadPromised(int64_t offset, void* destination, int64_t length);
  void Clear();

  std::unique_ptr<NQ::StorageFile> m_file;
  int64_t m_fileSize = 0;
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  uint64_t m_sampleBytes = 1;
  int m_frameCount = 0;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  std::string m_voxelUnit;
  // Byte steps between neighbouring voxels on x, y and z, and between
  // frames inside one block (0 when each frame has its own block).
  glm::u64vec3 m_steps{0};
  uint64_t m_frameStep = 0;
  // Where each channel of the file starts in a frame.
  std::vector<uint64_t> m_channelStarts;
  std::vector<Block> m_blocks;
};
