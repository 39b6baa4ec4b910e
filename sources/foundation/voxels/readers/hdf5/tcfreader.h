#pragma once
// TCFReader: TCF files (HDF5, ".tcf"). "Data/3D" holds a single-channel
// refractive-index image ("RI"), "Data/3DFL" a fluorescence image of channel
// groups "CH0", "CH1", ... ("FL"); each image group holds one 3-D data set
// (z, y, x) per frame, named by its frame number in six digits ("000000").
// The group's attributes give the size ("SizeX", "SizeY", "SizeZ"), the
// voxel size in micrometres ("ResolutionX", ...) and the frame count
// ("DataCount"); the first data set's "ScalarType" the sample type (0
// 16-bit, 1 8-bit, none 32-bit float).
//
// When a file holds both images the caller's choice decides, or the user
// is asked ("Cancel", "RI", "FL"; no answer reads FL). Frames are the data
// sets found, in number order (a gap is logged; "000000" and "000002" are
// frames 0 and 1); channels are the channel groups found (those numbered
// past the group's "DataCount" or "Channels", when it gives them, are left
// out with a warning naming them), and the frame count is the fewest data
// sets of any of them, so every frame read has a data set in every
// channel. The open checks that every frame's data set
// can be read: a file cut short (shorter than its superblock's end-of-file
// address, or than a data set's contiguous samples reach), a data set
// smaller than the image's size on an axis, or one compressed with a filter
// the HDF5 library lacks fails it. A file that cannot be read fails the
// open with its cause (GetRefusal: "the file is truncated: it ends at byte
// N; the header promises M", "...: HDF5 filter 32004 (lz4) is not
// supported", ...), a logged error and, for the causes the user is told
// in a box, a notification ("Failed to open TCF file", "This TCF file has
// no 3D data.", "Unrecognized data type: %d"), and leaves the reader empty
// (size (0, 0, 0)).
//
// The HDF5 library is not safe on damaged files, so the file is opened and
// read in a process of the reader's own (ReaderProcess running a TCFFile);
// this class asks the user, shows the notices and passes requests on. When
// that process fails, the open or the read fails (logged, naming the file
// and how the process ended), and so does every later read.
//
// Reads: any box; what lies outside the image stays zero.
// At most four channels are read: the first four, or the selection.
//
// Threads: ReadBlock may run on several threads at once; the reader's
// process serves one request at a time. OpenFile and SetIncludedChannels
// must not run during reads. Not copied.
#include <memory>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"
#include "foundation/voxels/readers/shared/openrefusal.h"

class ReaderProcess;
namespace NQSerialisation {
struct Serialiser;
}

class TCFReader : public IReader, public OpenRefusal {
 public:
  enum class Image { Ask = 0, RI = 1, FL = 2 };

  TCFReader();
  ~TCFReader() override;
  TCFReader(const TCFReader&) = delete;
  TCFReader& operator=(const TCFReader&) = delete;

  // True when an image was chosen and its metadata read. `image` picks the
  // image of a file that holds both; a file holding only the other one
  // opens that one.
  bool OpenFile(std::string path, Image image = Image::Ask);

  using IReader::ReadBlock;
  Raster ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) override;
  glm::ivec3 GetSize() const override { return m_size; }
  int GetFrameCount() const override { return m_frameCount; }
  using IReader::GetVoxelDimensions;
  glm::vec3 GetVoxelDimensions() override { return m_voxelDimensions; }
  ProjectIO::DataType GetDataType() const override { return m_dataType; }
  // The channels read: the selection, at most four.
  ProjectIO::Channels GetChannelsCount() const override;
  bool HasSupportOfArbitraryReads() const override { return true; }
  // One to four of the file's channels, in the order given; an empty list
  // selects the first four again. Any other list is refused (logged).
  void SetIncludedChannels(const std::vector<int>& channels) override;
  // Micrometres (B5 6D) whatever the file says.
  std::string GetVoxelUnit() const override;

  // True when the RI image ("3D") is read, false for FL ("3DFL").
  bool ReadsRefractiveIndex() const { return m_refractiveIndex; }
  int GetFileChannelCount() const { return m_fileChannels; }

 private:
  // Opens `image` in the reader's process; `bothImages` tells that the file
  // holds both and `image` was Ask.
  bool OpenInProcess(const std::string& path, Image image, bool& bothImages);
  // Describes the file as the reader's process read it; throws on values
  // no file can have.
  void ReadDescription(NQSerialisation::Serialiser& reply);
  void Forget();

  std::unique_ptr<ReaderProcess> m_process;
  bool m_refractiveIndex = true;
  int m_fileChannels = 0;
  int m_frameCount = 0;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  ProjectIO::DataType m_dataType = ProjectIO::FLOAT;
};
