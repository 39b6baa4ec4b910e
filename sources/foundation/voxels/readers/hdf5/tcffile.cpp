/*
 * Opens the "Data/3D" or "Data/3DFL" image of an HDF5 file and serves boxes of its samples as
 * rasters. OpenFile picks the group, reads sizes and resolutions, opens the data sets of each
 * channel, settles one sample type and checks every data set against it before any block is read.
 * The ids stay open in `m_channels`, indexed by channel and then frame, until Close releases them.
 * A step that fails returns false up to OpenFile, which closes whatever was opened. The private
 * readers expect the caller to hold the HDF5 lock, except ReadChannel, which takes it itself.
 */
#include "foundation/voxels/readers/hdf5/tcffile.h"

#include <algorithm>
#include <cstdio>
#include <glm/glm.hpp>
#include <iterator>
#include <map>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/hdf5/hdf5support.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Given both as cause and as notice, when neither image group exists and when no frame could be
// opened.
constexpr const char* kNoImage = "This TCF file has no 3D data.";

// These overloads pick the HDF5 memory type from the C++ type of the variable read into; the
// argument's value is not used. The size must match exactly, since H5Aread writes that many bytes:
// a `short` would select the 4-byte overload.
hid_t MemoryTypeOf(const int&) { return H5T_NATIVE_INT32; }
hid_t MemoryTypeOf(const float&) { return H5T_NATIVE_FLOAT; }

// The cause of refusing an attribute of `values` values, other than one.
std::string SeveralValues(const char* name, hssize_t values) {
  return std::string("the TCF attribute ") + name + " holds " + std::to_string(values) + " values, not one";
}

// Links of a group whose names are `prefix` then a number written as
// `format` (no other text); by number.
struct NumberedLinks {
  const char* prefix;
  const char* format;
  // Ordered by number and not by text, so "CH10" follows "CH2".
  std::map<long, std::string> names;
};

// Callback of H5Literate, with `data` pointing to the NumberedLinks to fill. It returns 0 for
// skipped links too, because any other value would end the listing early.
herr_t CollectNumbered(hid_t, const char* name, const H5L_info_t*, void* data) {
  auto& links = *static_cast<NumberedLinks*>(data);
  const std::string text = name;
  const std::string prefix = links.prefix;
  // At least one character must follow the prefix: a link named just "CH" would leave std::stol an
  // empty text, on which it throws.
  if (text.size() <= prefix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
      text.size() > prefix.size() + 10)
    return 0;
  const std::string digits = text.substr(prefix.size());
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 0;
  const long number = std::stol(digits);
  char written[32];
  std::snprintf(written, sizeof(written), links.format, int(number));
  // Writing the number back and comparing admits a single spelling per number, so two links cannot
  // compete for one entry. With "%d", "CH07" gives "7", which differs from "07", and is passed
  // over; with "%06d", "000007" is kept and "7" is not.
  if (digits == written) links.names[number] = text;
  return 0;
}

// The numbered links of `group`, by number; false when the group cannot
// be listed.
bool ListNumbered(hid_t group, NumberedLinks& links) {
  hsize_t index = 0;
  return H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, &index, &CollectNumbered, &links) >= 0;
}

// Leaves out the links numbered `count` or more, which the image's
// attribute `counter` does not count, with a warning naming them ("the TCF
// data sets 000002 and 000003 are past the image's DataCount of 2 and left
// out"); `what` names the links.
void LeaveOutUncounted(NumberedLinks& links, int count, const char* counter, const char* what,
                       const std::string& path) {
  // Numbers start at 0, so a count of 2 keeps 0 and 1. A count of 0 or less removes every link.
  const auto first = links.names.lower_bound(count);
  if (first == links.names.end()) return;
  std::string names;
  for (auto link = first; link != links.names.end(); ++link) {
    const bool last = std::next(link) == links.names.end();
    names += (link == first ? "" : last ? " and " : ", ") + link->second;
  }
  LOG_WARNING("%s: the TCF %s %s are past the image's %s of %d and left out", path.c_str(), what, names.c_str(),
              counter, count);
  links.names.erase(first, links.names.end());
}

