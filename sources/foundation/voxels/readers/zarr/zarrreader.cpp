/*
 * Opens an OME-Zarr image from its metadata and reads boxes of voxels out of its chunk files.
 * OpenFile picks format 2 or 3 by file name; either path parses the OME metadata first, which
 * settles the axes, voxel size and dataset folder, and then the array metadata, which depends on
 * those axes and fills the codec pipeline. ReadBlock afterwards works out which chunks a box
 * touches, and ReadChunk decodes the wanted part of a chunk through that pipeline. A failed open
 * leaves the volume size at zero, so later reads are refused.
 */
#include "foundation/voxels/readers/zarr/zarrreader.h"

#include <cstdint>

#include <json/json.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>

#include <glm/glm.hpp>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/shared/doublesamples.h"
#include "foundation/voxels/readers/shared/signedsamples.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "foundation/voxels/readers/zarr/codecs/bytescodec.h"
#include "foundation/voxels/readers/zarr/codecs/transposecodec.h"
#include "foundation/voxels/readers/zarr/codecs/zarrjson.h"
#include "foundation/voxels/readers/zarr/zarrmetadatafile.h"
#include "foundation/voxels/readers/zarr/zarrunitaxis.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kShapeMismatch = "OME-Zarr axes are different from Zarr shape.";
std::string MissingKey(const char* key) {
  return std::string("the \"") + key + "\" key is missing";
}

// The ids of a format-2 "filters" list, for naming them.
std::string FilterNames(const Json::Value& filters) {
  std::string names;
  for (const Json::Value& filter : filters) {
    const Json::Value& id = ZarrMember(filter, "id");
    names += (names.empty() ? "" : ", ") + (id.isString() ? id.asString() : std::string("?"));
  }
  return names;
}

// isInt is false beyond the 32-bit range, so an extent of 3000000000 is refused here and asInt
// cannot raise on extents that passed.
bool IsPositiveInt(const Json::Value& value) { return value.isInt() && value.asInt() > 0; }

// A dataset path stays inside the image's folder: relative, no "..".
bool IsContainedPath(const std::string& path) {
  // Backslashes and a drive letter count too, since on Windows they also lead away from the
  // image's folder.
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.size() > 1 && path[1] == ':') return false;
  // The parts between slashes are compared whole, so "a/../b" is refused while "a..b" passes.
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string part = path.substr(start, end == std::string::npos ? end : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// An OME unit as the engine states it: its text and what a length in the
// OME unit is multiplied by. Lengths below a nanometre (cryo-EM images
// measure in angstroms) are stated in nanometres.
struct UnitOfLength {
  const char* ome;
  const char* text;
  float factor;
};
// A scale of 5 in angstrom is stated as 0.5 nm. A unit that is not listed leaves the reader's unit
// and factor as they were.
constexpr UnitOfLength kUnits[] = {
    {"angstrom", "nm", 0.1f},   {"picometer", "nm", 0.001f}, {"nanometer", "nm", 1.0f},
    {"micrometer", kMicrometreUnit, 1.0f}, {"millimeter", "mm", 1.0f},
    {"centimeter", "cm", 1.0f}, {"meter", "m", 1.0f}};

// Whether an OME axis (an object, or a name alone) is of `type`, or
// untyped and named `name`.
bool IsAxisOf(const Json::Value& axis, const char* type, const char* name) {
  if (axis.isString()) return axis.asString() == name;
  // A typed axis is judged by its type alone: one named "t" with the type "space" is no time axis.
  return ZarrMember(axis, "type") == type ||
         (ZarrMember(axis, "type").isNull() && ZarrMember(axis, "name") == name);
}

bool IsTimeAxis(const Json::Value& axis) { return IsAxisOf(axis, "time", "t"); }

// A folder of images in groups 0, 1, ... (the layout bioformats2raw
// writes), whose own OME metadata has no multiscales.
bool IsImageSeries(const Json::Value& ome) {
  return !ZarrMember(ome, "bioformats2raw.layout").isNull() &&
         ZarrMember(ome, "multiscales").isNull();
}

// A float fill value as the reader keeps it: the float32 bits in the low
// four bytes. Numbers, null (0), "NaN", "Infinity" and "-Infinity".
bool ParseFloatFill(const Json::Value& value, int64_t& fill) {
  float number = 0.0f;
  if (value.isNumeric()) {
    number = NarrowToFloat(value.asDouble());
  } else if (value == "NaN") {
    number = std::numeric_limits<float>::quiet_NaN();
  } else if (value == "Infinity" || value == "-Infinity") {
    number = value == "Infinity" ? std::numeric_limits<float>::infinity()
                                 : -std::numeric_limits<float>::infinity();
  } else if (!value.isNull()) {
    return false;
  }
  // The bits are copied rather than the value converted, so 1.0 becomes 1065353216. Going through
  // an unsigned type keeps the upper four bytes of fill zero.
  uint32_t bits = 0;
  std::memcpy(&bits, &number, sizeof(bits));
  fill = bits;
  return true;
}

}  // namespace

