#pragma once
// Adapters over the Olympus image library's property interface (Idaldll,
// IdalLibrary): plain records of an image area's size, axes, channels and
// imaging regions, and FrameManager, which fetches the samples of one image
// plane. They keep no shared state and run on the thread of the reader
// that calls them; the session's accessor must stay open while they run.
//
// Texts the library hands back are bounded: names, types and shapes to
// 255 UTF-16 units, ids to 259; a longer one is left out (logged), since
// a cut id would name something else.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/voxels/readers/vendorlibrary/olympus/idallibrary.h"

// The library and the accessor of one open file.
struct IdalSession {
  const IdalLibrary* library = nullptr;
  IdalLibrary::Handle accessor = 0;
};

struct AxisInfo {
  int64_t start = 0;
  int64_t end = 0;
  int64_t step = 0;
  // Positions along the axis.
  int32_t maxSize = 0;
};

// By axis name ("LAMBDA", "ZSTACK", "TIMELAPSE", ...).
using AxisList = std::map<std::u16string, AxisInfo>;

bool HasAxis(const AxisList& axes, const std::u16string& name);
// Copies the axis into `info`; leaves it unchanged (and answers false)
// when the area has no such axis.
bool GetAxis(const AxisList& axes, const std::u16string& name, AxisInfo& info);
// The axis's position count; 0 when the area has no such axis.
int32_t AxisSize(const AxisList& axes, const std::u16string& name);

// The channels of an area. The per-value lists follow the image channels
// in order; an image channel that lacks a value has no entry, so the lists
// can differ in length.
struct ChannelInfoList {
  std::vector<std::u16string> enabledIds;
  // Per enabled channel, its image channel ids.
  std::vector<std::vector<std::u16string>> imageIds;
  std::vector<std::u16string> names;
  std::vector<std::u16string> deviceNames;
  std::vector<int32_t> depths;  // bytes per sample
  std::vector<int32_t> bitCounts;
  std::vector<std::u16string> formats;
  std::vector<std::u16string> compressions;
  std::vector<std::u16string> colorSpaces;
  std::vector<int64_t> parents;
  std::vector<std::u16string> imageTypes;
  std::vector<std::vector<int32_t>> lutRed;
  std::vector<std::vector<int32_t>> lutGreen;
  std::vector<std::vector<int32_t>> lutBlue;
};

struct RoiPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// One imaging region.
struct RoiInfo {
  std::u16string roiId;
  std::u16string name;
  std::u16string type;  // "PointROI", "MultiPointROI", "MappingROI", "LineROI", ...
  std::u16string shape;
  int64_t rotation = 0;
  std::vector<RoiPoint> data;
  // Only for type "MULTI_POINT".
  int64_t panX = 0;
  int64_t panY = 0;
  int64_t zoom = 0;
  int64_t zPosition = 0;
};

struct ImageSize {
  int32_t width = 0;
  int32_t height = 0;
};

// "ImageSize" "size"; (0, 0) when the area has none.
ImageSize ReadImageSize(const IdalSession& session, IdalLibrary::Handle area);
// "Axes" "axisName", then each name's "AxisInfo"; absent values stay 0.
AxisList ReadAxes(const IdalSession& session, IdalLibrary::Handle area);
// "EnabledChannelIdList", each enabled channel's "ImageChannelIdList" and
// each image channel's "ChannelInfo" and lookup table.
ChannelInfoList ReadChannelInfo(const IdalSession& session, IdalLibrary::Handle area);
// The regions of property `listName` ("ImagingROIList"), each described by
// property `infoName` ("ImagingROIInfo") keyed by its id.
std::vector<RoiInfo> ReadRoiList(const IdalSession& session, IdalLibrary::Handle area,
                                 const std::u16string& listName, const std::u16string& infoName);
// Whether any region is of `type`.
bool HasRoiOfType(const std::vector<RoiInfo>& rois, const std::u16string& type);

// The plane of one image channel at a set of axis positions. Owns the
// library's image (released on destruction) and the samples last read.
class FrameManager {
 public:
  FrameManager(const IdalSession& session, IdalLibrary::Handle area, const std::u16string& channelId,
               const IdalAxisPosition* positions, int count);
  ~FrameManager();
  FrameManager(const FrameManager&) = delete;
  FrameManager& operator=(const FrameManager&) = delete;

  bool HasImage() const { return m_image != 0; }
  // The samples of `rect`, row by row, packed; null (logged) when the
  // library reports an error or gives nothing. Call only with an image.
  // The buffer stays until FreeBody, the next ReadRect or destruction.
  const std::vector<uint8_t>* ReadRect(const IdalRect& rect);
  void FreeBody();

 private:
  IdalSession m_session;
  IdalLibrary::Handle m_area = 0;
  std::u16string m_channelId;
  std::vector<IdalAxisPosition> m_positions;
  IdalLibrary::Handle m_image = 0;
  std::vector<uint8_t> m_body;
};
