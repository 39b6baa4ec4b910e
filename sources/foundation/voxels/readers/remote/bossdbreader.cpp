/*
 * Turns one region of a BossDB experiment into a readable volume, in an open phase and a read
 * phase. Opening stores the names and region, fetches the experiment record, follows its
 * "coord_frame" to the extents, unit and voxel sizes, and then asks about each listed channel to
 * build two parallel lists, names and resolutions. Reading checks a box against the extents found
 * then, requests it once per selected channel and merges the results. An opened channel index of
 * -1 marks a reader that cannot serve blocks, so reads depend on a successful open.
 */
#include "foundation/voxels/readers/remote/bossdbreader.h"

#include <json/json.h>

#include <algorithm>
#include <map>
#include <memory>

#include "foundation/voxels/readers/shared/channelselection.h"
#include "foundation/voxels/readers/shared/voxelunit.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr const char* kUint64 = "UINT64 data is not supported.";
// Each listed channel is asked about once when opening: a listing of more
// is not an experiment to read but a service keeping the open busy.
constexpr Json::ArrayIndex kMaxChannels = 256;

// The match is exact, case included: "nanometers" gives "nm", while a text outside the table, the
// empty one too, comes back unchanged.
std::string AbbreviatedUnit(const std::string& unit) {
  static const std::map<std::string, std::string> kUnits = {{"nanometers", "nm"},
                                                            {"micrometers", kMicrometreUnit},
                                                            {"millimeters", "mm"},
                                                            {"centimeters", "cm"}};
  const auto known = kUnits.find(unit);
  return known == kUnits.end() ? unit : known->second;
}

// Leaves `type` untouched when it returns false, so a caller's default survives an unknown name.
// "uint64" is deliberately absent here: ReadChannels gives it a message of its own.
bool DataTypeOf(const std::string& text, ProjectIO::DataType& type) {
  static const std::map<std::string, ProjectIO::DataType> kTypes = {
      {"uint8", ProjectIO::UINT8}, {"uint16", ProjectIO::UINT16}, {"uint32", ProjectIO::UINT32}};
  const auto known = kTypes.find(text);
  if (known == kTypes.end()) return false;
  type = known->second;
  return true;
}

// stop - start of one axis; false when either is missing or the extent is
// negative or beyond an int.
bool Extent(const Json::Value& frame, const char* start, const char* stop, int& extent) {
  double first = 0;
  double last = 0;
  if (!BossDBNumberMember(frame, start, first) || !BossDBNumberMember(frame, stop, last)) {
    return false;
  }
  const double length = last - first;
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // check must come before the cast, since converting a double beyond int's range is undefined.
  if (!(length >= 0 && length <= 2147483647.0)) return false;
  // The cast drops a fraction: 0 to 10.7 is an extent of 10.
  extent = static_cast<int>(length);
  return true;
}

// `what` and why: the request's `failure`, or else that the reply, though
// JSON, is not the object asked for.
std::string Because(const std::string& what, const std::string& failure) {
  return what + ": " + (failure.empty() ? "the reply is not a JSON object" : failure);
}

// Whether the box at origin + offset of extent `size` is not empty and lies
// inside a frame of extent `total`; in 64 bits, so no sum overflows.
bool InsideFrame(const glm::ivec3& origin, const glm::ivec3& offset, const glm::ivec3& size,
                 const glm::ivec3& total) {
  for (int axis = 0; axis < 3; ++axis) {
    const int64_t start = int64_t{origin[axis]} + offset[axis];
    // The end may equal the extent, as boxes are half-open. With origin 100, offset 20 and total
    // 150, a size of 30 ends at 150 and fits; 31 is refused.
    if (start < 0 || size[axis] <= 0 || start + size[axis] > int64_t{total[axis]}) return false;
  }
  return true;
}

}  // namespace

BossDBReader::BossDBReader() = default;

bool BossDBReader::RefuseOpen(const std::string& reason) {
  m_error = reason;
  // The reason goes in as an argument, not as the format, because it can hold names and service
  // messages containing a percent sign.
  LOG_ERROR("%s", reason.c_str());
  return false;
}

std::vector<std::string> BossDBReader::GetCollections() const { return m_client.GetCollections(); }

std::vector<std::string> BossDBReader::GetCollectionExperiments(
    const std::string& collection) const {
  return m_client.GetExperiments(collection);
}

std::vector<std::string> BossDBReader::GetCollectionExperimentsChannels(
    const std::string& collection, const std::string& experiment) const {
  return m_client.GetChannels(collection, experiment);
}