// ReadBlock tests both values, so clearing them is enough to make it refuse reads after a failed
// open.
void ZarrReader::Reset() {
  m_volumeSize = glm::ivec3(0);
  m_frameCount = 0;
}

// Signed integers are held in the unsigned data type of the same width, so m_isSigned is needed to
// tell the two apart.
ProjectIO::SampleMapping ZarrReader::GetStoredSampleMapping() const {
  return SignedSampleMapping(m_dataType, m_isSigned);
}

// Puts the metadata file in front of a cause, relative to the image folder where it lies inside:
// with the folder "img/" and the file "img/0/.zarray" the text starts with "0/.zarray: ". The file
// the user opened gets no prefix.
std::string ZarrReader::Located(const std::string& cause) const {
  if (m_metadataPath == m_groupPath) return cause;
  const bool inside = m_metadataPath.compare(0, m_imageFolder.size(), m_imageFolder) == 0;
  return (inside ? m_metadataPath.substr(m_imageFolder.size()) : m_metadataPath) + ": " + cause;
}

// The notification shows the bare message, the refusal the located one. Where a codec helper has
// already shown its own notification, callers use Refuse directly, so that the user does not see
// the message twice.
bool ZarrReader::Reject(const std::string& message) {
  NotificationMessage("%s", message.c_str());
  return Refuse(Located(message));
}

// The isObject test has to come first, because jsoncpp raises when isMember is asked of a value of
// another type.
bool ZarrReader::Require(const Json::Value& object, const char* key) {
  return (object.isObject() && object.isMember(key)) || Reject(MissingKey(key));
}

bool ZarrReader::OpenFile(std::string path) {
  const std::filesystem::path file(path);
  const std::string parent = file.parent_path().string();
  // A bare file name has no parent; its folder stays empty, as adding a slash would point at the
  // root of the file system.
  m_imageFolder = parent.empty() ? "" : parent + "/";
  m_chunkFolder = m_imageFolder;
  // Equal paths tell Located that the trouble lies in the opened file itself; ReadMetadata moves
  // m_metadataPath on as further files are read.
  m_groupPath = m_metadataPath = path;
  m_format = file.filename() == "zarr.json" ? 3 : 2;
  bool opened = false;
  try {
    opened = m_format == 3 ? OpenFormat3(path) : OpenFormat2(path);
  } catch (const std::exception& error) {
    // Metadata of an unexpected shape: nothing may leave the open.
    opened = Reject(std::string("the metadata cannot be read: ") + error.what());
  }
  if (!opened) {
    LOG_ERROR("%s could not be opened as an OME-Zarr image", path.c_str());
    Reset();
    return false;
  }
  std::vector<int> channels;
  // The selection comes after the open because SetIncludedChannels checks it against
  // m_fileChannels, which the array metadata sets.
  for (int c = 0; c < std::min(m_fileChannels, kMostChannelsRead); ++c) channels.push_back(c);
  SetIncludedChannels(channels);
  if (m_fileChannels > kMostChannelsRead) Warn(LeftOutChannelsWarning(path, m_fileChannels));
  return true;
}

bool ZarrReader::ReadMetadata(const std::string& path, Json::Value& root,
                              const char* missingMessage) {
  // Set before the read, so that a refusal here or in the parsing that follows names this file.
  m_metadataPath = path;
  std::string cause;
  switch (ReadZarrMetadata(path, root, cause)) {
    case ZarrMetadataRead::Read: return true;
    case ZarrMetadataRead::Missing:
      return Reject(missingMessage != nullptr ? missingMessage : "the file is missing");
    case ZarrMetadataRead::Refused: break;
  }
  return Reject(cause);
}

// Moves the chunk folder into image 0 and replaces group with that image's own metadata. The
// dataset path is appended later: for the image folder "img/" and the dataset "0" the chunks lie
// under "img/0/0/".
bool ZarrReader::ReadFirstImage(const char* name, Json::Value& group) {
  m_chunkFolder += "0/";
  const std::string next = m_imageFolder + "1/" + name;
  if (NQ::FileSystem::IsFile(next, NQ::Location::WorkingDir))
    Warn(m_groupPath + ": the folder holds several images (0, 1, ...); the first, 0, is read");
  return ReadMetadata(m_chunkFolder + name, group,
                      "The folder's first image (0) is missing.");
}

bool ZarrReader::OpenFormat2(const std::string& path) {
  Json::Value attributes, array;
  if (!ReadMetadata(path, attributes, nullptr)) return false;
  if (IsImageSeries(attributes) && !ReadFirstImage(".zattrs", attributes)) return false;
  if (!ParseOmeMetadata(attributes)) return false;
  return ReadMetadata(m_chunkFolder + ".zarray", array,
                      ".zarray file containing essential array metadata is missing.") &&
         ParseArrayMetadataV2(array);
}

