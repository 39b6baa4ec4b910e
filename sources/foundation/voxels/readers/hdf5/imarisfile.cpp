/*
 * Opens an Imaris file through the HDF5 library, checks its metadata and full-resolution data
 * sets, and reads boxes of samples from it. OpenFile runs ReadMetadata, whose steps build on each
 * other's members and report each failure through Refuse. ReadBlock then reads the selected
 * channels one by one and combines them. The file and two group identifiers stay open between
 * calls, with -1 for none, until Close. Methods that enter the library from outside take the lock,
 * and the helpers below rely on it being held.
 */
#include "foundation/voxels/readers/hdf5/imarisfile.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <mutex>
#include <sstream>
#include <type_traits>

#include <glm/glm.hpp>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/hdf5/hdf5support.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

// The identifiers are passed to the library as hid_t and stored as int64_t; a build where the two
// differ stops here instead of converting silently.
static_assert(std::is_same_v<hid_t, int64_t>, "identifiers are kept as int64_t");

namespace {

// Bounds the probing in ReadMetadata, so the factor 1 << layer used for reading is at most 128.
constexpr int kMostLayers = 8;

// The path is relative to the group DataSet; a caller that starts from the file identifier puts
// "DataSet/" in front. LevelPath(1, 0, 2) gives "ResolutionLevel 1/TimePoint 0/Channel 2".
std::string LevelPath(int layer, int frame, int channel) {
  return "ResolutionLevel " + std::to_string(layer) + "/TimePoint " + std::to_string(frame) +
         "/Channel " + std::to_string(channel);
}

// The text of an attribute, read at its stored size; trailing NULs and
// blanks dropped. False when the attribute is missing or not text.
bool ReadText(hid_t object, const char* name, std::string& text) {
  // An invalid object gives a negative result here, so callers may pass the identifier of a group
  // that failed to open.
  if (H5Aexists(object, name) <= 0) return false;
  HDF5Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  if (!attribute.Valid()) return false;
  HDF5Handle type(H5Aget_type(attribute.Get()), H5Tclose);
  if (!type.Valid() || H5Tget_class(type.Get()) != H5T_STRING) return false;
  if (H5Tis_variable_str(type.Get()) > 0) {
    HDF5Handle space(H5Aget_space(attribute.Get()), H5Sclose);
    // There is room for one pointer below, so an attribute with several strings must not be read.
    if (H5Sget_simple_extent_npoints(space.Get()) != 1) return false;
    char* value = nullptr;
    if (H5Aread(attribute.Get(), type.Get(), &value) < 0 || value == nullptr) return false;
    text = value;
    // The library allocated the string, so it has to be released by the library too.
    H5free_memory(value);
  } else {
    // The storage size covers all elements, so "512" kept as an array of three one-character
    // strings is read as one text.
    text.assign(H5Aget_storage_size(attribute.Get()), '\0');
    if (!text.empty() && H5Aread(attribute.Get(), type.Get(), text.data()) < 0) return false;
  }
  // Without a NUL, find returns npos, the largest value, and min keeps the full size.
  text.resize(std::min(text.size(), text.find('\0')));
  while (!text.empty() && (text.back() == ' ')) text.pop_back();
  return true;
}

// The whole text must be the number: "512" passes, while "512.0", " 512" and a value too large for
// an int fail.
bool ParseInt(const std::string& text, int& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// The classic locale makes the point the decimal sign whatever the program's locale is. Unlike
// ParseInt, this accepts text after the number: "1.5 um" gives 1.5.
bool ParseFloat(const std::string& text, float& value) {
  std::istringstream stream(text);
  stream.imbue(std::locale::classic());
  return static_cast<bool>(stream >> value);
}

// The type the library converts to while reading. Signed samples are read as signed, because a
// conversion to unsigned would clip negative values to 0; the shift to unsigned order comes later,
// in ReadBlockOfChannel.
hid_t MemoryType(ProjectIO::DataType type, bool isSigned) {
  switch (type) {
    case ProjectIO::UINT8: return isSigned ? H5T_NATIVE_INT8 : H5T_NATIVE_UINT8;
    case ProjectIO::UINT16: return isSigned ? H5T_NATIVE_INT16 : H5T_NATIVE_UINT16;
    case ProjectIO::UINT32: return isSigned ? H5T_NATIVE_INT32 : H5T_NATIVE_UINT32;
    default: return H5T_NATIVE_FLOAT;
  }
}

// Output slice z of a block read at a coarser level whose data set has
// fewer slices than the block holds source slice z / factor: repeats the
// `read` slices in place, the rest zero.
void RepeatSlices(Raster& raster, int read, int factor) {
  const glm::ivec3 size = raster.GetSize();
  const uint64_t slice = raster.GetScanLineSizeAligned() * uint64_t(size.y);
  uint8_t* data = raster.GetData();
  // Descending: slice z / factor <= z, so every source is still as read.
  for (int z = size.z - 1; z >= 0; --z) {
    // With 10 slices, factor 2 and 5 read, slices 9 and 8 copy slice 4, 7 and 6 copy slice 3, and
    // slice 0 stays. With only 3 read, slices 6 to 9 have no source and become zero.
    const int source = z / factor;
    if (source >= read)
      std::memset(data + slice * z, 0, slice);
    else if (source != z)
      std::memcpy(data + slice * z, data + slice * source, slice);
  }
}

// Warns, naming them, of the time points of the full resolution past the
// `frameCount` the file's FileTimePoints gives: they are not read.
void WarnOfUncountedTimePoints(hid_t dataSetGroup, int frameCount, const std::string& path) {
  // Counts on from the first uncounted time point to the first gap. The limit at INT_MAX keeps the
  // increment from overflowing.
  int end = frameCount;
  while (end < INT_MAX && HDF5LinkExists(dataSetGroup, "ResolutionLevel 0/TimePoint " + std::to_string(end))) ++end;
  if (end == frameCount) return;
  // With a count of 3 and TimePoint 3 and 4 present, end is 5 and the text reads "time points 3 to
  // 4 are".
  const std::string points = end == frameCount + 1 ? "time point " + std::to_string(frameCount) + " is"
                                                   : "time points " + std::to_string(frameCount) + " to " +
                                                         std::to_string(end - 1) + " are";
  LOG_WARNING("%s: %s past the file's FileTimePoints of %d and left out", path.c_str(), points.c_str(), frameCount);
}

}  // namespace

ImarisFile::~ImarisFile() { Close(); }

ProjectIO::SampleMapping ImarisFile::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_signed);
}