int BossDBReader::GetChannelBitDepth(const std::string& collection, const std::string& experiment,
                                     const std::string& channel) const {
  return m_client.GetChannelBitDepth(collection, experiment, channel);
}

bool BossDBReader::OpenExperiment(const std::string& collection, const std::string& experiment,
                                  const std::string& channel, glm::ivec3 offset, glm::ivec3 size) {
  m_error.clear();
  // Stored before any further request, since ReadChannels builds its URLs from these members
  // rather than from parameters.
  m_collection = collection;
  m_experiment = experiment;
  m_offset = offset;
  m_size = size;
  std::string failure;
  const Json::Value record = m_client.GetJsonRequest(m_client.ExperimentUrl(collection, experiment), &failure);
  if (!record.isObject()) {
    return RefuseOpen(Because("The BossDB experiment " + collection + "/" + experiment + " cannot be read", failure));
  }
  // Both helpers record their own reason through RefuseOpen, so a plain false is enough here. A
  // frame that fails also spares the requests for the channels.
  if (!ReadCoordinateFrame(BossDBTextMember(record, "coord_frame")) || !ReadChannels(channel)) {
    return false;
  }
  // Possible only now, because ReadCoordinateFrame has just supplied the total extent. The region
  // itself is the box, hence the zero offset.
  if (!InsideFrame(m_offset, glm::ivec3(0), m_size, m_totalSize)) {
    return RefuseOpen("The region at " + VoxelTriple(offset) + " of extent " + VoxelTriple(size) +
                  " does not lie inside the coordinate frame of extent " +
                  VoxelTriple(m_totalSize));
  }
  m_channelCount = 1;
  return true;
}

bool BossDBReader::ReadCoordinateFrame(const std::string& name) {
  std::string failure;
  const Json::Value frame = m_client.GetJsonRequest(m_client.CoordinateFrameUrl(name), &failure);
  const std::string what = "The coordinate frame \"" + name + "\" of the BossDB experiment cannot be read";
  if (!frame.isObject()) return RefuseOpen(Because(what, failure));
  if (!Extent(frame, "x_start", "x_stop", m_totalSize.x) || !Extent(frame, "y_start", "y_stop", m_totalSize.y) ||
      !Extent(frame, "z_start", "z_stop", m_totalSize.z)) {
    return RefuseOpen(what + ": an axis' start or stop is missing, not a number, or after the other");
  }
  m_voxelUnit = AbbreviatedUnit(BossDBTextMember(frame, "voxel_unit"));
  const char* const sizes[] = {"x_voxel_size", "y_voxel_size", "z_voxel_size"};
  for (int axis = 0; axis < 3; ++axis) {
    double voxel = 1.0;
    // The result is ignored on purpose: `voxel` starts at the fallback of 1.
    BossDBNumberMember(frame, sizes[axis], voxel);
    // A zero, negative or NaN size becomes 1, so the stored voxel size is positive on each axis
    // unless it underflows as a float.
    m_voxelSize[axis] = voxel > 0 ? static_cast<float>(voxel) : 1.0f;
  }
  return true;
}