bool ZarrReader::OpenFormat3(const std::string& path) {
  Json::Value group, array;
  if (!ReadMetadata(path, group, nullptr)) return false;
  if (IsImageSeries(ZarrMember(ZarrMember(group, "attributes"), "ome")) &&
      !ReadFirstImage("zarr.json", group))
    return false;
  // Looked up only now, because ReadFirstImage may have parsed another document into group, which
  // ends the life of references into the old one.
  const Json::Value& ome = ZarrMember(ZarrMember(group, "attributes"), "ome");
  if (ome.isNull() || ZarrMember(group, "node_type") != "group")
    return Reject("Please open the group level zarr.json which contains the ome metadata.");
  if (!ParseOmeMetadata(ome)) return false;
  return ReadMetadata(m_chunkFolder + "zarr.json", array,
                      "Array level zarr.json containing essential array metadata is missing.") &&
         ParseArrayMetadataV3(array);
}

bool ZarrReader::ParseOmeMetadata(const Json::Value& ome) {
  if (!Require(ome, "multiscales")) return false;
  const Json::Value& multiscale = ZarrElement(ZarrMember(ome, "multiscales"), 0);
  // A multiscale that is no object skips Require and is caught by the dataset test below, instead
  // of being reported as a missing key.
  if (multiscale.isObject() && !Require(multiscale, "datasets")) return false;
  // Only the first dataset of the first multiscale is read; OME-Zarr lists datasets from the
  // highest resolution down.
  const Json::Value& dataset = ZarrElement(ZarrMember(multiscale, "datasets"), 0);
  if (!dataset.isObject()) return Reject("The OME metadata names no multiscale dataset.");
  // Axes come before scales, since ParseScales relies on m_unitZAt and m_unitFactor.
  if (!ParseMultiscaleAxes(multiscale)) return false;
  m_voxelSize = glm::vec3(1.0f);
  if (!ParseScales(multiscale, dataset)) return false;
  const Json::Value& datasetPath = ZarrMember(dataset, "path");
  if (datasetPath.isString() && !datasetPath.asString().empty()) {
    const std::string relative = datasetPath.asString();
    if (!IsContainedPath(relative))
      return Reject("The dataset path " + relative + " leaves the image's folder.");
    m_chunkFolder += relative + "/";
  }
  for (const Json::Value& channel : ZarrMember(ZarrMember(ome, "omero"), "channels")) {
    const Json::Value& label = ZarrMember(channel, "label");
    // An empty name keeps the list in step with the channel numbers; GetChannelNames puts a number
    // in its place.
    m_channelNames.push_back(label.isString() ? label.asString() : "");
  }
  return true;
}

bool ZarrReader::ParseMultiscaleAxes(const Json::Value& multiscale) {
  const Json::Value& version = ZarrMember(multiscale, "version");
  m_omeVersion = version.isString() ? version.asString() : "";
  // OME 0.1 and 0.2 name no axes: their images have all five.
  static const Json::Value kFiveAxes = [] {
    Json::Value axes(Json::arrayValue);
    for (const char* name : {"t", "c", "z", "y", "x"}) axes.append(name);
    return axes;
  }();
  // Only these two versions may leave the axes out; under any other version Require refuses the
  // image.
  const bool implicitAxes = (m_omeVersion == "0.1" || m_omeVersion == "0.2") &&
                            ZarrMember(multiscale, "axes").isNull();
  if (!implicitAxes && !Require(multiscale, "axes")) return false;
  return ParseAxes(implicitAxes ? kFiveAxes : ZarrMember(multiscale, "axes"));
}

bool ZarrReader::ParseAxes(const Json::Value& axes) {
  if (!axes.isArray() || axes.size() < 2 || axes.size() > 5)
    return Reject("The OME metadata must name two to five axes.");
  const int stored = static_cast<int>(axes.size());
  // Time and channels come first; an image of one plane has y and x only.
  int leading = 0;
  while (leading < stored &&
         (IsTimeAxis(axes[leading]) || IsAxisOf(axes[leading], "channel", "c")))
    ++leading;
  // Two axes after the leading ones are y and x, so a z of extent 1 is slotted in before them. For
  // c, y, x this gives leading 1, m_unitZAt 1 and m_axisCount 4, and later code can count on z, y
  // and x being the last three.
  m_unitZAt = stored - leading == 2 ? leading : -1;
  m_axisCount = stored + (m_unitZAt >= 0 ? 1 : 0);
  // Catches time and channel axes with nothing after them, and also five stored axes of which
  // three lead: the added z would make six.
  if (stored - leading < 2 || m_axisCount > 5)
    return Reject("The OME metadata must name two to five axes, y and x among them.");
  // Matters for four axes only, where the first is either time or channel. CheckShape takes it for
  // channels when this is false.
  m_firstAxisIsTime = m_axisCount == 4 && IsTimeAxis(axes[0]);
  // The unit of x, the last axis, stands for the other spatial axes too.
  const Json::Value& unit = ZarrMember(axes[stored - 1], "unit");
  for (const UnitOfLength& known : kUnits) {
    if (unit != known.ome) continue;
    m_voxelUnit = known.text;
    m_unitFactor = known.factor;
  }
  return true;
}