// Groups are closed before the file that contains them. Resetting the identifiers to -1 makes a
// second call harmless, as when the destructor follows a failed open.
void ImarisFile::Close() {
  HDF5LibraryLock lock;
  if (m_dataSetGroup >= 0) H5Gclose(m_dataSetGroup);
  if (m_dataSetInfoGroup >= 0) H5Gclose(m_dataSetInfoGroup);
  if (m_fileId >= 0) H5Fclose(m_fileId);
  m_dataSetGroup = m_dataSetInfoGroup = m_fileId = -1;
}

bool ImarisFile::OpenFile(std::string path) {
  const std::string native = NQ::FileSystem::GetNativePathString(path);
  m_refusal.clear();
  bool opened = false;
  {
    HDF5LibraryLock lock;
    HDF5Initialise();
    opened = ReadMetadata(native);
  }
  // ReadMetadata can stop at any step with identifiers open and counts set. Undoing that here lets
  // its steps return without cleaning up.
  if (!opened) {
    Close();
    m_size = glm::ivec3(0);
    m_frameCount = 0;
    m_layerCount = 0;
    m_fileChannels = 0;
    m_includedChannels.clear();
  }
  return opened;
}

// Returns false so that a failed check can log, keep the cause and leave in one statement. The
// kept cause has no path in it.
bool ImarisFile::Refuse(const std::string& path, const std::string& cause) {
  LOG_ERROR("%s: %s", path.c_str(), cause.c_str());
  m_refusal = cause;
  return false;
}