bool BossDBReader::ReadChannels(const std::string& opened) {
  std::string failure;
  const Json::Value list = m_client.GetJsonRequest(m_client.ChannelListUrl(m_collection, m_experiment), &failure);
  if (!list.isObject()) {
    return RefuseOpen(
        Because("The channels of the BossDB experiment " + m_collection + "/" + m_experiment + " cannot be read",
                failure));
  }
  // Indexing a const Json::Value yields null for a missing member instead of inserting it, so a
  // reply without "channels" ends here as well.
  if (!list["channels"].isArray() || list["channels"].empty()) return RefuseOpen("Experiment has no channels");
  if (list["channels"].size() > kMaxChannels) {
    return RefuseOpen("The BossDB experiment " + m_collection + "/" + m_experiment + " lists " +
                      std::to_string(list["channels"].size()) + " channels; at most " + std::to_string(kMaxChannels) +
                      " are read");
  }
  std::string openedType;
  std::string openedFailure;
  for (const Json::Value& entry : list["channels"]) {
    if (!entry.isString()) continue;
    const std::string name = entry.asString();
    // Reset for each channel, so that openedFailure cannot pick up the message of an earlier one.
    failure.clear();
    const Json::Value info =
        m_client.GetJsonRequest(m_client.ChannelInfoUrl(m_collection, m_experiment, name), &failure);
    const std::string type = BossDBTextMember(info, "datatype");
    if (name == opened) {
      openedType = type;
      openedFailure = failure;
    }
    // Skips both push_backs below, which keeps names and resolutions aligned. Indices therefore
    // count kept channels only: with uint8, uint64 and uint16 listed, the third has index 1, not
    // 2.
    if (type == "uint64") continue;
    double resolution = 0;
    BossDBNumberMember(info, "base_resolution", resolution);
    // Taken before the push, when the list's size equals the index this name is about to get.
    if (name == opened) m_openedChannel = static_cast<int>(m_channelNames.size());
    m_channelNames.push_back(name);
    // Clamping comes before the cast so that a huge number in the reply cannot overflow the int.
    m_channelResolutions.push_back(static_cast<int>(std::clamp(resolution, 0.0, 1e6)));
  }
  // Tested first, because a 64-bit channel was left out of the list and would otherwise get the
  // general message below.
  if (openedType == "uint64") return RefuseOpen(kUint64);
  // The index is still -1 when the name was not listed. A listed channel of unknown type has an
  // index by now, so it is reset to keep ReadBlock refusing.
  if (m_openedChannel < 0 || !DataTypeOf(openedType, m_dataType)) {
    m_openedChannel = -1;
    return RefuseOpen("The BossDB channel \"" + opened + "\" cannot be read (data type \"" + openedType + "\")" +
                      (openedFailure.empty() ? "" : ": " + openedFailure));
  }
  return true;
}

ProjectIO::Channels BossDBReader::GetChannelsCount() const {
  // The selection's size is stored unbounded, so it is limited here to the range of the enum;
  // ReadBlock refuses more than four by itself.
  return static_cast<ProjectIO::Channels>(std::clamp(m_channelCount, 1, 4));
}

void BossDBReader::SetIncludedChannels(const std::vector<int>& channels) {
  IReader::SetIncludedChannels(channels);
  // An empty selection means the opened channel alone, as in ChannelsRead; the two must agree, or
  // the reported count would differ from the channels in a block.
  m_channelCount = channels.empty() ? 1 : static_cast<int>(channels.size());
}

std::vector<int> BossDBReader::ChannelsRead() const {
  const std::vector<int> included = GetIncludedChannels();
  return included.empty() ? std::vector<int>{m_openedChannel} : included;
}

Raster BossDBReader::ReadBlock(glm::ivec3 offset, glm::ivec3 size, int frame) {
  // The service answers nothing outside the frame, and the sums below stay
  // in range.
  if (m_openedChannel < 0 || !InsideFrame(m_offset, offset, size, m_totalSize)) {
    Refuse("Invalid dimensions.");
    return Raster();
  }
  const std::vector<int> indices = ChannelsRead();
  if (indices.size() > 4) {
    Refuse("At most four BossDB channels are read at once, not " + std::to_string(indices.size()));
    return Raster();
  }
  // Each request brings a single channel, so the raster type is the one-channel form of the opened
  // channel's type, whatever the number selected.
  const Raster::DataType type =
      ProjectIO::DataTypeAndChannelToRasterType(m_dataType, ProjectIO::SingleChannel);
  std::vector<Raster> rasters;
  for (const int index : indices) {
    // Indices come from the caller through SetIncludedChannels and are not checked there, so this
    // guards both list accesses below.
    if (index < 0 || index >= static_cast<int>(m_channelNames.size())) {
      Refuse(kUint64);
      return Raster();
    }
    const BossDBClient::Channel channel{m_collection, m_experiment, m_channelNames[index],
                                        m_channelResolutions[index]};
    std::string failure;
    // The service counts from the frame's origin, so the region's offset is added. The check at
    // the top has shown that this sum lies inside the frame.
    rasters.push_back(m_client.GetRasterFromRequest(channel, m_offset + offset, size, frame, type, failure));
    // One failed channel ends the whole read and drops those already fetched, so a block never
    // comes back with a channel missing.
    if (!rasters.back().Valid()) {
      Refuse(failure);
      return Raster();
    }
  }
  return CombineChannels(rasters);
}

DataProvider GetBossDBDataProvider(const std::string& collection, const std::string& experiment,
                                   const std::string& channel, glm::ivec3 offset,
                                   glm::ivec3 size) {
  auto reader = std::make_shared<BossDBReader>();
  // The reader is destroyed on this path and its GetError text with it; the log keeps the reason.
  if (!reader->OpenExperiment(collection, experiment, channel, offset, size)) return DataProvider();
  return DataProvider(reader);
}