bool ZarrReader::ParseScales(const Json::Value& multiscale, const Json::Value& dataset) {
  // The multiscale's scale sets the size, the dataset's multiplies it.
  for (const Json::Value* owner : {&multiscale, &dataset}) {
    for (const Json::Value& transform : ZarrMember(*owner, "coordinateTransformations")) {
      if (ZarrMember(transform, "type") != "scale") continue;
      const Json::Value& scale = ZarrMember(transform, "scale");
      const int n = scale.isArray() ? static_cast<int>(scale.size()) : 0;
      const bool hasZ = m_unitZAt < 0;
      // Factors are read from the end of the list, so those of time and channels are ignored: [1,
      // 1, 2, 0.5, 0.5] gives 0.5, 0.5, 2 for x, y, z. Without a stored z two numbers are enough.
      if (n < (hasZ ? 3 : 2) || !scale[n - 1].isNumeric() || !scale[n - 2].isNumeric() ||
          (hasZ && !scale[n - 3].isNumeric()))
        return Reject("An OME scale transformation is not a list of numbers.");
      const glm::vec3 factors(scale[n - 1].asFloat(), scale[n - 2].asFloat(),
                              hasZ ? scale[n - 3].asFloat() : 1.0f);
      // The loop visits the multiscale first, so its plain assignment cannot wipe out a dataset's
      // factor. A multiscale factor of 2 and a dataset factor of 0.5 give 1.
      m_voxelSize = owner == &multiscale ? factors : m_voxelSize * factors;
    }
  }
  // The z of an image of one plane is no length.
  m_voxelSize *= glm::vec3(m_unitFactor, m_unitFactor, m_unitZAt < 0 ? m_unitFactor : 1.0f);
  return true;
}

bool ZarrReader::CheckShape(const Json::Value& shape) {
  if (!shape.isArray() || static_cast<int>(shape.size()) != m_axisCount)
    return Reject(kShapeMismatch);
  for (const Json::Value& extent : shape) {
    if (!IsPositiveInt(extent))
      return Reject("The Zarr shape is not a list of positive whole numbers.");
  }
  const int n = m_axisCount;
  // The file lists extents slowest axis first, so the last three are picked in reverse to give x,
  // y, z.
  m_volumeSize = glm::ivec3(shape[n - 1].asInt(), shape[n - 2].asInt(), shape[n - 3].asInt());
  // Five axes are taken as time, channel, z, y, x, and three as z, y, x alone. A shape of [3, 2,
  // 10, 64, 64] means 3 frames of 2 channels with 10 planes.
  m_hasTimeAxis = n == 5 || m_firstAxisIsTime;
  m_hasChannelAxis = n == 5 || (n == 4 && !m_firstAxisIsTime);
  m_frameCount = m_hasTimeAxis ? shape[0].asInt() : 1;
  m_fileChannels = m_hasChannelAxis ? shape[n == 5 ? 1 : 0].asInt() : 1;
  return true;
}

bool ZarrReader::ParseChunkShape(const Json::Value& chunks) {
  const int n = m_axisCount;
  if (!chunks.isArray() || static_cast<int>(chunks.size()) != n)
    return Reject("The Zarr chunk shape does not have one extent per axis.");
  for (const Json::Value& extent : chunks) {
    if (!IsPositiveInt(extent))
      return Reject("The Zarr chunk shape is not a list of positive whole numbers.");
  }
  m_chunkSize = glm::ivec3(chunks[n - 1].asInt(), chunks[n - 2].asInt(), chunks[n - 3].asInt());
  // Uses the axis flags that CheckShape sets, so the array's shape has to be checked before its
  // chunks.
  m_chunkFrames = m_hasTimeAxis ? chunks[0].asInt() : 1;
  m_chunkChannels = m_hasChannelAxis ? chunks[n == 5 ? 1 : 0].asInt() : 1;
  m_chunkLeading.clear();
  // Keeps the chunk's extents on the axes before z, which ChunkShape passes to the codecs: [2, 3,
  // 8, 64, 64] leaves 2 and 3 here.
  for (int axis = 0; axis < n - 3; ++axis) m_chunkLeading.push_back(chunks[axis].asInt());
  const int64_t planes = int64_t(m_chunkSize.z) * m_chunkChannels * m_chunkFrames;
  if (planes > INT32_MAX)
    return Reject("This file uses chunks of more than 1 GiB, which are not supported.");
  return true;
}

ZarrChunkShape ZarrReader::ChunkShape() const { return {m_chunkSize, m_chunkLeading}; }

