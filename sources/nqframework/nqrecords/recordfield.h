#pragma once
// Fields of fixed-layout byte records (the world state's global record):
// how one element of a field is encoded on file and in packets, and its
// transfer between the record's memory and a serialiser. Memory is reached
// with memcpy at byte offsets, never through a cast struct.
// Threads: as NQSerialisation.
#include <cstddef>
#include <cstdint>

#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

enum class FieldKind {
  UInt32,
  Int32,
  Float,
  Double,
  Bool,  // one byte, 0 or 1
  UInt16,
  SignedByte,
  Character,
  Confetti,  // float64 and bool: 9 bytes stored, 16 in memory (7 unused)
};

// Bytes one element takes in a record's memory and in the stored form.
size_t FieldMemoryBytes(FieldKind kind);
size_t FieldStoredBytes(FieldKind kind);

// `count` elements from `at` onwards; each element is its own checked call.
void WriteFieldElements(Serialiser& s, FieldKind kind, int count, const uint8_t* at);
void ReadFieldElements(Serialiser& s, FieldKind kind, int count, uint8_t* at);

}  // namespace NQSerialisation
