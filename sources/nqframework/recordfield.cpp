/*
 * Moves runs of equal elements between an in-memory record and a Serialiser, with a FieldKind
 * choosing the primitive for each element. Memory and file advance separately: the loops step
 * through memory by FieldMemoryBytes, while each primitive moves the stream by what it stores. The
 * two differ for Confetti, so size calculations for a file need FieldStoredBytes.
 */
#include "nqframework/recordfield.h"

#include <cstring>

namespace NQSerialisation {

namespace {

// The distance between entries in memory. Only a double at 0 and a flag byte at 8 are stored, so
// entry 2 starts at byte 32 in memory and at byte 18 of the stored run.
constexpr size_t kConfettiMemoryBytes = 16;

template <typename T>
T Load(const uint8_t* bytes) {
  // Copied bytewise because a field's address in the record need not be aligned for T.
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  return value;
}

template <typename T>
void Store(uint8_t* bytes, const T& value) {
  std::memcpy(bytes, &value, sizeof(T));
}

void WriteElement(Serialiser& s, FieldKind kind, const uint8_t* at) {
  switch (kind) {
    case FieldKind::UInt32:
      WriteUInt(s, Load<uint32_t>(at));
      break;
    case FieldKind::Int32:
      WriteInt(s, Load<int32_t>(at));
      break;
    case FieldKind::Float:
      WriteFloat(s, Load<float>(at));
      break;
    case FieldKind::Double:
      WriteDouble(s, Load<double>(at));
      break;
    case FieldKind::Bool:
      // Loaded as a byte, since a bool object may hold only 0 or 1. A byte of 2 is written as true
      // and reads back as 1.
      WriteBool(s, Load<uint8_t>(at) != 0);
      break;
    case FieldKind::UInt16:
      WriteUInt16(s, Load<uint16_t>(at));
      break;
    case FieldKind::SignedByte:
      WriteByte(s, Load<int8_t>(at));
      break;
    case FieldKind::Character:
      WriteByte(s, Load<char>(at));
      break;
    case FieldKind::Confetti:
      WriteDouble(s, Load<double>(at));
      WriteBool(s, Load<uint8_t>(at + 8) != 0);
      break;
  }
}

template <typename T, typename ReadPrimitive>
void ReadInto(Serialiser& s, uint8_t* at, ReadPrimitive read) {
  T value{};
  read(s, value);
  Store(at, value);
}

void ReadBoolInto(Serialiser& s, uint8_t* at) {
  bool value = false;
  ReadBool(s, value);
  Store(at, static_cast<uint8_t>(value));
}

void ReadElement(Serialiser& s, FieldKind kind, uint8_t* at) {
  switch (kind) {
    case FieldKind::UInt32:
      ReadInto<uint32_t>(s, at, ReadUInt);
      break;
    case FieldKind::Int32:
      ReadInto<int32_t>(s, at, ReadInt);
      break;
    case FieldKind::Float:
      ReadInto<float>(s, at, ReadFloat);
      break;
    case FieldKind::Double:
      ReadInto<double>(s, at, ReadDouble);
      break;
    case FieldKind::Bool:
      ReadBoolInto(s, at);
      break;
    case FieldKind::UInt16:
      ReadInto<uint16_t>(s, at, ReadUInt16);
      break;
    case FieldKind::SignedByte:
      // ReadByte is overloaded, and the cast picks the overload that the template argument could
      // not be deduced from.
      ReadInto<int8_t>(s, at, static_cast<void (*)(Serialiser&, int8_t&)>(ReadByte));
      break;
    case FieldKind::Character:
      ReadInto<char>(s, at, static_cast<void (*)(Serialiser&, char&)>(ReadByte));
      break;
    case FieldKind::Confetti:
      ReadInto<double>(s, at, ReadDouble);
      ReadBoolInto(s, at + 8);
      break;
  }
}

}  // namespace

size_t FieldMemoryBytes(FieldKind kind) {
  switch (kind) {
    case FieldKind::UInt32:
    case FieldKind::Int32:
    case FieldKind::Float:
      return 4;
    case FieldKind::Double:
      return 8;
    case FieldKind::UInt16:
      return 2;
    case FieldKind::Bool:
    case FieldKind::SignedByte:
    case FieldKind::Character:
      return 1;
    case FieldKind::Confetti:
      return kConfettiMemoryBytes;
  }
  // Reached only for a value outside the listed kinds. A stride of 0 would keep the loops below on
  // the same element, so a new kind needs a case here and in both element switches.
  return 0;
}

size_t FieldStoredBytes(FieldKind kind) {
  return kind == FieldKind::Confetti ? 9 : FieldMemoryBytes(kind);
}

void WriteFieldElements(Serialiser& s, FieldKind kind, int count, const uint8_t* at) {
  for (int i = 0; i < count; ++i, at += FieldMemoryBytes(kind)) WriteElement(s, kind, at);
}

void ReadFieldElements(Serialiser& s, FieldKind kind, int count, uint8_t* at) {
  for (int i = 0; i < count; ++i, at += FieldMemoryBytes(kind)) ReadElement(s, kind, at);
}

}  // namespace NQSerialisation