// A type string is a byte order, a kind and a byte count: "<f4" gives the kind f and 4 bytes. The
// number has to run to the end of the text, so "<f4x" is refused.
bool ZarrReader::ParseDataTypeV2(const std::string& dtype) {
  int bytes = 0;
  const auto parsed = dtype.size() >= 3
                          ? std::from_chars(dtype.data() + 2, dtype.data() + dtype.size(), bytes)
                          : std::from_chars_result{nullptr, std::errc::invalid_argument};
  if (dtype.size() < 3 || parsed.ec != std::errc() || parsed.ptr != dtype.data() + dtype.size()) {
    return Reject("Invalid data type: " + dtype +
                  ". Ensure that the data type follows the Numpy array protocol type string "
                  "(typestr) format.");
  }
  const char kind = dtype[1];
  m_isSigned = kind == 'i';
  m_wide = ZarrSamples::Wide::None;
  if (kind == 'f') {
    if (bytes != 2 && bytes != 4 && bytes != 8)
      return Reject("This file uses an unsupported data type: " + dtype +
                    ". Try converting it to <f4.");
    // Half floats keep their type, while eight-byte floats are read as 32-bit ones and m_wide
    // records how they are stored.
    m_dataType = bytes == 2 ? ProjectIO::HALF_FLOAT : ProjectIO::FLOAT;
    if (bytes == 8) m_wide = ZarrSamples::Wide::Float64;
  } else if (kind == 'i' || kind == 'u' || kind == 'b') {
    // Eight-byte integers are read as UINT32 with the stored width in m_wide; an eight-byte bool
    // is refused.
    const bool wide = bytes == 8 && kind != 'b';
    if (bytes != 1 && bytes != 2 && bytes != 4 && !wide)
      return Reject("This file uses an unsupported data type: " + dtype +
                    ". Try converting it to <u2.");
    m_dataType = bytes == 1 ? ProjectIO::UINT8 : bytes == 2 ? ProjectIO::UINT16 : ProjectIO::UINT32;
    if (wide) m_wide = m_isSigned ? ZarrSamples::Wide::Int64 : ZarrSamples::Wide::UInt64;
  } else {
    return Reject("This file uses an unsupported data type: " + dtype +
                  ". Velquor only supports integer and floating point data types.");
  }
  return true;
}

bool ZarrReader::ParseLayoutV2(const Json::Value& root) {
  const Json::Value& order = ZarrMember(root, "order");
  // An absent order counts as C. "F" is only let through here; ParseArrayMetadataV2 adds the
  // transpose for it.
  if (!order.isNull() && order != "C" && order != "F")
    return Reject("Unsupported chunk order: " + (order.isString() ? order.asString() : "?"));
  const Json::Value& filters = ZarrMember(root, "filters");
  // Null and an empty list both mean that there are no filters.
  if (!filters.isNull() && !(filters.isArray() && filters.empty())) {
    return Reject("This file uses the Zarr filters " + FilterNames(filters) +
                  ", which are not supported.");
  }
  // Nested chunk keys came with OME 0.2, before ".zarray" could say so.
  return ParseSeparator(ZarrMember(root, "dimension_separator"), m_omeVersion == "0.2" ? "/" : ".");
}

bool ZarrReader::ParseSeparator(const Json::Value& separator, const char* fallback) {
  // A separator that is not text becomes "?", which the next test refuses.
  m_separator = separator.isNull() ? fallback : separator.isString() ? separator.asString() : "?";
  if (m_separator != "." && m_separator != "/")
    return Reject("Unsupported chunk key separator: " + m_separator);
  return true;
}

bool ZarrReader::ParseArrayMetadataV2(const Json::Value& array) {
  // m_axisCount includes the added z, so the array metadata gets that axis too before its shape
  // and chunks are compared with the count.
  const Json::Value root = m_unitZAt >= 0 ? ZarrArrayWithUnitAxis(array, m_unitZAt) : array;
  if (!Require(root, "dtype")) return false;
  const std::string dtype =
      ZarrMember(root, "dtype").isString() ? ZarrMember(root, "dtype").asString() : "";
  if (!ParseDataTypeV2(dtype)) return false;
  // The order of these calls matters: the fill value is checked against the data type just parsed,
  // and the chunk shape needs the axis flags from CheckShape.
  if (!ParseFillValue(ZarrMember(root, "fill_value")) || !ParseLayoutV2(root) ||
      !Require(root, "shape") || !CheckShape(ZarrMember(root, "shape")) ||
      !Require(root, "chunks") || !ParseChunkShape(ZarrMember(root, "chunks")))
    return false;
  ZarrChunkShape shape = ChunkShape();
  if (ZarrMember(root, "order") == "F" && !AddFortranOrder(shape)) return false;
  std::shared_ptr<ZarrBytesToBytesCodec> compressor;
  std::string error;
  const glm::ivec3 stored = shape.Stored();
  if (!ParseCompressorV2(ZarrMember(root, "compressor"), compressor, error) ||
      !CheckChunkBytes(Samples(), stored, error))
    return Refuse(Located(error));
  m_pipeline.SetDecodedLimit(ZarrDecodedLimit(Samples(), stored));
  if (compressor) m_pipeline.AddBytesToBytes(compressor);
  // ParseDataTypeV2 has refused anything under three characters, so the first one can be read
  // here. Only ">" selects big-endian.
  m_pipeline.SetArrayToBytes(std::make_shared<BytesCodec>(Samples(), stored, dtype[0] == '>'));
  m_keyPrefix.clear();
  return true;
}

