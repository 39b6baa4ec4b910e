/*
 * Turns the library's handles and count-then-fetch queries into plain C++ values, and fetches the
 * samples of single image planes. The readers of size, axes, channels and regions go through
 * Property, which holds one property handle and copies its values out before releasing it. List
 * readers first collect the names or ids, let go of the list property, and then query each entry
 * by key. Missing or unreadable metadata gives empty lists or zeros instead of an error, so
 * callers must check what they need. FrameManager acquires its image on construction, and ReadRect
 * may run only when HasImage is true.
 */
#include "foundation/voxels/readers/vendorlibrary/olympus/framemanager.h"

#include <algorithm>
#include <new>

#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr size_t kMostNameUnits = 255;
constexpr size_t kMostIdUnits = 259;
// Values of one name the engine asks for; more is not a property of an
// image area but damage.
constexpr int32_t kMostFrameValues = 1 << 16;
// Bytes of one sample of a plane, at most (four 32-bit components).
constexpr uint64_t kMostSampleBytes = 16;

using Handle = IdalLibrary::Handle;

// A library text of at most `most` UTF-16 units; false when there is none
// or it is longer.
bool BoundedText(const char16_t* text, size_t most, std::u16string& out) {
  // The scan looks at no more than most + 1 units, so a text without a terminator cannot run it on
  // without end. With a limit of 255, a text of 255 units passes because its terminator is at
  // index 255; if that unit is not the terminator, length becomes 256 and the text is refused.
  if (text == nullptr) return false;
  size_t length = 0;
  while (length <= most && text[length] != u'\0') ++length;
  if (length > most) {
    LOG_WARNING("An Olympus library text is longer than %zu characters; left out", most);
    return false;
  }
  out.assign(text, length);
  return true;
}

// One property of an area, released when it goes.
class Property {
 public:
  // The key records are locals that point into the arguments, so they are valid only during the
  // GetAreaProperty call. Without a key the library gets a null list instead of a list with a null
  // key.
  Property(const IdalSession& session, Handle area, const std::u16string& name,
           const char16_t* key = nullptr, const std::u16string& keyValue = u"")
      : m_session(session) {
    const IdalKeyPair pair{key, keyValue.c_str()};
    const IdalKeyList keys{1, 0, &pair};
    if (m_session.library->GetAreaProperty(m_session.accessor, area, name.c_str(),
                                           key != nullptr ? &keys : nullptr, &m_property) != 0) {
      // A failed query may have written to the handle; zero makes Exists false and keeps the
      // destructor from releasing it.
      m_property = 0;
    }
  }
  ~Property() {
    if (m_property != 0) m_session.library->ReleaseProperty(m_session.accessor, m_property);
  }
  Property(const Property&) = delete;
  Property& operator=(const Property&) = delete;

  bool Exists() const { return m_property != 0; }

  // The result of the count query of `name`; `count` its answer.
  int32_t CountValues(const char16_t* name, int32_t& count) const {
    count = 0;
    return m_session.library->GetPropertyValue(m_session.accessor, m_property, name, nullptr, 0, &count);
  }

  // The values `name`; empty when absent or unreadable.
  std::vector<IdalValue> Values(const char16_t* name) const {
    // The first call asks for the count and the second fills an array of that size. The count is
    // checked before it sizes the vector, so a damaged one cannot cause a huge allocation.
    int32_t count = 0;
    if (!Exists() || CountValues(name, count) != 0 || count <= 0) return {};
    if (count > kMostFrameValues) {
      LOG_WARNING("An Olympus property claims %d values; left out", count);
      return {};
    }
    std::vector<IdalValue> values(static_cast<size_t>(count));
    int32_t written = 0;
    if (m_session.library->GetPropertyValue(m_session.accessor, m_property, name, values.data(), count,
                                            &written) != 0) {
      return {};
    }
    // The second answer may be smaller than the first, and the unfilled tail must go. The clamp
    // also keeps a negative or larger answer from resizing the vector wrongly.
    values.resize(static_cast<size_t>(std::clamp(written, 0, count)));
    return values;
  }

