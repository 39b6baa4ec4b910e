#pragma once
// RecordArchive: one list of a record's fields serving every direction. A
// record states its fields once, in stored order, in a TransferFields
// template:
//
//   template <class Archive, RecordOf<Point> P>
//   constexpr void TransferFields(Archive& archive, P& point) {
//     archive(point.position, point.color);
//   }
//
// and the writing archive writes them, the reading archive reads them and
// the measuring archive counts the bytes they take. Writing and reading go
// through the checked primitives of NQSerialisation, so the bytes, the error
// messages and the bounds checks are theirs: strings, lists and maps are
// read with ReadString, ReadList and ReadMap, each list item and map entry
// bounded by the bytes a default one takes (MinimumBytes).
//
// Values: the primitives of NQSerialisation (16-bit integers are written
// only), std::string, glm vectors component by component, glm::mat4 column
// by column, glm::quat as x, y, z, w, std::array element by element (no
// count), std::pair first then second, std::vector as a list (a list of
// single bytes in one transfer), std::map as a map, and any record with a
// TransferFields overload in this namespace.
// Records whose reading is not the mirror of their writing (versioned or
// validated ones) keep their own writer and reader; Custom passes a value of
// such a record through them.
//
// Threads: an archive belongs to the thread that made it, like its
// serialiser.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

enum class ArchiveDirection { Write, Read, Measure };

// A record type R, or R const (the writing and measuring archives take const
// values).
template <class T, class R>
concept RecordOf = std::is_same_v<std::remove_const_t<T>, R>;

namespace archive_detail {

template <class T>
struct Primitive : std::false_type {};

template <auto WriteValue, auto ReadValue = nullptr>
struct PrimitiveIO : std::true_type {
  static constexpr auto write = WriteValue;
  static constexpr auto read = ReadValue;
  static constexpr bool readable = !std::is_same_v<decltype(ReadValue), std::nullptr_t>;
};

template <>
struct Primitive<int8_t>
    : PrimitiveIO<static_cast<void (*)(Serialiser&, int8_t)>(WriteByte),
                  static_cast<void (*)(Serialiser&, int8_t&)>(ReadByte)> {};
template <>
struct Primitive<uint8_t>
    : PrimitiveIO<static_cast<void (*)(Serialiser&, uint8_t)>(WriteByte),
                  static_cast<void (*)(Serialiser&, uint8_t&)>(ReadByte)> {};
template <>
struct Primitive<char> : PrimitiveIO<static_cast<void (*)(Serialiser&, char)>(WriteByte),
                                     static_cast<void (*)(Serialiser&, char&)>(ReadByte)> {};
template <>
struct Primitive<bool> : PrimitiveIO<WriteBool, ReadBool> {};
// No stored record reads a lone int16, so none has a reader.
template <>
struct Primitive<int16_t> : PrimitiveIO<WriteInt16> {};
template <>
struct Primitive<uint16_t> : PrimitiveIO<WriteUInt16, ReadUInt16> {};
template <>
struct Primitive<int32_t> : PrimitiveIO<WriteInt, ReadInt> {};
template <>
struct Primitive<uint32_t> : PrimitiveIO<WriteUInt, ReadUInt> {};
template <>
struct Primitive<int64_t> : PrimitiveIO<WriteInt64, ReadInt64> {};
template <>
struct Primitive<uint64_t> : PrimitiveIO<WriteUInt64, ReadUInt64> {};
template <>
struct Primitive<float> : PrimitiveIO<WriteFloat, ReadFloat> {};
template <>
struct Primitive<double> : PrimitiveIO<WriteDouble, ReadDouble> {};

// Single-byte values, whose lists go through in one transfer.
template <class T>
constexpr bool kIsByte =
    std::is_same_v<T, int8_t> || std::is_same_v<T, uint8_t> || std::is_same_v<T, char>;

template <class T>
struct IsGlmVector : std::false_type {};
template <glm::length_t L, class T, glm::qualifier Q>
struct IsGlmVector<glm::vec<L, T, Q>> : std::true_type {};

template <class T>
struct IsArray : std::false_type {};
template <class T, size_t N>
struct IsArray<std::array<T, N>> : std::true_type {};

template <class T>
struct IsPair : std::false_type {};
template <class A, class B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
struct IsMap : std::false_type {};
template <class K, class V>
struct IsMap<std::map<K, V>> : std::true_type {};

}  // namespace archive_detail

template <ArchiveDirection Direction>
class RecordArchive {
 public:
  static constexpr bool kReading = Direction == ArchiveDirection::Read;
  static constexpr bool kMeasuring = Direction == ArchiveDirection::Measure;

  // Writes to or reads from the serialiser's file, which must outlive the
  // archive.
  explicit RecordArchive(Serialiser& serialiser)
    requires(!kMeasuring)
      : m_serialiser(&serialiser) {}
  constexpr RecordArchive()
    requires kMeasuring
  = default;

  // Transfers each value in turn.
  template <class... T>
  constexpr void operator()(T&... values) {
    (Field(values), ...);
  }

  // Passes `value` through `write` or `read` (each taking the serialiser and
  // the value), for records whose reading is not the mirror of their
  // writing. Such values cannot be measured.
  template <class T, class Write, class Read>
  void Custom(T& value, Write write, Read read) {
    static_assert(!kMeasuring, "a record with its own writer and reader has no measure");
    if constexpr (kReading) {
      read(*m_serialiser, value);
    } else {
      write(*m_serialiser, value);
    }
  }