// Fortran order is C order with the axes reversed, so one transpose undoes it. With five axes the
// order is 0, 1, 4, 3, 2, and a z, y, x chunk of 8, 32, 64 is stored as 64, 32, 8.
bool ZarrReader::AddFortranOrder(ZarrChunkShape& shape) {
  if (shape.PlaneGroups() > 1) {
    return Reject(
        "This file stores chunks that span several channels or time points in Fortran order, "
        "which is not supported.");
  }
  std::vector<int> order;
  for (int axis = 0; axis < m_axisCount - 3; ++axis) order.push_back(axis);
  for (int axis = m_axisCount - 1; axis >= m_axisCount - 3; --axis) order.push_back(axis);
  auto transpose = std::make_shared<TransposeCodec>();
  transpose->Configure(order);
  // Handed back through shape, because the caller's BytesCodec has to be built for the stored
  // layout and not for the decoded one.
  shape.spatial = transpose->StoredShape(shape.spatial);
  m_pipeline.AddArrayToArray(transpose);
  return true;
}

bool ZarrReader::ParseNodeV3(const Json::Value& root) {
  for (const char* key : {"zarr_format", "node_type"})
    if (!Require(root, key)) return false;
  const Json::Value& format = ZarrMember(root, "zarr_format");
  if (!format.isInt() || format.asInt() < 3)
    return Reject("The array metadata is not of Zarr format 3.");
  if (ZarrMember(root, "node_type") != "array")
    return Reject("The array metadata is not the metadata of an array.");
  // Asked for only after the node type, so that the metadata of a group is reported as such and
  // not as an array without a shape.
  for (const char* key : {"shape", "data_type", "chunk_grid", "codecs", "chunk_key_encoding"})
    if (!Require(root, key)) return false;
  return true;
}

bool ZarrReader::ParseDataTypeV3(const Json::Value& dataType) {
  using Wide = ZarrSamples::Wide;
  struct TypeEntry {
    const char* name;
    ProjectIO::DataType type;
    bool isSigned;
    Wide wide;
  };
  // The 64-bit rows give the 32-bit type that samples are read as, and keep the stored form in the
  // last column.
  static const TypeEntry kTypes[] = {
      {"uint8", ProjectIO::UINT8, false, Wide::None},
      {"bool", ProjectIO::UINT8, false, Wide::None},
      {"int8", ProjectIO::UINT8, true, Wide::None},
      {"uint16", ProjectIO::UINT16, false, Wide::None},
      {"int16", ProjectIO::UINT16, true, Wide::None},
      {"uint32", ProjectIO::UINT32, false, Wide::None},
      {"int32", ProjectIO::UINT32, true, Wide::None},
      {"uint64", ProjectIO::UINT32, false, Wide::UInt64},
      {"int64", ProjectIO::UINT32, true, Wide::Int64},
      {"float16", ProjectIO::HALF_FLOAT, false, Wide::None},
      {"float32", ProjectIO::FLOAT, false, Wide::None},
      {"float64", ProjectIO::FLOAT, false, Wide::Float64}};
  for (const TypeEntry& candidate : kTypes) {
    if (dataType != candidate.name) continue;
    m_dataType = candidate.type;
    m_isSigned = candidate.isSigned;
    m_wide = candidate.wide;
    return true;
  }
  return Reject("This file uses an unsupported data type: " +
                (dataType.isString() ? dataType.asString() : std::string("?")) + ".");
}

// Depends on m_dataType and, through Samples, on m_wide, so the data type has to be parsed first.
// A null fill value stays 0.
bool ZarrReader::ParseFillValue(const Json::Value& value) {
  m_fillValue = 0;
  if (m_dataType == ProjectIO::FLOAT || m_dataType == ProjectIO::HALF_FLOAT) {
    if (ParseFloatFill(value, m_fillValue)) return true;
    return Reject("The Zarr fill value is not a number.");
  }
  // Marks numbers above the int64_t range, since the cast below makes them negative and FitsFill
  // could not tell them from real negative ones.
  const bool beyondInt64 = value.isUInt64() && !value.isInt64();
  if (value.isBool())
    m_fillValue = value.asBool() ? 1 : 0;
  else if (value.isInt64() || beyondInt64)
    m_fillValue = beyondInt64 ? static_cast<int64_t>(value.asUInt64()) : value.asInt64();
  else if (!value.isNull())
    return Reject("The Zarr fill value is not a number.");
  if (Samples().FitsFill(m_fillValue, beyondInt64)) return true;
  return Reject("The Zarr fill value " + value.asString() + " does not fit the 32-bit integers that " +
                Samples().WideName() + " samples are read as.");
}

