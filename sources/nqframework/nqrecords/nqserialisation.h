#pragma once
// Checked binary records. Every record of the engine's files and packets is
// read and written through these functions, one value at a time, through an
// NQ::FileHandle.
//
// Byte order and layout: values are little-endian and packed, with nothing
// between them. A string is an int32 length and its bytes (no terminator); a
// list is an int32 count and its items; a fixed array has no count; vectors
// and matrices are their floats in memory order (a mat4 column by column); a
// box is its first corner, then its second; a map keyed by time is an int32
// count and per entry a float64 key and the value, in ascending key order.
//
// Failures: a value that cannot be transferred whole throws std::runtime_error
// "IO Error. Failed on <operation> in NQSerialisation.h line <n>", where the
// operation and the number are fixed per primitive (peers and logs compare
// them). Readers bound every size and count they read by the bytes left in
// the file before they allocate or copy; an impossible count throws the
// "Read" form. Record readers never catch: the caller of the entry point
// decides what to report.
//
// Threads: a serialiser belongs to one thread at a time. It holds a copy of
// the caller's handle, so it moves the caller's file position too.
#include <bit>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

// Values go through LittleEndian; raster voxels and the world state's
// memory images are copied as the machine holds them.
static_assert(std::endian::native == std::endian::little,
              "raw voxel and record images are stored in the machine's byte order, which must "
              "be little-endian");

namespace NQSerialisation {

// One record's way through a file: the handle and the direction.
struct Serialiser {
  NQ::FileHandle handle;
  bool writing = false;
  bool reading = false;