  // The texts of the values `name` of at most `most` units each.
  std::vector<std::u16string> Texts(const char16_t* name, size_t most) const {
    // The texts are copied here because the pointers in the values belong to the library and end
    // with the property. Null and overlong texts are dropped, so an index in the result need not
    // match the index in Values.
    std::vector<std::u16string> texts;
    for (const IdalValue& value : Values(name)) {
      std::u16string text;
      if (BoundedText(value.Text(), most, text)) texts.push_back(std::move(text));
    }
    return texts;
  }

  // Appends the first value `name`, read by `read`, when there is one.
  template <typename T, typename Read>
  void AppendFirst(const char16_t* name, std::vector<T>& list, Read read) const {
    // An absent value appends nothing, not even a placeholder. If the first of two image channels
    // lacks a depth, the second one's depth becomes entry 0.
    const std::vector<IdalValue> values = Values(name);
    if (!values.empty()) list.push_back(read(values.front()));
  }

  void AppendFirstText(const char16_t* name, std::vector<std::u16string>& list, size_t most) const {
    // Takes the first text that passed the length limit, which is a later value when the first was
    // left out.
    const std::vector<std::u16string> texts = Texts(name, most);
    if (!texts.empty()) list.push_back(texts.front());
  }

 private:
  IdalSession m_session;
  Handle m_property = 0;
};

int64_t FirstInt64(const Property& property, const char16_t* name) {
  // An absent value and a stored 0 give the same answer, so use this only where 0 is an acceptable
  // default.
  const std::vector<IdalValue> values = property.Values(name);
  return values.empty() ? 0 : values.front().Int64();
}

std::u16string FirstText(const Property& property, const char16_t* name) {
  const std::vector<std::u16string> texts = property.Texts(name, kMostNameUnits);
  return texts.empty() ? std::u16string() : texts.front();
}

// The image channel ids of enabled channel `enabledId`.
std::vector<std::u16string> ImageChannelIds(const IdalSession& session, Handle area,
                                            const std::u16string& enabledId) {
  const Property property(session, area, u"ImageChannelIdList", u"channelId", enabledId);
  if (!property.Exists()) return {};
  // The comparison below is with the call's result code, not with the count it writes. Any other
  // non-zero code falls through to Texts, which then returns an empty list.
  int32_t count = 0;
  // The library answers 1 when the enabled channel is its own only image channel.
  if (property.CountValues(u"id", count) == 1) return {enabledId};
  return property.Texts(u"id", kMostIdUnits);
}

void ReadLookupTable(const IdalSession& session, Handle area, const std::u16string& id,
                     ChannelInfoList& info) {
  int32_t size = 0;
  // Null arrays with capacity 0 ask only for the table size, which is bounded before the three
  // arrays are allocated.
  if (session.library->GetLUT(session.accessor, area, id.c_str(), nullptr, nullptr, nullptr, 0, &size) != 0 ||
      size <= 0 || size > kMostFrameValues) {
    return;
  }
  std::vector<int32_t> red(size), green(size), blue(size);
  int32_t written = 0;
  if (session.library->GetLUT(session.accessor, area, id.c_str(), red.data(), green.data(), blue.data(),
                              size, &written) != 0) {
    return;
  }
  // The three colours are appended together and only after both calls succeed, so lutRed, lutGreen
  // and lutBlue keep equal lengths. A channel without a table has no entry in them.
  info.lutRed.push_back(std::move(red));
  info.lutGreen.push_back(std::move(green));
  info.lutBlue.push_back(std::move(blue));
}

