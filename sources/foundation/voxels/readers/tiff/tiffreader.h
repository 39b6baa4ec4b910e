#pragma once
// TIFFReader: TIFF files as a volume. One file: its pages are the z planes
// of one frame. A list: either each file is one z plane of a single frame,
// or each file is one frame whose pages are the planes. Samples of 8, 16 or
// 32 bits (unsigned, or signed shifted to offset unsigned), 32-bit float
// and 16-bit half float; 1 to 4 samples per pixel, contiguous or planar,
// in strips or tiles, any compression libtiff decodes.
//
// Axes: the first file's ImageJ or OME metadata (TIFFMetadata) tells which
// pages are which channel, plane and frame; a list whose files are frames
// has the frames of each file in turn.
//
// The first file is described once, when opened, and the first page of
// every other file of a list is checked against it: another sample type,
// or another size unless odd planes are allowed, is refused at once,
// naming the file. Only whole planes can be read; a page that is missing,
// cannot be decoded or does not fit throws std::runtime_error naming the
// file (never a silent zero plane). Reads may run on several threads at
// once: each thread opens a file once, keeps its handle for its later reads
// (until the reader goes or opens other files) and reaches pages by the
// directory offsets collected once per file, so reading every page of a
// file takes time linear in the pages. Opening, SetOddPlanesAllowed and
// SetIncludedChannels must be done before the first read. A list that
// cannot be read is reported (GetError) and gives size x = 0.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "foundation/voxels/readers/dataprovider.h"
#include "foundation/voxels/readers/shared/planerowsource.h"
#include "foundation/voxels/readers/tiff/tifffile.h"
#include "foundation/voxels/readers/tiff/tiffmetadata.h"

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
  // Files of a list whose planes have another size are read cropped or
  // padded with zeros (a warning each, GetWarnings) instead of refused.
  // Set before opening.
  void SetOddPlanesAllowed(bool allowed);
  // Why the files cannot be read, naming the file, after opening; "" when
  // they can.
  const std::string& GetError() const { return m_error; }
  // What was accepted with a warning when opening, one line per file.
  const std::vector<std::string>& GetWarnings() const { return m_warnings; }

  using IReader::ReadBlock;
  // Plane offset.z of `frame`. Anything but a whole plane of an existing
  // frame is refused with an assertion and an empty Raster. A page that is
  // missing, cannot be decoded or differs in layout from the first throws
  // std::runtime_error naming the file.
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  // From the ImageJ or OME metadata, in GetVoxelUnit; (1, 1, 1) when the
  // file states none (TIFFMetadata).
  glm::vec3 GetVoxelDimensions() override;
  using IReader::GetVoxelDimensions;
  ProjectIO::DataType GetDataType() const override;
  // The number of included channels when a selection is made, else the
  // channels stored as pages or the samples per pixel.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }
  // Reads only these samples, in this order. Refused (with an assertion,
  // keeping the previous selection) when an index is not a sample of the
  // file or more than four are given; empty selects every sample.
  void SetIncludedChannels(const std::vector<int>& channels) override;
  std::string GetVoxelUnit() const override;
  // The display ranges an ImageJ file was saved with (TIFFMetadata), as a
  // window text (shared/displaywindow.h) clamped to the sample type's
  // range: one pair for all channels, or one for each channel read (the
  // first range for a channel the file gives none); empty without one.
  std::string GetWindowString() const override;
  // Signed samples are stored shifted onto the unsigned range
  // (SignedSampleMapping).
  ProjectIO::SampleMapping GetStoredSampleMapping() const override;
  // ImageJ's display range of a float stack, as its description gives it.
  std::vector<glm::dvec2> GetFloatDisplayRanges() const override;

  // Rows straight from the decoded strips of pages whose samples are
  // interleaved in strips, when every sample is read, none is signed, the
  // page has the first page's size and holds every channel; other planes
  // are declined (read them with ReadBlock). Throws as ReadBlock does.
  bool ReadPlaneRows(int z, int frame, const RowSink& sink) override;

 private:
  struct PagePlace {
    int file = 0;
    int page = 0;
  };
  bool IsPlane(glm::ivec3 offset, glm::ivec3 size, int frame) const;
  // Where stored channel `channel` of plane z of `frame` lies.
  PagePlace Locate(int z, int frame, int channel) const;
  // This thread's handle on the file, on that page, with the page's layout;
  // throws when the page is missing or its layout does not fit.
  TIFFFile& OpenPage(const PagePlace& place, TIFFFile::Layout& layout);
  TIFFFile& ThreadFile(int index);
  // The directory offset of page `page` of file `index` (0: no such page),
  // from the offsets of the file's pages, collected once per file.
  uint64_t PageOffset(int index, int page) const;
  void DescribeFirstFile();
  // Why the first file's images behind one header cannot be read; "" when
  // they can or the file is of no such kind.
  std::string ImagesBehindHeaderRefusal(TIFFFile& file, const TIFFFile::Layout& layout);
  // The first page's layout as described.
  TIFFFile::Layout DescribedLayout() const;
  void CheckOtherFiles();
  // Channels stored as pages, or else samples per pixel.
  int GetStoredChannels() const;
  // Decodes the page into the plane: `samples` (all when empty) into the
  // channels from `firstChannel`.
  void ReadPage(const PagePlace& place, const std::vector<int>& samples, int firstChannel,
                Raster& plane);

  std::vector<std::string> m_files;
  bool m_eachFileAFrame = false;
  Description m_description;
  TIFFMetadata m_metadata;
  // Of a file whose images follow one page header (ImageJ's stacks of more
  // than 4 GiB): the first image's first byte; 0 for other files.
  uint64_t m_imagesBehindHeaderStart = 0;
  bool m_oddPlanesAllowed = false;
  std::string m_error;
  std::vector<std::string> m_warnings;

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