bool ImarisFile::ReadMetadata(const std::string& path) {
  if (H5Fis_hdf5(path.c_str()) <= 0) return Refuse(path, "not an HDF5 file");
  std::string cause;
  m_fileId = HDF5OpenFile(path, cause);
  if (m_fileId < 0) return Refuse(path, cause.empty() ? "Can not open file!" : cause);
  if (!HDF5LinkExists(m_fileId, "DataSet") || !HDF5LinkExists(m_fileId, "DataSetInfo"))
    return Refuse(path, "the groups DataSet and DataSetInfo are missing");
  m_dataSetGroup = H5Gopen2(m_fileId, "DataSet", H5P_DEFAULT);
  m_dataSetInfoGroup = H5Gopen2(m_fileId, "DataSetInfo", H5P_DEFAULT);
  if (m_dataSetGroup < 0 || m_dataSetInfoGroup < 0)
    return Refuse(path, "the groups DataSet and DataSetInfo cannot be opened");
  m_layerCount = 0;
  // Levels are counted from 0 up to the first gap, so a level behind a missing one is not used.
  while (m_layerCount < kMostLayers &&
         HDF5LinkExists(m_dataSetGroup, "ResolutionLevel " + std::to_string(m_layerCount)))
    ++m_layerCount;
  // Success proves that channel 0 of the first time point exists at full resolution, so the count
  // that follows is at least 1. Channels are counted there alone; CheckFullResolution later
  // demands them in every time point.
  if (!ReadDataType(path)) return false;
  m_fileChannels = 0;
  while (HDF5LinkExists(m_dataSetGroup, LevelPath(0, 0, m_fileChannels))) ++m_fileChannels;
  std::string timePoints;
  if (!HDF5LinkExists(m_dataSetInfoGroup, "TimeInfo"))
    return Refuse(path, "the group DataSetInfo/TimeInfo is missing");
  HDF5Handle timeInfo(H5Gopen2(m_dataSetInfoGroup, "TimeInfo", H5P_DEFAULT), H5Gclose);
  if (!ReadText(timeInfo.Get(), "FileTimePoints", timePoints) ||
      !ParseInt(timePoints, m_frameCount) || m_frameCount < 1)
    return Refuse(path, "FileTimePoints is missing or not a positive number");
  WarnOfUncountedTimePoints(m_dataSetGroup, m_frameCount, path);
  SelectChannels({}, m_fileChannels, m_includedChannels);
  // The order matters: the check compares each data set with m_size, which ReadImageAttributes
  // sets.
  return ReadImageAttributes(path) && CheckFullResolution(path);
}

bool ImarisFile::CheckFullResolution(const std::string& path) {
  hsize_t length = 0;
  H5Fget_filesize(m_fileId, &length);
  HDF5SampleType first;
  // Only resolution level 0 is checked. A data set missing at a coarser level shows when a block
  // of it is read.
  for (int frame = 0; frame < m_frameCount; ++frame)
    for (int channel = 0; channel < m_fileChannels; ++channel) {
      const std::string name = "DataSet/" + LevelPath(0, frame, channel) + "/Data";
      if (!HDF5LinkExists(m_fileId, name)) return Refuse(path, name + " is missing");
      HDF5Handle data(H5Dopen2(m_fileId, name.c_str(), H5P_DEFAULT), H5Dclose);
      if (!data.Valid()) return Refuse(path, name + " cannot be opened");
      const std::string cause = HDF5DataSetRefusal(data.Get(), name, m_size, length);
      if (!cause.empty()) return Refuse(path, cause);
      // Read as the first one's type, another's samples would be clipped.
      const HDF5SampleType type = HDF5SampleTypeOf(data.Get());
      if (frame == 0 && channel == 0) first = type;
      // Class, width and sign must all agree, so int16 next to uint16 is refused, and so is a
      // 64-bit float next to a 32-bit one.
      if (type != first) {
        return Refuse(path, name + " holds " + type.Words() + " samples, not the " + first.Words() +
                                " ones of the first data set");
      }
    }
  return true;
}

bool ImarisFile::ReadDataType(const std::string& path) {
  const std::string first = LevelPath(0, 0, 0) + "/Data";
  if (!HDF5LinkExists(m_dataSetGroup, first))
    return Refuse(path, "DataSet/" + first + " is missing");
  HDF5Handle data(H5Dopen2(m_dataSetGroup, first.c_str(), H5P_DEFAULT), H5Dclose);
  HDF5Handle type(data.Valid() ? H5Dget_type(data.Get()) : -1, H5Tclose);
  // A data set or type that cannot be opened becomes class H5T_NO_CLASS with 0 bytes, matches
  // neither case below and ends in the refusal.
  const H5T_class_t typeClass = type.Valid() ? H5Tget_class(type.Get()) : H5T_NO_CLASS;
  const size_t bytes = type.Valid() ? H5Tget_size(type.Get()) : 0;
  m_signed = false;
  if (typeClass == H5T_FLOAT && (bytes == 4 || bytes == 8)) {
    // HDF5 converts doubles to the float samples read.
    m_dataType = ProjectIO::FLOAT;
    return true;
  }
  if (typeClass == H5T_INTEGER && (bytes == 1 || bytes == 2 || bytes == 4)) {
    // The sign is kept apart from the width: int16 gives UINT16 with m_signed true. Integers of 8
    // bytes are not accepted.
    m_dataType = bytes == 1 ? ProjectIO::UINT8 : bytes == 2 ? ProjectIO::UINT16 : ProjectIO::UINT32;
    m_signed = H5Tget_sign(type.Get()) == H5T_SGN_2;
    return true;
  }
  return Refuse(path, "Data type is not supported (HDF5 class " +
                          std::to_string(static_cast<int>(typeClass)) + ", " +
                          std::to_string(bytes) + " bytes)");
}