// Why the samples of `dataSet` (named `name`) cannot be read as the
// unsigned `type` its ScalarType `scalarType` names, or "": reading
// converts them, clipping or wrapping what `type` cannot hold.
std::string SampleTypeRefusal(hid_t dataSet, const std::string& name, ProjectIO::DataType type, int scalarType) {
  const HDF5SampleType stored = HDF5SampleTypeOf(dataSet);
  if (stored.typeClass == H5T_NO_CLASS) return name + ": the sample type cannot be read";
  // Any type but UINT8 is taken as two bytes wide, so FLOAT must not be passed in; CheckDataSets
  // tests for it first.
  const HDF5SampleType named{H5T_INTEGER, size_t(type == ProjectIO::UINT8 ? 1 : 2), false};
  if (stored == named) return "";
  return name + " holds " + stored.Words() + " samples, not the " + named.Words() + " ones its ScalarType " +
         std::to_string(scalarType) + " names";
}

hid_t MemoryType(ProjectIO::DataType type) {
  switch (type) {
    case ProjectIO::UINT8: return H5T_NATIVE_UINT8;
    case ProjectIO::UINT16: return H5T_NATIVE_UINT16;
    default: return H5T_NATIVE_FLOAT;
  }
}

}  // namespace

// Reads an attribute of exactly one value. `value` changes only on kRead, so a caller's default
// survives the other results. On kRefused the cause is already logged and stored, and the caller
// just returns false; kMissing leaves it to the caller whether the attribute is needed.
template <typename T>
TCFFile::Attribute TCFFile::ReadAttribute(int64_t object, const char* name, T& value,
                                          const std::string& path) {
  if (H5Aexists(object, name) <= 0) return Attribute::kMissing;
  HDF5Handle attribute(H5Aopen(object, name, H5P_DEFAULT), H5Aclose);
  HDF5Handle space(attribute.Valid() ? H5Aget_space(attribute.Get()) : -1, H5Sclose);
  // An attribute with an empty space has 0 values and is refused like one with several.
  const hssize_t values = space.Valid() ? H5Sget_simple_extent_npoints(space.Get()) : -1;
  if (values < 0) return Attribute::kMissing;
  // Read whole, an attribute of several values would overrun `read`.
  if (values != 1) {
    Refuse(path, SeveralValues(name, values));
    return Attribute::kRefused;
  }
  // The read goes to a local, so one that fails cannot leave `value` half changed. It is then
  // reported as missing.
  T read{};
  if (H5Aread(attribute.Get(), MemoryTypeOf(read), &read) < 0) return Attribute::kMissing;
  value = read;
  return Attribute::kRead;
}

TCFFile::~TCFFile() { Close(); }

// Releases data sets, then groups, then the file, and returns the members to their unopened state,
// so calling it again is harmless. `m_notice`, `m_refusal` and `m_bothImages` are left alone on
// purpose of order: OpenFile calls this after a failure, and they still have to tell the caller
// why.
void TCFFile::Close() {
  HDF5LibraryLock lock;
  for (const std::vector<int64_t>& dataSets : m_channels)
    for (int64_t dataSet : dataSets) H5Dclose(dataSet);
  for (int64_t group : m_groups) H5Gclose(group);
  if (m_file >= 0) H5Fclose(m_file);
  m_channels.clear();
  m_groups.clear();
  m_file = -1;
  m_frameCount = 0;
  m_size = glm::ivec3(0);
  // An axis whose resolution attribute is missing keeps this 1.
  m_voxelDimensions = glm::vec3(1.0f);
  m_dataType = ProjectIO::FLOAT;
  m_includedChannels.clear();
}

// Drops any image already open, even when the new one then fails to open.
bool TCFFile::OpenFile(std::string path, Image image) {
  Close();
  m_bothImages = false;
  m_notice.clear();
  m_refusal.clear();
  bool opened = false;
  {
    // The block ends this lock before the Close below takes its own.
    HDF5LibraryLock lock;
    HDF5Initialise();
    opened = ReadFile(NQ::FileSystem::GetNativePathString(path), image);
  }
  // Ids go into the members as soon as they are opened, so this one call cleans up after a failure
  // at any step.
  if (!opened) Close();
  return opened;
}

// Always returns false, so that a caller can log, record the cause and fail in one return
// statement.
bool TCFFile::Refuse(const std::string& path, const std::string& cause) {
  LOG_ERROR("%s: %s", path.c_str(), cause.c_str());
  m_refusal = cause;
  return false;
}

