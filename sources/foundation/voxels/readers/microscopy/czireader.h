#pragma once
// CZIReader: microscope images in the CZI segment format (czisegments.h),
// read by a parser of its own. Opening reads the file header, the XML
// metadata and the sub-block directory once and maps each plane (channel,
// time, z) to the sub-blocks that cover it; a read takes the pixel data of
// those sub-blocks as stored and places it, one raster per channel.
//
// What is read: uncompressed and zstd-compressed sub-blocks (with or
// without the zstd header and its low-then-high byte packing) of one gray
// sample per pixel ("Gray8", "Gray16", "Gray32" and "Gray32Float").
// Mosaics are assembled: positions count from the smallest start of the
// sub-blocks on each axis. Pyramid sub-blocks (stored smaller than their
// logical size) and sub-blocks storing nothing are skipped silently, the
// full resolution being all that is read; sub-blocks without an X or Y
// dimension and sub-blocks spanning several channels or time points are
// skipped with a warning (once per cause). Colour and other pixel types,
// sub-blocks compressed otherwise (JPEG, LZW, JPEG XR) and files in several
// parts fail the open as not supported, naming the type, compression or
// part. A read whose zstd data does not decode to its sub-block's size
// fails (empty Raster).
//
// The attachments are not read; those the attachment directory lists must
// still lie within the file.
//
// Sizes: the volume is the sub-blocks' bounding box (the metadata's SizeX,
// SizeY and SizeZ when the directory has none). Channels and time points:
// the metadata's SizeC and SizeT, raised to what the sub-blocks use when it
// gives none; a sub-block past a count it gives fails the open. The
// voxel size is the metadata's "Distance" values, metres in the file,
// micrometres here (unit B5 6D); a missing or zero distance gives 1.
//
// Every count, size and offset the file claims is checked against the
// file's size and its own geometry before anything is allocated or looped
// over: the segments the file header names, every directory entry, and
// every sub-block's header, metadata, pixels and attachment, which must end
// within the file. A failed check fails the open with its cause
// (GetRefusal: a file cut short as "the file is truncated: it ends at byte
// N; the header promises M", a feature as "... is not supported") and leaves
// the reader empty (size (0, 0, 0)); a second open keeps the first cause.
// Nothing is written.
//
// Threads: reads are positioned (no shared file position), so ReadBlock
// runs on several threads at once without a lock. OpenFile and
// SetIncludedChannels must not run during reads.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

namespace NQ {
class StorageFile;
}

class CZIReader : public IReader, public OpenRefusal {
 public:
  // One usable sub-block: where it lies in the volume and where its pixels
  // lie in the file.
  struct SubBlockInfo {
    glm::ivec3 position{0};  // first voxel, relative to the volume's origin
    glm::ivec3 extent{0};    // voxels on each axis
    int channel = 0;
    int time = 0;
    int32_t compression = 0;
    int64_t dataOffset = 0;  // file offset of the first pixel
    int64_t dataSize = 0;    // bytes stored
  };

  CZIReader();
  ~CZIReader() override;
  CZIReader(const CZIReader&) = delete;
  CZIReader& operator=(const CZIReader&) = delete;

  // True when the header, metadata and directory were read; otherwise the
  // reader is empty and GetRefusal says why.
  bool OpenFile(std::string path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  // The channels read: the selection, at most four.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }
  // The names of the metadata's channels, all of them, in file order;
  // "Channel k" (k from 1) for channels it does not name.
  std::vector<std::string> GetChannelNames() override { return m_channelNames; }
  // One to four of the file's channels, in the order given; an empty list
  // selects the first four again. Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;
  std::string GetVoxelUnit() const override;

  // Channels in the file.
  int GetFileChannelCount() const { return m_channelCount; }
  // The sub-blocks covering plane z (counted from the volume's origin) of
  // a channel and time point, in directory order.
  std::vector<SubBlockInfo> GetSubBlocks(int channel, int time, int z) const;

 private:
  using PlaneKey = std::tuple<int, int, int>;  // channel, time, z

  bool ReadFile(const std::string& path);
  bool ReadMetadata(int64_t position);
  bool ReadDirectory(int64_t position, const std::string& path);
  // False (refused) when the sub-block's segment is damaged, cut short or
  // not supported; `usable` false when it is read but skipped.
  bool ReadSubBlock(int64_t position, int32_t dimensionCount, const std::string& path,
                    SubBlockInfo& info, bool& usable);
  // The segments the attachment directory lists, each whole in the file.
  bool CheckAttachments(int64_t position);
  bool ReadAt(int64_t offset, void* destination, int64_t length) const;
  // Reads what a header promises at `offset`: refused as a truncation when
  // the file ends before offset + length, as damage for a negative offset.
  bool ReadPromised(int64_t offset, void* destination, int64_t length);
  // Refuses the file unless it reaches byte `end`, which a header promises.
  bool Reaches(uint64_t end);
  void Clear();
  // The pixels of a zstd-compressed sub-block, decoded whole; false
  // (logged) when they do not decode to the sub-block's size.
  bool DecodeZstd(const SubBlockInfo& block, std::vector<uint8_t>& pixels) const;
  // Copies the part of `block` inside the box at `offset` into `raster`.
  bool PlaceSubBlock(const SubBlockInfo& block, const glm::ivec3& offset, Raster& raster) const;

  std::unique_ptr<NQ::StorageFile> m_file;
  int64_t m_fileSize = 0;
  std::vector<std::string> m_channelNames;
  int m_channelCount = 0;
  int m_frameCount = 0;
  // The metadata's SizeC and SizeT; 0 when it gives none.
  int m_namedChannels = 0;
  int m_namedFrames = 0;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  ProjectIO::DataType m_dataType = ProjectIO::UINT8;
  // The pixel type the metadata names, -1 when it names none.
  int32_t m_pixelType = -1;
  std::map<PlaneKey, std::vector<SubBlockInfo>> m_planes;
};