bool ZarrReader::ParseArrayMetadataV3(const Json::Value& array) {
  const Json::Value root = m_unitZAt >= 0 ? ZarrArrayWithUnitAxis(array, m_unitZAt) : array;
  if (!ParseNodeV3(root) || !CheckShape(ZarrMember(root, "shape")) ||
      !ParseDataTypeV3(ZarrMember(root, "data_type")))
    return false;
  if (!ParseFillValue(ZarrMember(root, "fill_value"))) return false;
  const Json::Value& grid = ZarrMember(root, "chunk_grid");
  const Json::Value& name = ZarrMember(grid, "name");
  if (name != "regular") {
    return Reject("Unsupported chunk grid type: " +
                  (name.isString() ? name.asString() : std::string("?")));
  }
  if (!ParseChunkShape(ZarrMember(ZarrMember(grid, "configuration"), "chunk_shape"))) return false;
  // A copy, because BuildCodecPipeline changes it to the stored shape, while ReadBlock goes on
  // using m_chunkSize as the decoded one.
  ZarrChunkShape chunkShape = ChunkShape();
  std::string error;
  if (!BuildCodecPipeline(ZarrMember(root, "codecs"), m_pipeline, Samples(), chunkShape,
                          m_fillValue, error))
    return Refuse(Located(error));
  return ParseChunkKeyEncoding(ZarrMember(root, "chunk_key_encoding"));
}

bool ZarrReader::ParseChunkKeyEncoding(const Json::Value& encoding) {
  const Json::Value& name = ZarrMember(encoding, "name");
  const Json::Value& separator = ZarrMember(ZarrMember(encoding, "configuration"), "separator");
  if (name != "default" && name != "v2") {
    return Reject("Unsupported chunk key encoding: " +
                  (name.isString() ? name.asString() : std::string("?")));
  }
  if (!ParseSeparator(separator, name == "default" ? "/" : ".")) return false;
  // "default" keys look like "c/0/1/2" and "v2" keys like "0.1.2". A separator in the
  // configuration replaces either default, also the one after the "c".
  m_keyPrefix = name == "default" ? "c" + m_separator : "";
  return true;
}

std::vector<std::string> ZarrReader::GetChannelNames() {
  // Without any omero channels the base class supplies the names.
  if (m_channelNames.empty()) return IReader::GetChannelNames();
  std::vector<std::string> names;
  for (int channel : m_includedChannels) {
    // A channel the omero list leaves out or gives no label is numbered.
    const bool labelled =
        channel < static_cast<int>(m_channelNames.size()) && !m_channelNames[channel].empty();
    // Numbers count from 1, so channel 0 becomes "Channel 1".
    names.push_back(labelled ? m_channelNames[channel] : "Channel " + std::to_string(channel + 1));
  }
  return names;
}

// The limit of four matches the number of rasters that ReadBlock can combine. A refused selection
// is only logged and leaves the former one in place.
void ZarrReader::SetIncludedChannels(const std::vector<int>& channels) {
  bool valid = !channels.empty() && channels.size() <= 4;
  for (int channel : channels) valid = valid && channel >= 0 && channel < m_fileChannels;
  if (!valid) {
    LOG_ERROR("Channel selection refused: one to four of the image's %d channels", m_fileChannels);
    return;
  }
  m_includedChannels = channels;
  m_channelCount = static_cast<int>(channels.size());
}

// Whole-number division finds the chunk that holds a frame or channel: frame 5 in chunks of 2
// frames lies in chunk 2. The parts follow the file's axis order t, c, z, y, x.
std::string ZarrReader::ChunkPath(int frame, int channel, const glm::ivec3& chunk) const {
  std::string path = m_chunkFolder + m_keyPrefix;
  if (m_hasTimeAxis) path += std::to_string(frame / m_chunkFrames) + m_separator;
  if (m_hasChannelAxis) path += std::to_string(channel / m_chunkChannels) + m_separator;
  // A z that was added for an image of one plane does not occur in the file's own chunk keys.
  if (m_unitZAt < 0) path += std::to_string(chunk.z) + m_separator;
  return path + std::to_string(chunk.y) + m_separator + std::to_string(chunk.x);
}

// A chunk's frames and channels are stacked along z, channels varying faster than frames. With 2
// frames, 3 channels and 4 planes a chunk, frame 3 and channel 4 give (1 * 3 + 1) * 4 = 16 planes
// to skip.
int ZarrReader::PlanesBefore(int frame, int channel) const {
  const int within = (frame % m_chunkFrames) * m_chunkChannels + channel % m_chunkChannels;
  return within * m_chunkSize.z;
}

