// A stand-in for the Olympus image library over the tests' fixture format:
//   {"groups": [[[AREA, ...] per level] per group], "planes": "planes.raw"}
//   AREA: {"properties": [{"name": "Axes", "key": ["axisName", "ZSTACK"] (optional),
//                          "values": {"axisName": ["ZSTACK"], ...},
//                          "countResult": 1 (optional: the count query's result)}],
//          "images": [{"channel": "CH1", "positions": [[axis, index], ...],
//                      "offset": byte offset in the raw file, "width": W, "sample": bytes}],
//          "bodyError": code GetImageBody answers (optional)}
// A value is a number (a 64-bit value), a pair of numbers (two 32-bit
// integers) or a text (UTF-16). Handles are the addresses of the stand-in's
// own objects, so any thread may use them.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <vector>

#include <utf8cpp/utf8.h>

#include "foundation/voxels/readers/vendorlibrary/olympus/idallibrary.h"
#include "foundation/voxels/standins/standinfixture.h"

namespace {

using Handle = IdalLibrary::Handle;

// Nothing here sets the two call counts back to zero, so they add up for as long as the library
// stays loaded.
std::atomic<int> g_initialized{0};
std::atomic<int> g_terminated{0};
std::atomic<int> g_live{0};  // accessors, files, groups, areas, properties, images not released

// Shared by the file's node and by the groups, areas and images made from it, so the planes stay
// in memory until the last of those handles is released, even after Close.
struct File {
  Json::Value description;
  std::string planes;
};

struct Accessor {
  explicit Accessor(std::u16string opened) : path(std::move(opened)) {}
  std::u16string path;
  // Open answers 2 while this is false, so Connect has to come first.
  bool connected = false;
};

// One type stands behind file, group and area handles. A file's node has a null value and is read
// through `file` alone; a group or area holds its own copy of its part of the description.
struct Node {
  Node(std::shared_ptr<File> of, Json::Value at) : file(std::move(of)), value(std::move(at)) {}
  std::shared_ptr<File> file;
  Json::Value value;  // the group (levels) or the area
};

struct Property {
  explicit Property(Json::Value described) : description(std::move(described)) {}
  Json::Value description;
  // Owns the UTF-16 texts whose addresses Fill hands out, which stay valid until ReleaseProperty.
  // Each is allocated on its own because a short string keeps its characters inside the string
  // object, and a growing vector of plain strings would move them.
  std::vector<std::unique_ptr<std::u16string>> texts;
};

struct Image {
  Image(Json::Value described, std::shared_ptr<File> of, int error)
      : description(std::move(described)), file(std::move(of)), bodyError(error) {}
  Json::Value description;
  std::shared_ptr<File> file;
  // Copied from the area by GetImage, since an image keeps no link to its area.
  int bodyError = 0;
};

template <typename T, typename... Args>
Handle Make(Args&&... args) {
  ++g_live;
  return reinterpret_cast<Handle>(new T(std::forward<Args>(args)...));
}

// Nothing checks the type behind the number: T must be the one Make was given, which is Node for
// files, groups and areas.
template <typename T>
T* As(Handle handle) {
  return reinterpret_cast<T*>(handle);
}

template <typename T>
int32_t Release(Handle handle) {
  // Zero is what GetImage gives for an absent plane; releasing it answers 1 and leaves the live
  // count alone.
  if (handle == 0) return 1;
  delete As<T>(handle);
  --g_live;
  return 0;
}

std::string Narrow(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  const std::u16string wide(text);
  utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(out));
  return out;
}

std::u16string Wide(const std::string& text) {
  std::u16string out;
  utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
  return out;
}

bool KeyMatches(const Json::Value& property, const IdalKeyList* keys) {
  const Json::Value& key = property["key"];
  // A query without keys finds only a property that has no key in the fixture, so a keyed variant
  // of the same name is not returned by mistake. With keys, just the first pair is compared.
  if (keys == nullptr || keys->count == 0) return key.isNull();
  return key.isArray() && key[0].asString() == Narrow(keys->pairs[0].key) &&
         key[1].asString() == Narrow(keys->pairs[0].value);
}

void Fill(Property& property, const Json::Value& value, IdalValue& out) {
  out = IdalValue{};
  if (value.isString()) {
    property.texts.push_back(std::make_unique<std::u16string>(Wide(value.asString())));
    const char16_t* text = property.texts.back()->c_str();
    // Copies the pointer, not the characters: the caller finds an address in the value and must
    // read the text before it releases the property.
    std::memcpy(out.value, &text, sizeof(text));
  } else if (value.isArray()) {
    // [3, 7] puts 3 into the first four bytes and 7 into the next four.
    const int32_t pair[2] = {value[0].asInt(), value[1].asInt()};
    std::memcpy(out.value, pair, sizeof(pair));
  } else {
    const int64_t number = value.asInt64();
    std::memcpy(out.value, &number, sizeof(number));
  }
}