void ReadImageChannel(const IdalSession& session, Handle area, const std::u16string& id,
                      ChannelInfoList& info) {
  {
    // The inner block releases the ChannelInfo property before the lookup table is queried. The
    // table is read even when the channel has no ChannelInfo.
    const Property property(session, area, u"ChannelInfo", u"channelId", id);
    if (property.Exists()) {
      const auto int32 = [](const IdalValue& value) { return value.Int32(); };
      property.AppendFirstText(u"name", info.names, kMostNameUnits);
      property.AppendFirstText(u"deviceName", info.deviceNames, kMostNameUnits);
      property.AppendFirst(u"depth", info.depths, int32);
      property.AppendFirst(u"bitCount", info.bitCounts, int32);
      property.AppendFirstText(u"format", info.formats, kMostNameUnits);
      property.AppendFirstText(u"compression", info.compressions, kMostNameUnits);
      property.AppendFirstText(u"colorSpace", info.colorSpaces, kMostNameUnits);
      property.AppendFirst(u"parent", info.parents, [](const IdalValue& value) { return value.Int64(); });
      property.AppendFirstText(u"imageType", info.imageTypes, kMostNameUnits);
    }
  }
  ReadLookupTable(session, area, id, info);
}

}  // namespace

bool HasAxis(const AxisList& axes, const std::u16string& name) { return axes.count(name) > 0; }

bool GetAxis(const AxisList& axes, const std::u16string& name, AxisInfo& info) {
  const auto found = axes.find(name);
  if (found == axes.end()) return false;
  info = found->second;
  return true;
}

int32_t AxisSize(const AxisList& axes, const std::u16string& name) {
  AxisInfo info;
  // A result of 0 means either no such axis or an axis without a size; HasAxis tells the two
  // apart.
  return GetAxis(axes, name, info) ? info.maxSize : 0;
}

ImageSize ReadImageSize(const IdalSession& session, Handle area) {
  const Property property(session, area, u"ImageSize");
  const std::vector<IdalValue> values = property.Values(u"size");
  if (values.empty()) return {};
  // One value carries both numbers: the width in its first four payload bytes and the height in
  // the next four.
  return {values.front().Int32(0), values.front().Int32(1)};
}

AxisList ReadAxes(const IdalSession& session, Handle area) {
  AxisList axes;
  std::vector<std::u16string> names;
  {
    const Property list(session, area, u"Axes");
    names = list.Texts(u"axisName", kMostNameUnits);
  }
  for (const std::u16string& name : names) {
    // The entry is made before its details are queried, so an axis that is listed but has no
    // AxisInfo still counts as present, with maxSize 0. A name listed twice shares one entry.
    AxisInfo& axis = axes[name];
    const Property property(session, area, u"AxisInfo", u"axisName", name);
    if (!property.Exists()) continue;
    axis.start = FirstInt64(property, u"start");
    axis.end = FirstInt64(property, u"end");
    axis.step = FirstInt64(property, u"step");
    const std::vector<IdalValue> size = property.Values(u"maxSize");
    if (!size.empty()) axis.maxSize = size.front().Int32();
  }
  return axes;
}

ChannelInfoList ReadChannelInfo(const IdalSession& session, Handle area) {
  ChannelInfoList info;
  {
    const Property enabled(session, area, u"EnabledChannelIdList");
    info.enabledIds = enabled.Texts(u"id", kMostIdUnits);
  }
  for (const std::u16string& enabledId : info.enabledIds) {
    // A list is added even when it is empty, which keeps imageIds[i] matched to enabledIds[i]. The
    // loop below holds a reference into imageIds, so ReadImageChannel must not append to that
    // list.
    info.imageIds.push_back(ImageChannelIds(session, area, enabledId));
    for (const std::u16string& id : info.imageIds.back()) ReadImageChannel(session, area, id, info);
  }
  return info;
}

