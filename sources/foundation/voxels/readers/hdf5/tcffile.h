#pragma once
// TCFFile: the HDF5 side of reading TCF files (".tcf"). It runs inside the
// TCF reader's own process, because a damaged file can crash the HDF5
// library; TCFReader is what the engine and the hosts use, and it asks the
// user and shows the notices this class only reports.
//
// The file: "Data/3D" holds a single-channel refractive-index image
// ("RI"), "Data/3DFL" a fluorescence image of channel groups "CH0", "CH1",
// ... ("FL"); each image group holds one 3-D data set (z, y, x) per frame,
// named by its frame number in six digits ("000000"). The group's
// attributes give the size ("SizeX", "SizeY", "SizeZ"), the voxel size in
// micrometres ("ResolutionX", ..., as given, 1 where missing) and the frame count ("DataCount"); the
// first data set's "ScalarType" the sample type (0 16-bit, 1 8-bit, none
// 32-bit float).
//
// Frames are the data sets found, in number order (a gap is logged;
// "000000" and "000002" are frames 0 and 1); channels are the channel groups
// found. Those numbered past the "DataCount" and "Channels" the image
// group gives are left out, with a warning naming them; without the
// attribute, every one found is read. The frame count is the fewest data sets of any of them, so
// every frame read has a data set in every channel. The open checks that
// every frame's data set can be read: a file cut short (shorter than its
// superblock's end-of-file address, or than a data set's contiguous samples
// reach), a data set smaller than the image's size on an axis, or one
// compressed with a filter the HDF5 library lacks fails it, as does an
// attribute of those above that holds several values, and a ScalarType
// the samples are not of (16-bit samples named 8-bit would be clipped). A file that
// cannot be read fails the open with a logged error naming the file, the
// cause for the user (GetRefusal) and, where the user is told in a box, a
// notice (GetNotice: "Failed to open TCF file", "This TCF file has no 3D
// data.", "Unrecognized data type: %d"), and leaves the reader empty (size
// (0, 0, 0)).
//
// Reads: any box; what lies outside the image stays zero.
// At most four channels are read: the first four, or the selection.
//
// Threads: ReadBlock may run on several threads at once (HDF5's
// library-wide lock, see hdf5support.h). OpenFile and SetIncludedChannels
// must not run during reads. The reader owns its HDF5 identifiers and is
// not copied.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/voxels/readers/ireader.h"

class TCFFile : public IReader {
 public:
  // The image a file holding both is read as.
  enum class Image { Either = 0, RI = 1, FL = 2 };

  TCFFile() = default;
  ~TCFFile() override;
  TCFFile(const TCFFile&) = delete;
  TCFFile& operator=(const TCFFile&) = delete;

  // True when an image was chosen and its metadata read. `image` picks the
  // image of a file that holds both; a file holding only the other one
  // opens that one. With Either, a file holding both fails the open with
  // HoldsBothImages true, so that the caller can ask which.
  bool OpenFile(std::string path, Image image);
  bool HoldsBothImages() const { return m_bothImages; }
  // What the user should be told about the last failed open; empty when
  // the log says it all.
  const std::string& GetNotice() const { return m_notice; }
  // Why the last open failed, in words for the user (without the path);
  // "" after an open that succeeded or a file holding both images.
  const std::string& GetRefusal() const { return m_refusal; }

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
  int GetFileChannelCount() const { return int(m_channels.size()); }

 private:
  enum class Attribute { kRead, kMissing, kRefused };

  // The attribute `name` of `object` (an hid_t) as one value of T (int or
  // float): kMissing when it is not there or cannot be read as T,
  // kRefused (logged and kept as the cause) when it holds other than one
  // value.
  template <typename T>
  Attribute ReadAttribute(int64_t object, const char* name, T& value, const std::string& path);
  bool ReadFile(const std::string& path, Image image);
  bool ReadImage(int64_t group, const std::string& path);
  // The frame data sets of a group, in number order, those `counted` by
  // the image's DataCount only; false (logged) when the group cannot be
  // listed.
  bool OpenFrames(int64_t group, std::vector<int64_t>& dataSets, bool counted, int dataCount,
                  const std::string& path);
  bool ReadDataType(const std::string& path);
  // Every frame's data set can be read whole.
  bool CheckDataSets(const std::string& path);
  // Logs `cause` naming the file, keeps it, returns false.
  bool Refuse(const std::string& path, const std::string& cause);
  // Refuse, with `notice` for the user's box.
  bool RefuseWithNotice(const std::string& path, const std::string& cause,
                        const std::string& notice);
  Raster ReadChannel(glm::ivec3 offset, glm::ivec3 size, int64_t dataSet) const;
  void Close();

  // HDF5 identifiers (hid_t); -1 when not open.
  int64_t m_file = -1;
  std::vector<int64_t> m_groups;
  // Per channel (one for RI), the data sets of the frames.
  std::vector<std::vector<int64_t>> m_channels;
  bool m_refractiveIndex = true;
  bool m_bothImages = false;
  std::string m_notice;
  std::string m_refusal;
  int m_frameCount = 0;
  glm::ivec3 m_size{0};
  glm::vec3 m_voxelDimensions{1.0f};
  ProjectIO::DataType m_dataType = ProjectIO::FLOAT;
};