// The sorted (axis, index) pairs, for comparing position lists.
std::vector<std::pair<int, int64_t>> Sorted(const IdalAxisPosition* positions, int count) {
  std::vector<std::pair<int, int64_t>> sorted;
  for (int i = 0; i < count; ++i) sorted.emplace_back(positions[i].axis, positions[i].index);
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

}  // namespace

// C linkage keeps the names unmangled and default visibility keeps them exported, so they can be
// looked up by name once the library is loaded.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT int32_t Initialize(int32_t) {
  ++g_initialized;
  return 0;
}

STANDIN_EXPORT int32_t Terminate() {
  ++g_terminated;
  return 0;
}

STANDIN_EXPORT int32_t GetAccessor(const char16_t* path, Handle* accessor) {
  *accessor = Make<Accessor>(std::u16string(path));
  return 0;
}

// Takes the address of the handle and sets it to zero, so a second call answers 1 and deletes
// nothing.
STANDIN_EXPORT int32_t ReleaseAccessor(Handle* accessor) {
  const int32_t result = Release<Accessor>(*accessor);
  *accessor = 0;
  return result;
}

STANDIN_EXPORT int32_t Connect(Handle accessor) {
  As<Accessor>(accessor)->connected = true;
  return 0;
}

STANDIN_EXPORT int32_t Disconnect(Handle accessor) {
  As<Accessor>(accessor)->connected = false;
  return 0;
}

// Answers 2 without a connection and 3 when the JSON does not read as an object; in both cases
// *file is not written. A missing raw file shows only later, when GetImageBody answers 9.
STANDIN_EXPORT int32_t Open(Handle accessor, const char16_t* path, int32_t, Handle* file) {
  if (!As<Accessor>(accessor)->connected) return 2;
  const std::string narrow = Narrow(path);
  Json::Value description = standin::ReadJson(narrow);
  if (!description.isObject()) return 3;
  *file = Make<Node>(std::make_shared<File>(File{description, standin::ReadPlanes(narrow, description["planes"].asString())}),
                     Json::Value());
  return 0;
}

STANDIN_EXPORT int32_t Close(Handle, Handle file) { return Release<Node>(file); }

STANDIN_EXPORT int32_t GetNumOfGroups(Handle, Handle file, int32_t* count) {
  *count = static_cast<int32_t>(As<Node>(file)->file->description["groups"].size());
  return 0;
}

STANDIN_EXPORT int32_t GetGroup(Handle, Handle file, int32_t index, Handle* group) {
  const Node& node = *As<Node>(file);
  const Json::Value& groups = node.file->description["groups"];
  if (index < 0 || index >= static_cast<int32_t>(groups.size())) return 4;
  *group = Make<Node>(node.file, groups[index]);
  return 0;
}

STANDIN_EXPORT int32_t ReleaseGroup(Handle, Handle group) { return Release<Node>(group); }

STANDIN_EXPORT int32_t GetNumOfLevels(Handle, Handle group, int32_t* count) {
  *count = static_cast<int32_t>(As<Node>(group)->value.size());
  return 0;
}

STANDIN_EXPORT int32_t GetNumOfArea(Handle, Handle group, int32_t level, int32_t* count) {
  *count = static_cast<int32_t>(As<Node>(group)->value[level].size());
  return 0;
}

STANDIN_EXPORT int32_t GetArea(Handle, Handle group, int32_t level, int32_t index, Handle* area) {
  const Node& node = *As<Node>(group);
  // The level is tested before it is used as an index for the area count; the tests must keep this
  // order.
  if (level < 0 || level >= static_cast<int32_t>(node.value.size()) || index < 0 ||
      index >= static_cast<int32_t>(node.value[level].size())) {
    return 5;
  }
  *area = Make<Node>(node.file, node.value[level][index]);
  return 0;
}

STANDIN_EXPORT int32_t ReleaseArea(Handle, Handle area) { return Release<Node>(area); }

STANDIN_EXPORT int32_t GetAreaProperty(Handle, Handle area, const char16_t* name, const IdalKeyList* keys,
                                       Handle* property) {
  // The same name may occur several times with different keys; the first entry in fixture order
  // that fits both wins.
  for (const Json::Value& candidate : As<Node>(area)->value["properties"]) {
    if (candidate["name"].asString() == Narrow(name) && KeyMatches(candidate, keys)) {
      *property = Make<Property>(candidate);
      return 0;
    }
  }
  return 6;
}