bool ImarisFile::ReadImageAttributes(const std::string& path) {
  if (!HDF5LinkExists(m_dataSetInfoGroup, "Image"))
    return Refuse(path, "the group DataSetInfo/Image is missing");
  HDF5Handle image(H5Gopen2(m_dataSetInfoGroup, "Image", H5P_DEFAULT), H5Gclose);
  const char* kSizeNames[3] = {"X", "Y", "Z"};
  for (int axis = 0; axis < 3; ++axis) {
    std::string text;
    if (!ReadText(image.Get(), kSizeNames[axis], text) || !ParseInt(text, m_size[axis]) ||
        m_size[axis] < 1) {
      return Refuse(path, std::string("the image size ") + kSizeNames[axis] +
                              " is missing or not a positive number");
    }
  }
  glm::vec3 low, high;
  const char* kMinNames[3] = {"ExtMin0", "ExtMin1", "ExtMin2"};
  const char* kMaxNames[3] = {"ExtMax0", "ExtMax1", "ExtMax2"};
  for (int axis = 0; axis < 3; ++axis) {
    std::string minText, maxText;
    if (!ReadText(image.Get(), kMinNames[axis], minText) || !ParseFloat(minText, low[axis]) ||
        !ReadText(image.Get(), kMaxNames[axis], maxText) || !ParseFloat(maxText, high[axis])) {
      return Refuse(path, std::string("the image extent ") + kMinNames[axis] + "/" +
                              kMaxNames[axis] + " is missing or not a number");
    }
  }
  m_originShift = -low;
  // Each size was checked to be at least 1, so the division is defined. An extent from -10 to 90
  // over 200 voxels gives a shift of 10 and a voxel of 0.5.
  m_voxelDimensions = (high - low) / glm::vec3(m_size);
  std::string unit;
  if (!ReadText(image.Get(), "Unit", unit)) return Refuse(path, "the image unit is missing");
  // Only the first word of the unit is kept.
  std::istringstream words(unit);
  words >> m_voxelUnit;
  // The micro sign is written as the single Latin-1 byte B5, not as UTF-8.
  if (m_voxelUnit == "um") m_voxelUnit = "\xB5m";
  return true;
}

ProjectIO::Channels ImarisFile::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(m_includedChannels.size());
}

void ImarisFile::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, m_fileChannels, m_includedChannels);
}

std::vector<std::string> ImarisFile::GetChannelNames() {
  std::vector<std::string> names;
  const std::vector<int>& channels = m_includedChannels;
  HDF5LibraryLock lock;
  // The label counts positions in the selection, while the group is looked up by the file's
  // number: for the selection {2, 0}, "Channel 1: " is followed by the name of the file's channel
  // 2.
  for (size_t k = 0; k < channels.size(); ++k) {
    std::string name;
    const std::string group = "Channel " + std::to_string(channels[k]);
    if (m_dataSetInfoGroup >= 0 && HDF5LinkExists(m_dataSetInfoGroup, group)) {
      HDF5Handle info(H5Gopen2(m_dataSetInfoGroup, group.c_str(), H5P_DEFAULT), H5Gclose);
      if (info.Valid() && !ReadText(info.Get(), "Name", name)) name.clear();
    }
    // A channel without a group or a name still gets an entry, since HDF5Reader::GetChannelNames
    // expects one per selected channel.
    names.push_back("Channel " + std::to_string(k + 1) + ": " + name);
  }
  return names;
}

