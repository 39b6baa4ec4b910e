#pragma once
// IdalLibrary: the functions of the Olympus image library (Idaldll) the
// Olympus reader calls, as a table filled from the library named by the
// setting "olympusLibraryPath", and the records exchanged with it.
//
// The library hands out opaque 64-bit handles (accessor, file, group,
// area, property, image) and speaks wide (UTF-16) texts. Every function
// answers 0 on success. Records are little-endian with the layouts below;
// texts a value record points at belong to the library until the property
// is released.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

// One key of a property query: "axisName", "channelId" or "roiId" and its value.
struct IdalKeyPair {
  const char16_t* key;
  const char16_t* value;
};
static_assert(sizeof(IdalKeyPair) == 16);

struct IdalKeyList {
  int32_t count;
  int32_t unused;
  const IdalKeyPair* pairs;
};
static_assert(sizeof(IdalKeyList) == 16 && offsetof(IdalKeyList, pairs) == 8);

// One value of a property: bytes 8 to 15 hold a 32-bit integer, two 32-bit
// integers, a 64-bit value or a pointer to a wide text, as the value's name
// says; bytes 0 to 7 are the library's.
struct IdalValue {
  uint64_t header;
  uint8_t value[8];

  int32_t Int32(int index = 0) const { return Read<int32_t>(index * 4); }
  int64_t Int64() const { return Read<int64_t>(0); }
  const char16_t* Text() const { return Read<const char16_t*>(0); }

 private:
  template <typename T>
  T Read(size_t at) const {
    T out;
    std::memcpy(&out, value + at, sizeof(T));
    return out;
  }
};
static_assert(sizeof(IdalValue) == 16);

enum IdalAxis : int32_t { kIdalTime = 0, kIdalZ = 1, kIdalLambda = 2 };

struct IdalAxisPosition {
  int32_t axis;  // IdalAxis
  int32_t unused;
  int64_t index;
};
static_assert(sizeof(IdalAxisPosition) == 16 && offsetof(IdalAxisPosition, index) == 8);

// In pixels.
struct IdalRect {
  int64_t x;
  int64_t y;
  int64_t width;
  int64_t height;
};
static_assert(sizeof(IdalRect) == 32);

struct IdalLibrary {
  using Handle = uint64_t;
  int32_t (*Initialize)(int32_t flags);
  int32_t (*Terminate)();
  int32_t (*GetAccessor)(const char16_t* path, Handle* accessor);
  int32_t (*ReleaseAccessor)(Handle* accessor);
  int32_t (*Connect)(Handle accessor);
  int32_t (*Disconnect)(Handle accessor);
  int32_t (*Open)(Handle accessor, const char16_t* path, int32_t mode, Handle* file);
  int32_t (*Close)(Handle accessor, Handle file);
  int32_t (*GetNumOfGroups)(Handle accessor, Handle file, int32_t* count);
  int32_t (*GetGroup)(Handle accessor, Handle file, int32_t index, Handle* group);
  int32_t (*ReleaseGroup)(Handle accessor, Handle group);
  int32_t (*GetNumOfLevels)(Handle accessor, Handle group, int32_t* count);
  int32_t (*GetNumOfArea)(Handle accessor, Handle group, int32_t level, int32_t* count);
  int32_t (*GetArea)(Handle accessor, Handle group, int32_t level, int32_t index, Handle* area);
  int32_t (*ReleaseArea)(Handle accessor, Handle area);
  // `keys` may be null (no key). 0 when the property exists.
  int32_t (*GetAreaProperty)(Handle accessor, Handle area, const char16_t* name,
                             const IdalKeyList* keys, Handle* property);
  // With no records and capacity 0 it gives the count of the values `name`.
  int32_t (*GetPropertyValue)(Handle accessor, Handle property, const char16_t* name,
                              IdalValue* values, int32_t capacity, int32_t* count);
  int32_t (*ReleaseProperty)(Handle accessor, Handle property);
  // With null arrays it gives the table size.
  int32_t (*GetLUT)(Handle accessor, Handle area, const char16_t* channelId, int32_t* red,
                    int32_t* green, int32_t* blue, int32_t size, int32_t* outSize);
  // `image` 0 when the area has no plane at those positions.
  int32_t (*GetImage)(Handle accessor, Handle area, const char16_t* channelId,
                      const IdalAxisPosition* positions, int32_t count, Handle* image);
  // With a null buffer it gives the byte size of the rectangle's samples.
  int32_t (*GetImageBody)(Handle accessor, Handle image, const IdalRect* rect, uint8_t* buffer,
                          uint64_t bufferSize, uint64_t* outSize);
  int32_t (*ReleaseImage)(Handle accessor, Handle image);

  // The table of the configured library; null, with `error` set to one
  // line naming the missing library, when none can be had.
  static const IdalLibrary* Get(std::string& error);
  static constexpr const char* kPathSetting = "olympusLibraryPath";
};