STANDIN_EXPORT int32_t GetPropertyValue(Handle, Handle handle, const char16_t* name, IdalValue* values,
                                        int32_t capacity, int32_t* count) {
  Property& property = *As<Property>(handle);
  const Json::Value& list = property.description["values"][Narrow(name)];
  *count = static_cast<int32_t>(list.size());
  // Without a buffer this is the count query. *count is already set, so a fixture's countResult
  // can pair a nonzero answer with a usable count. Otherwise an unknown name answers 7 and an
  // empty list 0.
  if (values == nullptr) {
    if (!property.description["countResult"].isNull()) return property.description["countResult"].asInt();
    return list.isNull() ? 7 : 0;
  }
  *count = std::min(*count, capacity);
  // Fills no more than the capacity: three values with room for two write two, and *count says 2.
  for (int32_t i = 0; i < *count; ++i) Fill(property, list[i], values[i]);
  return 0;
}

STANDIN_EXPORT int32_t ReleaseProperty(Handle, Handle property) { return Release<Property>(property); }

STANDIN_EXPORT int32_t GetLUT(Handle, Handle, const char16_t*, int32_t* red, int32_t* green, int32_t* blue,
                              int32_t size, int32_t* outSize) {
  *outSize = 4;
  // A grey ramp of 0, 85, 170, 255. A null red asks for the size alone; otherwise green and blue
  // are written with it and must be there too.
  for (int32_t i = 0; red != nullptr && i < std::min(size, 4); ++i) red[i] = green[i] = blue[i] = i * 85;
  return 0;
}

STANDIN_EXPORT int32_t GetImage(Handle, Handle area, const char16_t* channelId,
                                const IdalAxisPosition* positions, int32_t count, Handle* image) {
  const Node& node = *As<Node>(area);
  *image = 0;
  for (const Json::Value& candidate : node.value["images"]) {
    std::vector<std::pair<int, int64_t>> wanted;
    for (const Json::Value& position : candidate["positions"]) {
      wanted.emplace_back(position[0].asInt(), position[1].asInt64());
    }
    // Both sides are sorted, so [[2, 3], [1, 0]] in the fixture matches a request for (1, 0), (2,
    // 3). The lists must be equal as a whole: a request that leaves out an axis finds nothing.
    std::sort(wanted.begin(), wanted.end());
    if (candidate["channel"].asString() == Narrow(channelId) && wanted == Sorted(positions, count)) {
      *image = Make<Image>(candidate, node.file, node.value["bodyError"].asInt());
      return 0;
    }
  }
  // A plane that is not there is no error: the call succeeds with *image zero, and the caller has
  // to look at the handle.
  return 0;
}

STANDIN_EXPORT int32_t GetImageBody(Handle, Handle handle, const IdalRect* rect, uint8_t* buffer,
                                    uint64_t bufferSize, uint64_t* outSize) {
  const Image& image = *As<Image>(handle);
  // Comes before the size query, so a fixture's error is answered even when no buffer is given.
  if (image.bodyError != 0) return image.bodyError;
  const uint64_t sample = image.description["sample"].asUInt64();
  const uint64_t width = image.description["width"].asUInt64();
  const uint64_t offset = image.description["offset"].asUInt64();
  *outSize = static_cast<uint64_t>(rect->width * rect->height) * sample;
  if (buffer == nullptr) return 0;
  if (bufferSize < *outSize) return 8;
  for (int64_t y = 0; y < rect->height; ++y) {
    // With width 10, 2-byte samples, offset 100 and a 4 x 2 rectangle at (3, 2), the rows start at
    // 100 + 23 * 2 = 146 and 100 + 33 * 2 = 166, and land at bytes 0 and 8 of the buffer, which is
    // packed without the image's stride.
    const uint64_t from = offset + ((rect->y + y) * width + rect->x) * sample;
    // Tested row by row, so the rows before the one that runs past the raw file are already in the
    // buffer when 9 is answered.
    if (from + rect->width * sample > image.file->planes.size()) return 9;
    std::memcpy(buffer + y * rect->width * sample, image.file->planes.data() + from, rect->width * sample);
  }
  return 0;
}

STANDIN_EXPORT int32_t ReleaseImage(Handle, Handle image) { return Release<Image>(image); }

// For the tests: calls of Initialize and Terminate, and the library
// objects not released.
STANDIN_EXPORT int StandIn_Initialized() { return g_initialized.load(); }
STANDIN_EXPORT int StandIn_Terminated() { return g_terminated.load(); }
// Make and Release keep this count: an accessor, a file and one group still held give 3, and 0
// means that every handle was given back.
STANDIN_EXPORT int StandIn_Live() { return g_live.load(); }