bool TCFFile::RefuseWithNotice(const std::string& path, const std::string& cause,
                               const std::string& notice) {
  m_notice = notice;
  return Refuse(path, cause);
}

bool TCFFile::ReadFile(const std::string& path, Image image) {
  std::string cause;
  // When the signature test fails, HDF5OpenFile is not called, `cause` stays empty and `m_file`
  // stays -1, which Close skips.
  if (H5Fis_hdf5(path.c_str()) <= 0 || (m_file = HDF5OpenFile(path, cause)) < 0)
    return RefuseWithNotice(path, cause.empty() ? "not an HDF5 file" : cause,
                            "Failed to open TCF file");
  const bool hasRI = HDF5LinkExists(m_file, "Data/3D");
  const bool hasFL = HDF5LinkExists(m_file, "Data/3DFL");
  if (!hasRI && !hasFL) return RefuseWithNotice(path, kNoImage, kNoImage);
  m_refractiveIndex = hasRI;
  // `image` matters only when both groups exist; with one, that one is opened whatever was asked
  // for. For Image::Either with both, the open fails with no refusal recorded and `m_bothImages`
  // set, which tells this case from a bad file.
  if (hasRI && hasFL) {
    if (image == Image::Either) {
      m_bothImages = true;
      return false;
    }
    m_refractiveIndex = image == Image::RI;
  }
  const char* name = m_refractiveIndex ? "Data/3D" : "Data/3DFL";
  const hid_t group = H5Gopen2(m_file, name, H5P_DEFAULT);
  if (group < 0) return Refuse(path, std::string("the group ") + name + " cannot be opened");
  m_groups.push_back(group);
  return ReadImage(group, path);
}

// Reads the image's attributes, opens its data sets and checks them. The order matters: the sizes
// must be known for CheckDataSets, and ReadDataType needs at least one open data set.
bool TCFFile::ReadImage(int64_t group, const std::string& path) {
  const char* kSizes[3] = {"SizeX", "SizeY", "SizeZ"};
  const char* kResolutions[3] = {"ResolutionX", "ResolutionY", "ResolutionZ"};
  for (int axis = 0; axis < 3; ++axis) {
    const Attribute size = ReadAttribute(group, kSizes[axis], m_size[axis], path);
    if (size == Attribute::kRefused) return false;
    if (size == Attribute::kMissing || m_size[axis] < 1)
      return Refuse(path, std::string("the TCF image's ") + kSizes[axis] +
                              " is missing or not positive");
    float resolution = 0.0f;
    const Attribute read = ReadAttribute(group, kResolutions[axis], resolution, path);
    if (read == Attribute::kRefused) return false;
    // As the file gives it: one that is not a length is the conversion's
    // to warn of and replace.
    if (read == Attribute::kRead) m_voxelDimensions[axis] = resolution;
  }
  // Without a count, every frame and channel found is read.
  int dataCount = 0, channelCount = 0;
  const Attribute frames = ReadAttribute(group, "DataCount", dataCount, path);
  if (frames == Attribute::kRefused) return false;
  // Kept apart from the value, so that a DataCount of 0 leaves out all frames while a missing one
  // leaves out none.
  const bool framesCounted = frames == Attribute::kRead;
  // The "Data/3D" group holds its frames directly and makes one channel; "Data/3DFL" holds a "CH"
  // group per channel with the frames inside.
  if (m_refractiveIndex) {
    m_channels.emplace_back();
    if (!OpenFrames(group, m_channels.back(), framesCounted, dataCount, path)) return false;
  } else {
    const Attribute read = ReadAttribute(group, "Channels", channelCount, path);
    if (read == Attribute::kRefused) return false;
    NumberedLinks channels{"CH", "%d", {}};
    if (!ListNumbered(group, channels)) return Refuse(path, "the TCF channel groups cannot be listed");
    if (read == Attribute::kRead) LeaveOutUncounted(channels, channelCount, "Channels", "channel groups", path);
    // Without a Channels attribute `channelCount` is 0 and this cannot warn.
    if (int(channels.names.size()) < channelCount)
      LOG_WARNING("%s: %zu of the TCF file's %d channel groups found", path.c_str(),
                  channels.names.size(), channelCount);
    for (const auto& [number, name] : channels.names) {
      const hid_t channel = H5Gopen2(group, name.c_str(), H5P_DEFAULT);
      // A channel group that will not open is skipped, so indices into `m_channels` are positions
      // and not the numbers in the names: with CH0 and CH2 opened, CH2 is channel 1.
      if (channel < 0) continue;
      m_groups.push_back(channel);
      // Added before its frames are opened, so that Close finds them if a later step fails.
      m_channels.emplace_back();
      if (!OpenFrames(channel, m_channels.back(), framesCounted, dataCount, path)) return false;
    }
  }
  // The shortest channel sets the frame count, which makes any frame below it valid in every
  // channel: with 5 and 4 data sets it is 4. The starting value survives only when there are no
  // channels, which is refused just below.
  m_frameCount = INT32_MAX;
  for (const std::vector<int64_t>& dataSets : m_channels)
    m_frameCount = std::min(m_frameCount, int(dataSets.size()));
  if (m_channels.empty() || m_frameCount == 0) return RefuseWithNotice(path, kNoImage, kNoImage);
  if (m_frameCount < dataCount)
    LOG_WARNING("%s: %d of the TCF image's %d frames found", path.c_str(), m_frameCount, dataCount);
  SelectChannels({}, int(m_channels.size()), m_includedChannels);
  // The type comes first because CheckDataSets compares the samples with `m_dataType`.
  return ReadDataType(path) && CheckDataSets(path);
}

