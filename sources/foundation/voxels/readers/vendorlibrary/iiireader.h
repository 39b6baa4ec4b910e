#pragma once
// IIIReader: SlideBook files (".sld", ".sldy"), read through the SlideBook
// reading library (SlideBookLibrary, whose path is the setting
// "slideBookLibraryPath"). A file holds captures, offered as the volumes of
// a multi-volume source: GetVolumeInfo lists them, SetSelectedVolume picks
// one (capture 0 until then), and sizes, channels, texts and reads follow
// the capture picked.
//
// Reads are of whole planes: a block is every pixel of the capture's planes
// offset.z to offset.z + size.z - 1, whatever the box's x and y. Samples
// are 16-bit; the channels read are the selection (one to four) or the
// first four. Of several plane sets the last one read stays. A plane the
// library fails to read, a frame or slice outside the capture (or past
// the library's 16-bit slice numbers) fails the read: logged, empty
// Raster.
//
// Window text: per channel read, two numbers ln(v / 65535 x (1 - e^-4) +
// e^-4) of the channel's two window values (0 gives -4, 65535 gives 0);
// contrast text: each channel's contrast. "%f" numbers joined by spaces.
//
// Threads: no lock of its own; the library object serves reads from
// several threads as the library allows. SetSelectedVolume and
// SetIncludedChannels must not run during reads. Not copyable: the reader
// owns the library's reading object.
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"

class SlideBookFile;

class IIIReader : public IReader {
 public:
  IIIReader();
  ~IIIReader() override;
  IIIReader(const IIIReader&) = delete;
  IIIReader& operator=(const IIIReader&) = delete;

  // Replaces the file open before. False, logged, when there is no library
  // or the library cannot open the file; capture 0 is selected.
  bool OpenFile(std::string path);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override;
  int GetFrameCount() const override;
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override;
  ProjectIO::DataType GetDataType() const override { return ProjectIO::UINT16; }
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return false; }
  std::vector<std::string> GetChannelNames() override;
  // One to four of the capture's channels; empty reads the first four.
  // Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;
  int GetVolumeCount() const override;
  std::vector<VolumeInfo> GetVolumeInfo() const override;
  // A capture of the file; any other index is refused (logged).
  void SetSelectedVolume(int volume) override;
  std::string GetWindowString() const override { return m_window; }
  std::string GetContrastString() const override { return m_contrast; }
  std::string GetVoxelUnit() const override { return ""; }
  OpticalModel GetDefaultOpticalModel() const override { return MIP; }

 private:
  struct FileDeleter {
    void operator()(SlideBookFile* file) const;
  };

  std::vector<int> ChannelsToRead() const;
  int FileChannelCount() const;
  void BuildTexts();
  bool ReadPlanes(const glm::ivec3& offset, int slices, int frame, std::vector<Raster>& channels) const;

  std::unique_ptr<SlideBookFile, FileDeleter> m_file;
  int m_capture = 0;
  std::string m_window;
  std::string m_contrast;
};
