#pragma once
// TIFFReader: TIFF files as a volume. One file: its pages are the z planes
// of one frame. A list: either each file is one z plane of a single frame,
// or each file is one frame whose pages are the planes. Samples of 8, 16 or
// 32 bits (unsigned, or signed shifted to offset unsigned), 32-bit float
// and 16-bit half float; 1 to 4 samples per pixel, contiguous or planar,
// in strips or tiles, any compression libtiff decodes.
//
// The first file is described once, when opened; every page is taken to
// share its layout, and a page that does not is refused when read. Only
// whole planes can be read. Reads may run on several threads at once: each
// thread opens a file once, keeps its handle for its later reads (until the
// reader goes or opens other files) and reaches pages by the directory
// offsets collected once per file, so reading every page of a file takes
// time linear in the pages. Opening and SetIncludedChannels must be done
// before the first read. A file that cannot be opened or has a
// layout this reader does not know is reported and gives size x = 0.
#include <cstdint>
#include <map>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/voxels/dataprovider.h"
#include "foundation/voxels/planerowsource.h"
#include "foundation/voxels/tifffile.h"

class TIFFReader : public IReader, public PlaneRowSource {
 public:
  // The layout of the first page of the first file.
  struct Description {
    uint32_t width = 0;
    uint32_t height = 0;
    int pages = 0;
    int samples = 0;          // per pixel
    int bitsPerSample = 0;
    int sampleFormat = 0;     // 1 unsigned, 2 signed, 3 floating point
  };

  TIFFReader() = default;

  // The file is the reader's only one; its pages are the z planes.
  void OpenFile(const std::string& path);
  // Keeps the list and describes its first file. `eachFileAFrame` is turned
  // on when the list holds one file or the first file has several pages.
  // Any channel selection is dropped.
  void OpenFiles(std::vector<std::string> files, bool eachFileAFrame);

  using IReader::ReadBlock;
  // Plane offset.z of `frame`. Anything but a whole plane of an existing
  // frame is refused with an assertion and an empty Raster. A page that
  // cannot be decoded or differs in layout from the first gives a zero plane
  // with a warning.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  // From the resolution tags (or an ImageJ description's unit and spacing),
  // in GetVoxelUnit; (1, 1, 1) when the file states none.
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override;
  // The number of included channels when a selection is made, else the
  // samples per pixel.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }
  // Reads only these samples, in this order. Refused (with an assertion,
  // keeping the previous selection) when an index is not a sample of the
  // file or more than four are given; empty selects every sample.
  void SetIncludedChannels(const std::vector<int>& channels) override;
  std::string GetVoxelUnit() const override { return m_unit; }

  // Rows straight from the decoded strips of pages whose samples are
  // interleaved in strips, when every sample is read and none is signed;
  // other planes are declined (read them with ReadBlock).
  bool ReadPlaneRows(int z, int frame, const RowSink& sink) override;

 private:
  bool IsPlane(glm::ivec3 offset, glm::ivec3 size, int frame) const;
  // This thread's handle on the file of plane z of `frame`, on that page,
  // with the page's layout; null (warned) when the page is missing or its
  // layout differs from the first page's.
  TIFFFile* OpenPage(int z, int frame, TIFFFile::Layout& layout);
  TIFFFile& ThreadFile(int index);
  // The directory offset of page `page` of file `index` (0: no such page),
  // from the offsets of the file's pages, collected once per file.
  uint64_t PageOffset(int index, int page) const;
  void DescribeFirstFile();

  std::vector<std::string> m_files;
  bool m_eachFileAFrame = false;
  Description m_description;
  glm::vec3 m_voxelDimensions{1.0f};
  std::string m_unit;

  struct Handle {
    int file = -1;
    std::unique_ptr<TIFFFile> tiff;
  };
  // One per reading thread; an entry is used only by its own thread.
  std::mutex m_handlesMutex;
  std::unordered_map<std::thread::id, Handle> m_handles;  // guarded by m_handlesMutex

  mutable std::mutex m_pagesMutex;
  mutable std::map<int, std::vector<uint64_t>> m_pageOffsets;  // guarded by m_pagesMutex
};