// Tests every open data set, including those past `m_frameCount`, and refuses the whole image at
// the first that fails.
bool TCFFile::CheckDataSets(const std::string& path) {
  hsize_t length = 0;
  H5Fget_filesize(m_file, &length);
  for (const std::vector<int64_t>& dataSets : m_channels)
    for (int64_t dataSet : dataSets) {
      char name[256] = {};
      H5Iget_name(dataSet, name, sizeof(name));
      std::string cause = HDF5DataSetRefusal(dataSet, name, m_size, length);
      // Float, read without a ScalarType, holds any sample exactly enough.
      if (cause.empty() && m_dataType != ProjectIO::FLOAT)
        cause = SampleTypeRefusal(dataSet, name, m_dataType, m_dataType == ProjectIO::UINT16 ? 0 : 1);
      if (!cause.empty()) return Refuse(path, cause);
    }
  return true;
}

// Appends the group's frames to `dataSets` in number order. Finding none still returns true;
// ReadImage refuses the image when a channel has no frames.
bool TCFFile::OpenFrames(int64_t group, std::vector<int64_t>& dataSets, bool counted, int dataCount,
                         const std::string& path) {
  NumberedLinks frames{"", "%06d", {}};
  if (!ListNumbered(group, frames)) return Refuse(path, "the TCF frames cannot be listed");
  if (counted) LeaveOutUncounted(frames, dataCount, "DataCount", "data sets", path);
  for (const auto& [number, name] : frames.names) {
    const hid_t dataSet = H5Dopen2(group, name.c_str(), H5P_DEFAULT);
    // A data set that will not open leaves no gap: if 000001 fails, 000002 becomes frame 1.
    if (dataSet >= 0) dataSets.push_back(dataSet);
  }
  return true;
}

// The first frame of the first channel speaks for the whole image, so ReadImage must have ruled
// out empty channels before this call.
bool TCFFile::ReadDataType(const std::string& path) {
  int scalarType = 0;
  const Attribute read = ReadAttribute(m_channels.front().front(), "ScalarType", scalarType, path);
  if (read == Attribute::kRefused) return false;
  if (read == Attribute::kMissing) {
    m_dataType = ProjectIO::FLOAT;
    return true;
  }
  if (scalarType != 0 && scalarType != 1) {
    const std::string unrecognised = "Unrecognized data type: " + std::to_string(scalarType);
    return RefuseWithNotice(path, unrecognised, unrecognised);
  }
  m_dataType = scalarType == 0 ? ProjectIO::UINT16 : ProjectIO::UINT8;
  return true;
}

// Reports at most 4, although ReadBlock reads every included channel.
ProjectIO::Channels TCFFile::GetChannelsCount() const {
  return static_cast<ProjectIO::Channels>(std::min<size_t>(m_includedChannels.size(), 4));
}

void TCFFile::SetIncludedChannels(const std::vector<int>& channels) {
  SelectChannels(channels, int(m_channels.size()), m_includedChannels);
}

std::string TCFFile::GetVoxelUnit() const { return kMicrometreUnit; }