  // What the measuring archive has counted.
  constexpr uint64_t Bytes() const { return m_bytes; }

 private:
  template <class T>
  constexpr void Field(T& value);
  template <class T>
  constexpr void PrimitiveField(T& value);
  template <class T>
  constexpr void Text(T& value);
  template <class T>
  constexpr void List(T& list);
  template <class T>
  constexpr void Map(T& map);
  // For the list and map helpers, which hand each item over with the
  // serialiser this archive already holds.
  auto ItemTransfer() {
    return [this](Serialiser&, auto& value) { Field(value); };
  }

  Serialiser* m_serialiser = nullptr;
  uint64_t m_bytes = 0;
};

using WriteArchive = RecordArchive<ArchiveDirection::Write>;
using ReadArchive = RecordArchive<ArchiveDirection::Read>;
using MeasureArchive = RecordArchive<ArchiveDirection::Measure>;

// The bytes `value` takes when written.
template <class T>
constexpr uint64_t MeasuredBytes(const T& value) {
  MeasureArchive archive;
  archive(value);
  return archive.Bytes();
}

// The fewest bytes a stored T takes: what a default T takes (empty strings,
// lists and maps).
template <class T>
uint64_t MinimumBytes() {
  static const uint64_t bytes = MeasuredBytes(T{});
  return bytes;
}

// One record written or read through its fields.
template <class T>
void WriteFields(Serialiser& s, const T& value) {
  WriteArchive archive(s);
  archive(value);
}

template <class T>
void ReadFields(Serialiser& s, T& value) {
  ReadArchive archive(s);
  archive(value);
}

template <ArchiveDirection Direction>
template <class T>
constexpr void RecordArchive<Direction>::Field(T& value) {
  using V = std::remove_const_t<T>;
  static_assert(!kReading || !std::is_const_v<T>, "a reading archive fills its values");
  if constexpr (archive_detail::Primitive<V>::value) {
    PrimitiveField(value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    Text(value);
  } else if constexpr (archive_detail::IsGlmVector<V>::value) {
    for (glm::length_t i = 0; i < value.length(); ++i) Field(value[i]);
  } else if constexpr (std::is_same_v<V, glm::mat4>) {
    for (glm::length_t column = 0; column < 4; ++column) Field(value[column]);
  } else if constexpr (std::is_same_v<V, glm::quat>) {
    (*this)(value.x, value.y, value.z, value.w);
  } else if constexpr (archive_detail::IsArray<V>::value) {
    for (auto& element : value) Field(element);
  } else if constexpr (archive_detail::IsPair<V>::value) {
    (*this)(value.first, value.second);
  } else if constexpr (archive_detail::IsVector<V>::value) {
    List(value);
  } else if constexpr (archive_detail::IsMap<V>::value) {
    Map(value);
  } else {
    TransferFields(*this, value);
  }
}

template <ArchiveDirection Direction>
template <class T>
constexpr void RecordArchive<Direction>::PrimitiveField(T& value) {
  using IO = archive_detail::Primitive<std::remove_const_t<T>>;
  if constexpr (kMeasuring) {
    m_bytes += sizeof(T);
  } else if constexpr (kReading) {
    static_assert(IO::readable, "this primitive is never read");
    IO::read(*m_serialiser, value);
  } else {
    IO::write(*m_serialiser, value);
  }
}

template <ArchiveDirection Direction>
template <class T>
constexpr void RecordArchive<Direction>::Text(T& value) {
  if constexpr (kMeasuring) {
    m_bytes += sizeof(int32_t) + value.size();
  } else if constexpr (kReading) {
    ReadString(*m_serialiser, value);
  } else {
    WriteString(*m_serialiser, value);
  }
}

template <ArchiveDirection Direction>
template <class T>
constexpr void RecordArchive<Direction>::List(T& list) {
  using Item = typename std::remove_const_t<T>::value_type;
  if constexpr (kMeasuring) {
    m_bytes += sizeof(int32_t);
    for (const Item& value : list) Field(value);
  } else if constexpr (archive_detail::kIsByte<Item>) {
    // Image data and other blobs: one transfer, not one per byte.
    if constexpr (kReading) {
      const int32_t count = ReadCount(*m_serialiser, sizeof(Item));
      list.assign(static_cast<size_t>(count), Item{});
      ReadBytes(*m_serialiser, list.data(), list.size());
    } else {
      WriteInt(*m_serialiser, static_cast<int32_t>(list.size()));
      WriteBytes(*m_serialiser, list.data(), list.size());
    }
  } else if constexpr (kReading) {
    ReadList(*m_serialiser, list, MinimumBytes<Item>(), ItemTransfer());
  } else {
    WriteList(*m_serialiser, list, ItemTransfer());
  }
}

template <ArchiveDirection Direction>
template <class T>
constexpr void RecordArchive<Direction>::Map(T& map) {
  using MapType = std::remove_const_t<T>;
  if constexpr (kMeasuring) {
    m_bytes += sizeof(int32_t);
    for (const auto& [key, value] : map) (*this)(key, value);
  } else if constexpr (kReading) {
    const uint64_t entryBytes = MinimumBytes<typename MapType::key_type>() +
                                MinimumBytes<typename MapType::mapped_type>();
    ReadMap(*m_serialiser, map, entryBytes, ItemTransfer(), ItemTransfer());
  } else {
    WriteMap(*m_serialiser, map, ItemTransfer(), ItemTransfer());
  }
}

}  // namespace NQSerialisation
