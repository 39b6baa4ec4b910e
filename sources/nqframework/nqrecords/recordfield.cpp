#include "nqframework/nqrecords/recordfield.h"

#include "misc/littleendian.h"
#include "nqframework/nqrecords/recordarchive.h"

namespace NQSerialisation {

namespace {

constexpr size_t kConfettiMemoryBytes = 16;
constexpr size_t kConfettiFlagOffset = sizeof(double);

// One element at `at` as a T through the archive; a reading archive stores
// what it read back at `at`. `Byte` is const for the writing and measuring
// archives.
template <class T, class Archive, class Byte>
void TransferAs(Archive& archive, Byte* at) {
  T value = LittleEndian::Load<T>(at);
  archive(value);
  if constexpr (Archive::kReading) LittleEndian::Store(at, value);
}

// Flags are one byte in memory; a stored byte other than 0 or 1 must not
// become an invalid bool, so they pass through a bool.
template <class Archive, class Byte>
void TransferFlag(Archive& archive, Byte* at) {
  bool value = *at != 0;
  archive(value);
  if constexpr (Archive::kReading) *at = static_cast<uint8_t>(value);
}

template <class Archive, class Byte>
void TransferElement(Archive& archive, FieldKind kind, Byte* at) {
  switch (kind) {
    case FieldKind::UInt32:
      TransferAs<uint32_t>(archive, at);
      break;
    case FieldKind::Int32:
      TransferAs<int32_t>(archive, at);
      break;
    case FieldKind::Float:
      TransferAs<float>(archive, at);
      break;
    case FieldKind::Double:
      TransferAs<double>(archive, at);
      break;
    case FieldKind::Bool:
      TransferFlag(archive, at);
      break;
    case FieldKind::UInt16:
      TransferAs<uint16_t>(archive, at);
      break;
    case FieldKind::SignedByte:
      TransferAs<int8_t>(archive, at);
      break;
    case FieldKind::Character:
      TransferAs<char>(archive, at);
      break;
    case FieldKind::Confetti:
      TransferAs<double>(archive, at);
      TransferFlag(archive, at + kConfettiFlagOffset);
      break;
  }
}

template <class Archive, class Byte>
void TransferElements(Archive& archive, FieldKind kind, int count, Byte* at) {
  for (int i = 0; i < count; ++i, at += FieldMemoryBytes(kind)) TransferElement(archive, kind, at);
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
  return 0;
}

size_t FieldStoredBytes(FieldKind kind) {
  const uint8_t element[kConfettiMemoryBytes] = {};
  MeasureArchive archive;
  TransferElement(archive, kind, element);
  return archive.Bytes();
}

void WriteFieldElements(Serialiser& s, FieldKind kind, int count, const uint8_t* at) {
  WriteArchive archive(s);
  TransferElements(archive, kind, count, at);
}

void ReadFieldElements(Serialiser& s, FieldKind kind, int count, uint8_t* at) {
  ReadArchive archive(s);
  TransferElements(archive, kind, count, at);
}

}  // namespace NQSerialisation