// Reads a box of one data set into a raster of the full `size`. Parts outside the image are not
// written and keep what ConstructEmpty gave them; an invalid raster means failure.
Raster TCFFile::ReadChannel(glm::ivec3 offset, glm::ivec3 size, int64_t dataSet) const {
  Raster raster = Raster::ConstructEmpty(
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
  // A negative offset is refused before the conversion to the unsigned hsize_t, where it would
  // become a huge start.
  if (!raster.Valid() || glm::any(glm::lessThan(offset, glm::ivec3(0)))) {
    LOG_ERROR("TCF read at (%d, %d, %d) size (%d, %d, %d) refused", offset.x, offset.y, offset.z,
              size.x, size.y, size.z);
    return Raster();
  }
  HDF5LibraryLock lock;
  HDF5Handle fileSpace(H5Dget_space(dataSet), H5Sclose);
  hsize_t dims[3] = {0, 0, 0};
  if (!fileSpace.Valid() || H5Sget_simple_extent_ndims(fileSpace.Get()) != 3 ||
      H5Sget_simple_extent_dims(fileSpace.Get(), dims, nullptr) != 3) {
    LOG_ERROR("Failed to read block from tcf file");
    return Raster();
  }
  // What of the box lies inside both the image and the data set.
  const hsize_t start[3] = {hsize_t(offset.z), hsize_t(offset.y), hsize_t(offset.x)};
  // HDF5 lists the slowest axis first, so all the arrays here run z, y, x while the glm vectors
  // run x, y, z.
  const hsize_t limit[3] = {std::min<hsize_t>(dims[0], m_size.z),
                            std::min<hsize_t>(dims[1], m_size.y),
                            std::min<hsize_t>(dims[2], m_size.x)};
  const int wanted[3] = {size.z, size.y, size.x};
  // `start` is compared before subtracting because the unsigned difference would wrap. On an axis
  // of 100, offset 90 with size 32 gives 10 samples, and offset 120 gives 0.
  hsize_t count[3];
  for (int i = 0; i < 3; ++i)
    count[i] =
        start[i] >= limit[i] ? 0 : std::min<hsize_t>(limit[i] - start[i], hsize_t(wanted[i]));
  // A box wholly outside is no error: the raster is returned valid, with nothing read into it.
  if (count[0] == 0 || count[1] == 0 || count[2] == 0) return raster;
  // The raster's rows are padded to 4 bytes, a whole number of samples:
  // read straight into it through a padded memory space.
  const hsize_t rowSamples = raster.GetScanLineSizeAligned() / raster.GetBytesPerVoxel();
  // The last extent is the padded row length in samples: a row of 5 16-bit samples takes 10 bytes,
  // padded to 12, so 6. Using `size.x` would shift each row after the first.
  const hsize_t memoryDims[3] = {hsize_t(size.z), hsize_t(size.y), rowSamples};
  const hsize_t memoryStart[3] = {0, 0, 0};
  HDF5Handle memorySpace(H5Screate_simple(3, memoryDims, nullptr), H5Sclose);
  // The chain stops at a failed selection, so H5Dread runs only with both boxes set. They share
  // `count`, as HDF5 needs equally many samples on either side.
  const bool read =
      H5Sselect_hyperslab(fileSpace.Get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
      H5Sselect_hyperslab(memorySpace.Get(), H5S_SELECT_SET, memoryStart, nullptr, count,
                          nullptr) >= 0 &&
      H5Dread(dataSet, MemoryType(m_dataType), memorySpace.Get(), fileSpace.Get(), H5P_DEFAULT,
              raster.GetData()) >= 0;
  if (!read) {
    LOG_ERROR("Failed to read block from tcf file");
    return Raster();
  }
  return raster;
}

// Reads the box from each included channel at one frame and joins the rasters in the order of
// `m_includedChannels`. If one channel fails, the whole block does.
Raster TCFFile::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (frame < 0 || frame >= m_frameCount || m_includedChannels.empty()) {
    LOG_ERROR("TCF frame %d is not in the image", frame);
    return Raster();
  }
  std::vector<Raster> rasters;
  for (int channel : m_includedChannels) {
    rasters.push_back(ReadChannel(offset, size, m_channels[channel][frame]));
    if (!rasters.back().Valid()) return Raster();
  }
  return CombineChannels(rasters);
}