Raster ImarisFile::ReadBlockOfChannel(glm::ivec3 offset, glm::ivec3 size, int frame, int channel,
                                      int layer) {
  Raster raster = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
  // A negative offset is refused because the conversion to the unsigned hsize_t would turn it into
  // a huge start position.
  if (!raster.Valid() || glm::any(glm::lessThan(offset, glm::ivec3(0)))) {
    LOG_ERROR("Imaris read at (%d, %d, %d) size (%d, %d, %d) refused", offset.x, offset.y, offset.z,
              size.x, size.y, size.z);
    return Raster();
  }
  // Decided before the layer and the channel are looked at, so a frame out of range gives zeros
  // whatever those are.
  if (frame < 0 || frame >= m_frameCount) return raster;
  if (layer < 0 || layer >= m_layerCount || channel < 0 || channel >= m_fileChannels) {
    LOG_ERROR("Wrong resolution layer %d or channel %d", layer, channel);
    return Raster();
  }
  // Taken only now, since the checks and the allocation above do not call the library.
  HDF5LibraryLock lock;
  const std::string path = LevelPath(layer, frame, channel) + "/Data";
  if (!HDF5LinkExists(m_dataSetGroup, path)) {
    LOG_ERROR("DataSet/%s is missing", path.c_str());
    return Raster();
  }
  HDF5Handle data(H5Dopen2(m_dataSetGroup, path.c_str(), H5P_DEFAULT), H5Dclose);
  HDF5Handle fileSpace(data.Valid() ? H5Dget_space(data.Get()) : -1, H5Sclose);
  hsize_t dims[3] = {0, 0, 0};
  if (!fileSpace.Valid() || H5Sget_simple_extent_ndims(fileSpace.Get()) != 3 ||
      H5Sget_simple_extent_dims(fileSpace.Get(), dims, nullptr) != 3) {
    LOG_ERROR("DataSet/%s is not a three-dimensional data set", path.c_str());
    return Raster();
  }
  // What of the box lies inside the data set; the rest stays zero.
  const hsize_t start[3] = {hsize_t(offset.z), hsize_t(offset.y), hsize_t(offset.x)};
  hsize_t count[3];
  const int wanted[3] = {size.z, size.y, size.x};
  // For a dimension of 100, a start of 90 and 32 wanted, 10 are read. A start at or past the end
  // gives 0; without that test the unsigned subtraction would wrap.
  for (int i = 0; i < 3; ++i)
    count[i] = start[i] >= dims[i] ? 0 : std::min<hsize_t>(dims[i] - start[i], hsize_t(wanted[i]));
  // Slices are repeated only when the whole data set has fewer of them than the block: 40 slices
  // for a block of 64 at layer 1 give factor 2. At layer 0 the factor is 1 in either case.
  const int factor = dims[0] < hsize_t(size.z) ? 1 << layer : 1;
  // A box entirely outside the data set skips the read and is still a valid result, not an error.
  if (count[0] > 0 && count[1] > 0 && count[2] > 0) {
    // The raster's rows are padded to 4 bytes, which is a whole number of
    // samples: read straight into it through a padded memory space.
    const hsize_t rowSamples = raster.GetScanLineSizeAligned() / raster.GetBytesPerVoxel();
    // A row of 10 8-bit samples takes 12 bytes, so the memory space is 12 wide while count selects
    // 10; the last two are padding and stay untouched.
    const hsize_t memoryDims[3] = {hsize_t(size.z), hsize_t(size.y), rowSamples};
    const hsize_t memoryStart[3] = {0, 0, 0};
    HDF5Handle memorySpace(H5Screate_simple(3, memoryDims, nullptr), H5Sclose);
    // Both selections use the same count, as the library requires equal numbers of elements on the
    // two sides.
    const bool selected =
        H5Sselect_hyperslab(fileSpace.Get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
        H5Sselect_hyperslab(memorySpace.Get(), H5S_SELECT_SET, memoryStart, nullptr, count,
                            nullptr) >= 0;
    if (!selected || H5Dread(data.Get(), MemoryType(m_dataType, m_signed), memorySpace.Get(),
                             fileSpace.Get(), H5P_DEFAULT, raster.GetData()) < 0) {
      LOG_ERROR("DataSet/%s: the block at (%d, %d, %d) cannot be read", path.c_str(), offset.x,
                offset.y, offset.z);
      return Raster();
    }
    // count[0] is the number of slices really read; RepeatSlices uses it to tell sources that
    // exist from those that do not.
    if (factor > 1) RepeatSlices(raster, static_cast<int>(count[0]), factor);
  }
  // Comes after the repetition, so that copied slices are shifted just as their sources are.
  if (m_signed) raster.FixSigned();
  return raster;
}

Raster ImarisFile::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  return ReadBlock(offset, size, frame, 0);
}

Raster ImarisFile::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame, int layer) {
  std::vector<Raster> rasters;
  // One channel that fails voids the whole block, so a caller cannot mistake a partial result for
  // a full one. The lock is taken per channel, so another thread's read may run in between.
  for (int channel : m_includedChannels) {
    rasters.push_back(ReadBlockOfChannel(offset, size, frame, channel, layer));
    if (!rasters.back().Valid()) return Raster();
  }
  return CombineChannels(rasters);
}
