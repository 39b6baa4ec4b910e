#pragma once
// Nd2Reader: ND2 files, read through the vendor's ND2 reading library
// (Nd2Library, whose path is the setting "nd2LibraryPath"). The library
// describes the file as JSON texts (attributes: "widthPx", "heightPx",
// "componentCount", "bitsPerComponentInMemory"; metadata: the voxel size in
// channels[0].volume.axesCalibration) and a list of nested loops, and
// delivers whole frames by sequence index.
//
// Sequence index: the loops, outermost first, number the frames like the
// digits of a number: each loop's step is the product of the position
// counts of the loops inside it. The time loop gives the reader's frames,
// the z-stack loop its slices; any other loop (stage positions, ...) is
// read at its first position. So with loops Time(10), Z(5) frame 3 slice 2
// is 3 x 5 + 2 = 17, with Z(5), Time(10) it is 2 x 10 + 3 = 23.
//
// Samples: 8-, 16- or 32-bit components (32 read as float), one to four
// interleaved per pixel; a file of any other layout is refused when opened.
// A read of a box past the image, a bad frame, or a frame the library fails
// to deliver logs an error and returns an empty Raster: nothing is filled
// with zeros in its place.
//
// Threads: ReadBlock may run on several threads; one mutex per reader
// serialises the library calls (the library's handle and picture serve a
// whole read). OpenFile must not run during reads. Not copyable: the
// reader owns the library's file handle.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"

struct Nd2Library;

class Nd2Reader : public IReader {
 public:
  Nd2Reader() = default;
  ~Nd2Reader() override;
  Nd2Reader(const Nd2Reader&) = delete;
  Nd2Reader& operator=(const Nd2Reader&) = delete;

  // Closes the file open before, then opens `path` (UTF-8). Failures (no
  // library, a file the library refuses, a layout not read) are logged and
  // leave LastOpenFileSucceeded false.
  virtual void OpenFile(std::string path);
  bool LastOpenFileSucceeded() const { return m_file != nullptr; }

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  // By "bitsPerComponentInMemory": 8 8-Bit, 32 Float, any other 16-Bit.
  ProjectIO::DataType GetDataType() const override;
  // "componentCount" 2, 3 or 4 as it is, any other 1.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }

  // The frame of sequence index of (frame, slice); exposed for tests.
  uint64_t SequenceIndex(int frame, int slice) const;

 private:
  struct Loop {
    std::string type;
    int32_t count = 0;
  };

  void Close();
  void ReadAttributes();
  void ReadMetadata();
  bool ReadLoops(const std::string& path);
  bool LayoutIsRead(const std::string& path) const;
  // The step of loop `index` in the sequence; 0 for -1 (no such loop).
  uint64_t LoopStep(int index) const;
  bool RequestIsInside(const glm::ivec3& offset, const glm::ivec3& size, int frame) const;

  const Nd2Library* m_library = nullptr;
  void* m_file = nullptr;
  int m_width = 0;
  int m_height = 0;
  int m_components = 0;
  int m_bitsPerComponent = 0;
  glm::ivec3 m_size{0};
  int m_frameCount = 1;
  glm::vec3 m_voxelDimensions{1.0f};
  std::vector<Loop> m_loops;
  int m_timeLoop = -1;
  int m_zLoop = -1;
  // Held for whole reads: the library's handle serves one read at a time.
  std::mutex m_readMutex;
};