  static Serialiser ForWriting(const NQ::FileHandle& handle) { return {handle, true, false}; }
  static Serialiser ForReading(const NQ::FileHandle& handle) { return {handle, false, true}; }
};

// A box: first corner, then second corner.
using Box = std::pair<glm::vec3, glm::vec3>;

// The message every failed transfer throws.
[[noreturn]] void ThrowIOError(const char* operation, int line);

// Bytes between the position and the end of the serialiser's file.
uint64_t RemainingBytes(const Serialiser& s);
// Throws the "Read" form when fewer than `bytes` remain.
void RequireRemaining(const Serialiser& s, uint64_t bytes);
// Reads an int32 count of items that take at least `minItemBytes` each; a
// negative count or one whose items cannot fit in what remains throws.
int32_t ReadCount(Serialiser& s, uint64_t minItemBytes);

// Primitives: one Write or Read of the value's width, checked.
void WriteByte(Serialiser& s, int8_t value);
void WriteByte(Serialiser& s, uint8_t value);
void WriteByte(Serialiser& s, char value);
void WriteInt(Serialiser& s, int32_t value);
void WriteUInt(Serialiser& s, uint32_t value);
void WriteInt16(Serialiser& s, int16_t value);
void WriteUInt16(Serialiser& s, uint16_t value);
void WriteInt64(Serialiser& s, int64_t value);
void WriteUInt64(Serialiser& s, uint64_t value);
void WriteFloat(Serialiser& s, float value);
void WriteDouble(Serialiser& s, double value);
void WriteBool(Serialiser& s, bool value);

void ReadByte(Serialiser& s, uint8_t& value);
void ReadByte(Serialiser& s, int8_t& value);
void ReadByte(Serialiser& s, char& value);
void ReadInt(Serialiser& s, int32_t& value);
void ReadUInt(Serialiser& s, uint32_t& value);
void ReadUInt16(Serialiser& s, uint16_t& value);
void ReadInt64(Serialiser& s, int64_t& value);
void ReadUInt64(Serialiser& s, uint64_t& value);
void ReadFloat(Serialiser& s, float& value);
void ReadDouble(Serialiser& s, double& value);
// Any non-zero byte reads as true.
void ReadBool(Serialiser& s, bool& value);

// `count` single-byte values in one transfer: the same bytes, and on failure
// the same message, as that many WriteByte or ReadByte calls. Reading needs
// the caller to have bounded `count` by the bytes left.
void WriteBytes(Serialiser& s, const int8_t* values, uint64_t count);
void WriteBytes(Serialiser& s, const uint8_t* values, uint64_t count);
void WriteBytes(Serialiser& s, const char* values, uint64_t count);
void ReadBytes(Serialiser& s, int8_t* values, uint64_t count);
void ReadBytes(Serialiser& s, uint8_t* values, uint64_t count);
void ReadBytes(Serialiser& s, char* values, uint64_t count);

// Strings: written one character per call, read in one call.
void WriteString(Serialiser& s, const std::string& value);
void ReadString(Serialiser& s, std::string& value);
void WriteStringList(Serialiser& s, const std::vector<std::string>& value);
void ReadStringList(Serialiser& s, std::vector<std::string>& value);
void WriteCharList(Serialiser& s, const std::vector<char>& value);
void ReadCharList(Serialiser& s, std::vector<char>& value);

// Vectors, matrices and boxes, float by float (int32 for the integer ones).
void WriteVec3(Serialiser& s, const glm::vec3& value);
void ReadVec3(Serialiser& s, glm::vec3& value);
void WriteVec4(Serialiser& s, const glm::vec4& value);
void ReadVec4(Serialiser& s, glm::vec4& value);
void WriteIVec2(Serialiser& s, const glm::ivec2& value);
void ReadIVec2(Serialiser& s, glm::ivec2& value);
void WriteIVec4(Serialiser& s, const glm::ivec4& value);
void ReadIVec4(Serialiser& s, glm::ivec4& value);
void WriteMat4(Serialiser& s, const glm::mat4& value);
void ReadMat4(Serialiser& s, glm::mat4& value);
void WriteBox(Serialiser& s, const Box& value);
void ReadBox(Serialiser& s, Box& value);
// A list of vec3: int32 count, then x, y, z per element.
void WriteVec3List(Serialiser& s, const std::vector<glm::vec3>& value);
void ReadVec3List(Serialiser& s, std::vector<glm::vec3>& value);

// The whole contents of another file: uint64 byte count, then the bytes.
// Reading a count of 0 leaves the target untouched; any other count leaves
// the target holding exactly those bytes (a longer target file is replaced
// by a new memory file). Bytes that cannot be read, from the record or from
// the nested file, throw the "Read" form; bytes that cannot be written, to
// the record or to the target, throw the form of a character's "WriteByte".
void WriteNestedFile(Serialiser& s, const NQ::FileHandle& file);
void ReadNestedFile(Serialiser& s, NQ::FileHandle& file);

// A list: int32 count, then each item. Reading bounds the count by the
// remaining bytes (each item takes at least `minItemBytes`) before resizing.
template <typename Item, typename WriteItem>
void WriteList(Serialiser& s, const std::vector<Item>& list, WriteItem writeItem) {
  WriteInt(s, static_cast<int32_t>(list.size()));
  for (const Item& item : list) writeItem(s, item);
}

template <typename Item, typename ReadItem>
void ReadList(Serialiser& s, std::vector<Item>& list, uint64_t minItemBytes, ReadItem readItem) {
  const int32_t count = ReadCount(s, minItemBytes);
  list.assign(static_cast<size_t>(count), Item{});
  for (Item& item : list) readItem(s, item);
}

// A map: int32 count, then per entry its key and value, in ascending key
// order. Reading replaces entries with equal keys; a count of 0 or less gives
// no entries; a count whose entries cannot fit in what remains throws.
template <typename Key, typename Value, typename WriteKey, typename WriteValue>
void WriteMap(Serialiser& s, const std::map<Key, Value>& map, WriteKey writeKey,
              WriteValue writeValue) {
  WriteInt(s, static_cast<int32_t>(map.size()));
  for (const auto& [key, value] : map) {
    writeKey(s, key);
    writeValue(s, value);
  }
}

template <typename Key, typename Value, typename ReadKey, typename ReadValue>
void ReadMap(Serialiser& s, std::map<Key, Value>& map, uint64_t minEntryBytes, ReadKey readKey,
             ReadValue readValue) {
  int32_t count = 0;
  ReadInt(s, count);
  if (count <= 0) return;
  RequireRemaining(s, static_cast<uint64_t>(count) * minEntryBytes);
  for (int32_t i = 0; i < count; ++i) {
    Key key{};
    readKey(s, key);
    Value value{};
    readValue(s, value);
    map[key] = std::move(value);
  }
}

// Entry points for values stored on their own: each wraps a copy of the
// handle for one record and runs the record's writer or reader on it.
template <typename T, typename WriteRecord>
void SerialiseWith(const NQ::FileHandle& handle, const T& value, WriteRecord writeRecord) {
  Serialiser s = Serialiser::ForWriting(handle);
  writeRecord(s, value);
}

template <typename T, typename ReadRecord>
void DeserialiseWith(const NQ::FileHandle& handle, T& value, ReadRecord readRecord) {
  Serialiser s = Serialiser::ForReading(handle);
  readRecord(s, value);
}

void Serialise(const NQ::FileHandle& handle, float value);
void Deserialise(const NQ::FileHandle& handle, float& value);
void Serialise(const NQ::FileHandle& handle, bool value);
void Deserialise(const NQ::FileHandle& handle, bool& value);
void Serialise(const NQ::FileHandle& handle, const glm::ivec2& value);
void Deserialise(const NQ::FileHandle& handle, glm::ivec2& value);
void Serialise(const NQ::FileHandle& handle, const glm::mat4& value);
void Deserialise(const NQ::FileHandle& handle, glm::mat4& value);
void Serialise(const NQ::FileHandle& handle, const Box& value);
void Deserialise(const NQ::FileHandle& handle, Box& value);
void Serialise(const NQ::FileHandle& handle, const std::string& value);
void Deserialise(const NQ::FileHandle& handle, std::string& value);

}  // namespace NQSerialisation