std::vector<RoiInfo> ReadRoiList(const IdalSession& session, Handle area, const std::u16string& listName,
                                 const std::u16string& infoName) {
  std::vector<std::u16string> ids;
  {
    const Property list(session, area, listName);
    ids = list.Texts(u"id", kMostNameUnits);
  }
  std::vector<RoiInfo> rois;
  for (const std::u16string& id : ids) {
    const Property property(session, area, infoName, u"roiId", id);
    RoiInfo roi;
    // The region is kept even if its description is missing; it then has its id, empty texts and
    // zeros. Each "data" value packs one point as two 32-bit integers, x first.
    roi.roiId = id;
    roi.name = FirstText(property, u"name");
    roi.type = FirstText(property, u"type");
    roi.shape = FirstText(property, u"shape");
    roi.rotation = FirstInt64(property, u"rotation");
    for (const IdalValue& point : property.Values(u"data")) roi.data.push_back({point.Int32(0), point.Int32(1)});
    if (roi.type == u"MULTI_POINT") {
      roi.panX = FirstInt64(property, u"panX");
      roi.panY = FirstInt64(property, u"panY");
      roi.zoom = FirstInt64(property, u"zoom");
      roi.zPosition = FirstInt64(property, u"zPosition");
    }
    rois.push_back(std::move(roi));
  }
  return rois;
}

bool HasRoiOfType(const std::vector<RoiInfo>& rois, const std::u16string& type) {
  return std::any_of(rois.begin(), rois.end(), [&type](const RoiInfo& roi) { return roi.type == type; });
}

// Copies the positions, so the caller's array need not outlive the call; `count` must be the
// number of entries it holds. A failed GetImage leaves the handle 0, which HasImage reports and
// the destructor skips.
FrameManager::FrameManager(const IdalSession& session, Handle area, const std::u16string& channelId,
                           const IdalAxisPosition* positions, int count)
    : m_session(session), m_area(area), m_channelId(channelId), m_positions(positions, positions + count) {
  if (m_session.library->GetImage(m_session.accessor, m_area, m_channelId.c_str(), m_positions.data(),
                                  count, &m_image) != 0) {
    m_image = 0;
  }
}

FrameManager::~FrameManager() {
  if (m_image != 0) m_session.library->ReleaseImage(m_session.accessor, m_image);
}

const std::vector<uint8_t>* FrameManager::ReadRect(const IdalRect& rect) {
  // The old samples go before the new buffer is allocated, so two planes are not held at once.
  // Pointers from an earlier ReadRect become invalid here, even if this read fails.
  FreeBody();
  uint64_t size = 0;
  const int32_t result = m_session.library->GetImageBody(m_session.accessor, m_image, &rect, nullptr, 0, &size);
  if (result != 0) {
    LOG_ERROR("Error:GetImageBody: error code: %d", result);
    return nullptr;
  }
  // The claimed size is limited to 16 bytes per pixel: a 512 x 512 rectangle allows 4,194,304
  // bytes. Negative sides count as 0, since converting them to unsigned would give an enormous
  // limit.
  const uint64_t most = static_cast<uint64_t>(std::max<int64_t>(rect.width, 0)) *
                        static_cast<uint64_t>(std::max<int64_t>(rect.height, 0)) * kMostSampleBytes;
  if (size == 0 || size > most) {
    if (size > most) LOG_ERROR("The Olympus library claims %llu bytes for a plane", static_cast<unsigned long long>(size));
    return nullptr;
  }
  // Running out of memory becomes a null result, so callers handle it like any other failed read.
  try {
    m_body.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc& error) {
    LOG_ERROR("exception %s", error.what());
    return nullptr;
  }
  uint64_t written = 0;
  const int32_t filled = m_session.library->GetImageBody(m_session.accessor, m_image, &rect, m_body.data(),
                                                         size, &written);
  if (filled != 0) {
    LOG_ERROR("Error:GetImageBody: error code: %d", filled);
    // A failed fill may have written part of the plane, so the buffer is dropped instead of being
    // kept.
    FreeBody();
    return nullptr;
  }
  return &m_body;
}

// Swapping with an empty temporary gives the memory back, whereas clear() would keep the vector's
// capacity.
void FrameManager::FreeBody() { std::vector<uint8_t>().swap(m_body); }
