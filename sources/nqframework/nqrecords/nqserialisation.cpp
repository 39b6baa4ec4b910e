/*
 * Turns values, strings, lists and whole nested files into little-endian bytes and back, through
 * the handle a Serialiser carries. Fixed-width values go through WriteValue and ReadValue, runs of
 * single bytes through WriteSpan and ReadSpan, and lists, vectors, matrices and boxes through
 * WriteFields and ReadFields. Nothing in the bytes names a field or type, so reads must follow the
 * order of the writes exactly. Counts and lengths taken from a file are compared with the bytes
 * left before memory is allocated for them, and failed transfers end in ThrowIOError.
 */
#include "nqframework/nqrecords/nqserialisation.h"

#include <stdexcept>

#include "misc/littleendian.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/recordarchive.h"

namespace NQSerialisation {

namespace {

// The line numbers are part of the messages that peers and logs compare;
// they stay as they are whatever this file looks like.
constexpr int kLineStringLength = 152;
// Shared by refused counts, string contents and nested file bytes, so the message alone does not
// tell these apart.
constexpr int kLineRead = 159;
// A nested file's bytes fail to write as a string's characters do.
constexpr int kLineWriteChar = 70;

// The width of T is the stored width, 4 bytes for int32_t and 8 for double, so changing a
// parameter type in a primitive below changes the format.
template <typename T>
void WriteValue(Serialiser& s, const T& value, const char* operation, int line) {
  char bytes[sizeof(T)];
  LittleEndian::Store(bytes, value);
  if (!s.handle.Write(bytes, sizeof(T))) ThrowIOError(operation, line);
}

template <typename T>
void ReadValue(Serialiser& s, T& value, const char* operation, int line) {
  char bytes[sizeof(T)];
  if (!s.handle.Read(bytes, sizeof(T))) ThrowIOError(operation, line);
  // Assigned only after the whole read succeeded; on a throw the target keeps its old value.
  value = LittleEndian::Load<T>(bytes);
}

template <typename T>
void WriteSpan(Serialiser& s, const T* values, uint64_t count, int line) {
  // Spans bypass LittleEndian, which is only right for items of one byte.
  static_assert(sizeof(T) == 1, "a span of bytes has no byte order");
  // An empty span never reaches the handle, so `values` may be null when `count` is 0, as the data
  // pointer of an empty vector can be.
  if (count > 0 && !s.handle.Write(reinterpret_cast<const char*>(values), count)) {
    ThrowIOError("WriteByte", line);
  }
}

// Checks neither the bytes left nor the room behind `values`; the caller must have done both.
template <typename T>
void ReadSpan(Serialiser& s, T* values, uint64_t count, int line) {
  static_assert(sizeof(T) == 1, "a span of bytes has no byte order");
  if (count > 0 && !s.handle.Read(reinterpret_cast<char*>(values), count)) {
    ThrowIOError("ReadByte", line);
  }
}

// Takes a handle instead of a Serialiser because ReadNestedFile also uses it to fill the target
// file.
void WriteNestedBytes(NQ::FileHandle& out, const char* bytes, uint64_t count) {
  if (!out.Write(bytes, count)) ThrowIOError("WriteByte", kLineWriteChar);
}

}  // namespace

void ThrowIOError(const char* operation, int line) {
  throw std::runtime_error(std::string("IO Error. Failed on ") + operation +
                           " in NQSerialisation.h line " + std::to_string(line));
}

uint64_t RemainingBytes(const Serialiser& s) {
  const uint64_t size = s.handle.GetSize();
  const uint64_t position = s.handle.Tell();
  // Both values are unsigned: with size 10 and position 12 a plain subtraction would wrap to a
  // huge count, so a position past the end gives 0.
  return position < size ? size - position : 0;
}

void RequireRemaining(const Serialiser& s, uint64_t bytes) {
  // Asking for exactly the bytes that remain passes.
  if (bytes > RemainingBytes(s)) ThrowIOError("Read", kLineRead);
}

int32_t ReadCount(Serialiser& s, uint64_t minItemBytes) {
  int32_t count = 0;
  ReadInt(s, count);
  // Must come before the cast below, which would turn -1 into an enormous unsigned number.
  if (count < 0) ThrowIOError("Read", kLineRead);
  // The product is formed in 64 bits, so a large count cannot wrap to a small one: 1000 items of
  // 12 bytes need 12000 bytes left. A minimum of 0 would switch the bound off.
  RequireRemaining(s, static_cast<uint64_t>(count) * minItemBytes);
  return count;
}

// Each overload has its own number, by which a failed int8_t, uint8_t or char write can be told
// apart.
void WriteByte(Serialiser& s, int8_t value) { WriteValue(s, value, "WriteByte", 54); }
void WriteByte(Serialiser& s, uint8_t value) { WriteValue(s, value, "WriteByte", 62); }
void WriteByte(Serialiser& s, char value) { WriteValue(s, value, "WriteByte", 70); }
void WriteInt(Serialiser& s, int32_t value) { WriteValue(s, value, "WriteInt", 78); }
void WriteUInt(Serialiser& s, uint32_t value) { WriteValue(s, value, "WriteUInt", 86); }
void WriteInt16(Serialiser& s, int16_t value) { WriteValue(s, value, "WriteInt16", 94); }
void WriteUInt16(Serialiser& s, uint16_t value) { WriteValue(s, value, "WriteUInt16", 102); }
void WriteInt64(Serialiser& s, int64_t value) { WriteValue(s, value, "WriteInt64", 110); }
void WriteUInt64(Serialiser& s, uint64_t value) { WriteValue(s, value, "WriteUInt64", 118); }
void WriteFloat(Serialiser& s, float value) { WriteValue(s, value, "WriteFloat", 126); }
void WriteDouble(Serialiser& s, double value) { WriteValue(s, value, "WriteDouble", 134); }
void WriteBool(Serialiser& s, bool value) {
  // Stored as one byte of 0 or 1, whatever size bool has on the platform.
  WriteValue(s, static_cast<uint8_t>(value ? 1 : 0), "WriteBool", 142);
}

void ReadByte(Serialiser& s, uint8_t& value) { ReadValue(s, value, "ReadByte", 167); }
void ReadByte(Serialiser& s, int8_t& value) { ReadValue(s, value, "ReadByte", 175); }
void ReadByte(Serialiser& s, char& value) { ReadValue(s, value, "ReadByte", 183); }
void ReadInt(Serialiser& s, int32_t& value) { ReadValue(s, value, "ReadInt", 191); }
void ReadUInt(Serialiser& s, uint32_t& value) { ReadValue(s, value, "ReadUInt", 199); }
void ReadUInt16(Serialiser& s, uint16_t& value) { ReadValue(s, value, "ReadUInt16", 215); }
void ReadInt64(Serialiser& s, int64_t& value) { ReadValue(s, value, "ReadInt64", 223); }
void ReadUInt64(Serialiser& s, uint64_t& value) { ReadValue(s, value, "ReadUInt64", 231); }
void ReadFloat(Serialiser& s, float& value) { ReadValue(s, value, "ReadFloat", 239); }
void ReadDouble(Serialiser& s, double& value) { ReadValue(s, value, "ReadDouble", 247); }
void ReadBool(Serialiser& s, bool& value) {
  // A stored byte other than 0 or 1 must not become an invalid bool.
  uint8_t byte = 0;
  ReadValue(s, byte, "ReadBool", 255);
  value = byte != 0;
}

// The number in each WriteBytes overload has to equal the one in the WriteByte overload of the
// same type, here 54, or the two would fail with different messages.
void WriteBytes(Serialiser& s, const int8_t* values, uint64_t count) {
  WriteSpan(s, values, count, 54);
}
void WriteBytes(Serialiser& s, const uint8_t* values, uint64_t count) {
  WriteSpan(s, values, count, 62);
}
void WriteBytes(Serialiser& s, const char* values, uint64_t count) {
  WriteSpan(s, values, count, 70);
}
// These numbers pair with the ReadByte overloads in the same way: 175 for int8_t, 167 for uint8_t,
// 183 for char.
void ReadBytes(Serialiser& s, int8_t* values, uint64_t count) { ReadSpan(s, values, count, 175); }
void ReadBytes(Serialiser& s, uint8_t* values, uint64_t count) {
  ReadSpan(s, values, count, 167);
}
void ReadBytes(Serialiser& s, char* values, uint64_t count) { ReadSpan(s, values, count, 183); }

void WriteString(Serialiser& s, const std::string& value) {
  // The length counts bytes, including embedded zeros, and must fit an int32. "abc" takes 7 bytes:
  // 3, 0, 0, 0, then the three characters.
  WriteInt(s, static_cast<int32_t>(value.size()));
  for (char c : value) WriteByte(s, c);
}

void ReadString(Serialiser& s, std::string& value) {
  int32_t length = 0;
  // Not ReadInt, because a length that cannot be read is reported with 152 where a plain integer
  // gives 191.
  ReadValue(s, length, "ReadInt", kLineStringLength);
  if (length < 0) ThrowIOError("Read", kLineRead);
  // Checked before the resize, so a damaged length cannot cause a huge allocation.
  RequireRemaining(s, static_cast<uint64_t>(length));
  value.resize(static_cast<size_t>(length));
  if (length > 0 && !s.handle.Read(value.data(), value.size())) ThrowIOError("Read", kLineRead);
}

void WriteStringList(Serialiser& s, const std::vector<std::string>& value) {
  WriteFields(s, value);
}
void ReadStringList(Serialiser& s, std::vector<std::string>& value) { ReadFields(s, value); }
void WriteCharList(Serialiser& s, const std::vector<char>& value) { WriteFields(s, value); }
void ReadCharList(Serialiser& s, std::vector<char>& value) { ReadFields(s, value); }
void WriteVec3(Serialiser& s, const glm::vec3& value) { WriteFields(s, value); }
void ReadVec3(Serialiser& s, glm::vec3& value) { ReadFields(s, value); }
void WriteVec4(Serialiser& s, const glm::vec4& value) { WriteFields(s, value); }
void ReadVec4(Serialiser& s, glm::vec4& value) { ReadFields(s, value); }
void WriteMat4(Serialiser& s, const glm::mat4& value) { WriteFields(s, value); }
void ReadMat4(Serialiser& s, glm::mat4& value) { ReadFields(s, value); }
void WriteIVec2(Serialiser& s, const glm::ivec2& value) { WriteFields(s, value); }
void ReadIVec2(Serialiser& s, glm::ivec2& value) { ReadFields(s, value); }
void WriteIVec4(Serialiser& s, const glm::ivec4& value) { WriteFields(s, value); }
void ReadIVec4(Serialiser& s, glm::ivec4& value) { ReadFields(s, value); }
void WriteBox(Serialiser& s, const Box& value) { WriteFields(s, value); }
void ReadBox(Serialiser& s, Box& value) { ReadFields(s, value); }
void WriteVec3List(Serialiser& s, const std::vector<glm::vec3>& value) { WriteFields(s, value); }
void ReadVec3List(Serialiser& s, std::vector<glm::vec3>& value) { ReadFields(s, value); }

void WriteNestedFile(Serialiser& s, const NQ::FileHandle& file) {
  // Seek needs a handle that is not const. The copy shares the file position, so the caller's file
  // is moved as well.
  NQ::FileHandle source = file;
  const uint64_t count = source.GetSize();
  WriteUInt64(s, count);
  // The zero count has already been written, so the reader still finds its eight bytes.
  if (count == 0) return;
  source.Seek(0);
  // A file held in memory gives a pointer to its first byte and is written without a second copy;
  // otherwise the pointer is null and the contents go through a buffer.
  if (const char* memory = static_cast<const char*>(source.GetPointerConst())) {
    WriteNestedBytes(s.handle, memory, count);
    return;
  }
  std::vector<char> buffer(count);
  if (!source.Read(buffer.data(), count)) ThrowIOError("Read", kLineRead);
  WriteNestedBytes(s.handle, buffer.data(), count);
}

void ReadNestedFile(Serialiser& s, NQ::FileHandle& file) {
  uint64_t count = 0;
  ReadUInt64(s, count);
  if (count == 0) return;
  // Done before the target is touched, so an impossible count throws with the target still intact.
  RequireRemaining(s, count);
  // The target must end up exactly `count` long; memory files cannot shrink,
  // so a longer one gives way to a new file.
  if (!file.Valid() || file.GetSize() > count) {
    // With a count of 40, a target of 100 bytes is replaced here, while one of 30 bytes is kept,
    // overwritten from the start and extended. The new file takes over the old path.
    file = NQ::FileHandle(new NQ::MemoryFileAppenable(), file.GetPath());
  }
  // A kept target may stand at any position; writing from elsewhere would leave old bytes at its
  // front.
  file.Seek(0);
  if (const char* memory = static_cast<const char*>(s.handle.GetPointerConst())) {
    const uint64_t position = s.handle.Tell();
    WriteNestedBytes(file, memory + position, count);
    // Copying through the pointer does not move the record's position. With the nested bytes
    // starting at 8 and a count of 100, the next value is at 108; without this step it would be
    // read from inside the nested file.
    s.handle.Seek(position + count);
    return;
  }
  std::vector<char> buffer(count);
  if (!s.handle.Read(buffer.data(), count)) ThrowIOError("Read", kLineRead);
  WriteNestedBytes(file, buffer.data(), count);
}

// SerialiseWith deduces the type of the function passed to it, so it needs a name with a single
// meaning such as WriteFloat; the overloaded WriteByte would not compile without a cast.
void Serialise(const NQ::FileHandle& handle, float value) {
  SerialiseWith(handle, value, WriteFloat);
}
void Deserialise(const NQ::FileHandle& handle, float& value) {
  DeserialiseWith(handle, value, ReadFloat);
}
void Serialise(const NQ::FileHandle& handle, bool value) {
  SerialiseWith(handle, value, WriteBool);
}
void Deserialise(const NQ::FileHandle& handle, bool& value) {
  DeserialiseWith(handle, value, ReadBool);
}
void Serialise(const NQ::FileHandle& handle, const glm::ivec2& value) {
  SerialiseWith(handle, value, WriteIVec2);
}
void Deserialise(const NQ::FileHandle& handle, glm::ivec2& value) {
  DeserialiseWith(handle, value, ReadIVec2);
}
void Serialise(const NQ::FileHandle& handle, const glm::mat4& value) {
  SerialiseWith(handle, value, WriteMat4);
}
void Deserialise(const NQ::FileHandle& handle, glm::mat4& value) {
  DeserialiseWith(handle, value, ReadMat4);
}
void Serialise(const NQ::FileHandle& handle, const Box& value) {
  SerialiseWith(handle, value, WriteBox);
}
void Deserialise(const NQ::FileHandle& handle, Box& value) {
  DeserialiseWith(handle, value, ReadBox);
}
// Needs a real std::string: a bare literal converts to bool more readily than to std::string, so
// Serialise(handle, "text") would pick the bool overload and store one byte.
void Serialise(const NQ::FileHandle& handle, const std::string& value) {
  SerialiseWith(handle, value, WriteString);
}
// Replaces the old contents; a stored length of 0 leaves the string empty.
void Deserialise(const NQ::FileHandle& handle, std::string& value) {
  DeserialiseWith(handle, value, ReadString);
}

}  // namespace NQSerialisation