// An absent file is no error, but one that exists and does not open is; mixing up the two would
// show fill values in place of data that could not be read.
Raster ZarrReader::ReadChunk(const std::string& path, const glm::ivec3& from,
                             const glm::ivec3& count, std::string& error) const {
  NQ::FileHandle file =
      NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) {
    // A chunk never written holds only the fill value.
    if (!NQ::FileSystem::IsFile(path, NQ::Location::WorkingDir))
      return MakeZarrFilledRaster(m_dataType, count, m_fillValue);
    error = "the chunk file cannot be opened";
    return Raster();
  }
  // Kept per thread: chunk after chunk reuses the memory.
  thread_local ZarrBuffer buffer;
  buffer.resize(file.GetSize());
  size_t read = 0;
  file.Read(reinterpret_cast<char*>(buffer.data()), buffer.size(), &read);
  // A short read would leave bytes of an earlier chunk or zeros at the end of the buffer, so it is
  // not decoded.
  if (read != buffer.size()) {
    error = "the chunk file could not be read whole";
    return Raster();
  }
  // Decoding uses up the buffer, which is no loss, as the next call on this thread fills it
  // afresh.
  return m_pipeline.DecodePartial(buffer, from, count, error);
}

Raster ZarrReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  if (m_volumeSize.x <= 0 || frame < 0 || frame >= m_frameCount ||
      glm::any(glm::lessThan(offset, glm::ivec3(0))) ||
      glm::any(glm::lessThanEqual(size, glm::ivec3(0)))) {
    LOG_ERROR("OME-Zarr read of frame %d at (%d, %d, %d) size (%d, %d, %d) refused", frame,
              offset.x, offset.y, offset.z, size.x, size.y, size.z);
    return Raster();
  }
  const std::vector<int> channels = GetIncludedChannels();
  // Serves only to find the last chunk: a box may reach past the volume, but chunks lying wholly
  // outside it are not looked for.
  const glm::ivec3 end = glm::min(m_volumeSize, offset + size);
  const glm::ivec3 first = offset / m_chunkSize;
  // The end is exclusive, hence the 1 taken off: a box that ends at 64 in chunks of 64 stays
  // within chunk 0.
  const glm::ivec3 last = (end - 1) / m_chunkSize;
  // A box that is one chunk's part takes that part as it is decoded.
  const bool onePart =
      first == last && glm::all(glm::lessThanEqual(offset + size, (last + 1) * m_chunkSize));
  std::vector<Raster> rasters(channels.size());
  // Skipped for a box inside one chunk, since the raster that ReadChunk returns then has the box's
  // size and is moved into place.
  for (size_t k = 0; k < channels.size() && !onePart; ++k) {
    rasters[k] = Raster::ConstructEmpty(
        ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel), size);
    if (!rasters[k].Valid()) return Raster();
  }
  glm::ivec3 chunk;
  for (chunk.z = first.z; chunk.z <= last.z; ++chunk.z)
    for (chunk.y = first.y; chunk.y <= last.y; ++chunk.y)
      for (chunk.x = first.x; chunk.x <= last.x; ++chunk.x) {
        // Along one axis, take a box at 50 of size 30 in chunks of 64. Chunk 0 gives from 50 and
        // count 64 - 50 = 14, placed at 0. Chunk 1 has its origin at 64 and gives from 0 and count
        // 80 - 64 = 16, placed at 64 - 50 = 14; together they fill all 30.
        const glm::ivec3 origin = chunk * m_chunkSize;
        const glm::ivec3 from = glm::max(offset - origin, glm::ivec3(0));
        const glm::ivec3 count = glm::min(offset + size - origin, m_chunkSize) - from;
        for (size_t k = 0; k < channels.size(); ++k) {
          const std::string path = ChunkPath(frame, channels[k], chunk);
          std::string error;
          // The z offset picks the planes of this frame and channel. Channels that share a chunk
          // file each read it anew, at a different depth.
          Raster part = ReadChunk(path, from + glm::ivec3(0, 0, PlanesBefore(frame, channels[k])),
                                  count, error);
          // One bad chunk gives up the whole box, so a caller does not get a raster with holes in
          // it.
          if (!part.Valid()) {
            Refuse(path + ": " + error);
            return Raster();
          }
          if (onePart)
            rasters[k] = std::move(part);
          else
            rasters[k].Place(part, glm::max(origin - offset, glm::ivec3(0)));
        }
      }
  Raster result;
  // SetIncludedChannels admits one to four channels, so the default case stands for four.
  switch (rasters.size()) {
    case 1: result = rasters[0]; break;
    case 2: result = Raster::Combine(rasters[0], rasters[1]); break;
    case 3: result = Raster::Combine(rasters[0], rasters[1], rasters[2]); break;
    default: result = Raster::Combine(rasters[0], rasters[1], rasters[2], rasters[3]); break;
  }
  // Until here the samples carry an unsigned type; signedness is dealt with once, on the combined
  // raster.
  if (m_isSigned) result.FixSigned();
  return result;
}
