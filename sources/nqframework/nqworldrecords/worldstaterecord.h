#pragma once
// One world state on file (narrations, learning modules) and the pieces of
// that record:
//   1. the global record, field by field in the stored order below, gated by
//      its version (a field added in version N is present when the record's
//      version is at least N; the record of version 30 or later is 7985
//      bytes; UseHighestTagOpacity is never stored);
//   2. the state buffer: uint64 section count (always written as 32), the
//      32 uint64 section offsets, uint64 byte count and the stream's bytes;
//   3. from version 31 on: the supplemental image's name (string) and its
//      bytes (uint64 count and bytes).
// The user-audio stream is never stored.
//
// Reading is all or nothing: the target is replaced only by a complete,
// valid record. A record claiming a version above the current one, a state
// buffer with 0 or more than 32 sections, or offsets outside its stream is
// refused with the error log "Cannot read this WorldState, which is from a
// newer version of Velquor" and a thrown std::runtime_error of that text;
// a record cut short throws the serialisation error. Threads: as
// NQSerialisation.
#include <cstdint>
#include <span>

#include "nqframework/nqrecords/nqserialisation.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"

namespace NQSerialisation {

using GlobalStateBytes = std::span<uint8_t, StateSync::GlobalStateRecord::kSize>;
using ConstGlobalStateBytes = std::span<const uint8_t, StateSync::GlobalStateRecord::kSize>;

// Bytes of the stored global record of `version`.
uint64_t StoredGlobalStateBytes(int32_t version);
// The smallest state buffer a reader accepts: the section count, one
// section's offset and the byte count of an empty stream.
constexpr uint64_t kMinStateBufferBytes = 3 * sizeof(uint64_t);

// Writes the fields that the record's own version carries.
void WriteGlobalStateRecord(Serialiser& s, ConstGlobalStateBytes record);
// Reads in place; fields of later versions than the one read keep what the
// record held. Returns false (after the error log) for a version above the
// current one, having read only the version-1 fields.
bool ReadGlobalStateRecord(Serialiser& s, GlobalStateBytes record);

void WriteStateBuffer(Serialiser& s, const StateBuffer& buffer);
// Returns false (after the error log) when the buffer is refused; the target
// is then unchanged.
bool ReadStateBuffer(Serialiser& s, StateBuffer& buffer);

void WriteWorldState(Serialiser& s, const StateSync::WorldState& world);
// Throws std::runtime_error, `world` unchanged, for a record that does not
// read or is of a newer version, and for a state buffer with a section that
// does not decode ("IO Error. Failed on Read of world-state section N").
void ReadWorldState(Serialiser& s, StateSync::WorldState& world);

}  // namespace NQSerialisation
