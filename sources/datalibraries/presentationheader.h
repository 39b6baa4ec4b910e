#pragma once
// The header every ".vqp" presentation file begins with, and the start of
// the index behind it. Little-endian: uint16 formatVersion (bits 0-14 the
// version, bit 15 set when the body is scrambled), uint32 minBuildNumber,
// then title, author, creationDateString and description (int32 byte count
// and bytes each): 22 bytes at least. The header is never scrambled, so
// the flag can be tested without a key. After it: the tags (string list)
// and the preview (uint64 byte count, then one raster record).
//
// Every function works through a copy of the handle, which shares the file
// and its position. Short reads and writes throw the serialisation
// std::runtime_error. Threads: as NQSerialisation.
#include <cstdint>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"

struct PresentationFileHeader {
  static constexpr uint16_t kScrambledBit = 0x8000;

  uint16_t formatVersion = 0;
  uint32_t minBuildNumber = 0;
  std::string title;
  std::string author;
  std::string creationDateString;
  std::string description;

  bool IsScrambled() const { return (formatVersion & kScrambledBit) != 0; }
  // The layout version, without the scrambled bit.
  uint16_t GetVersion() const { return formatVersion & ~kScrambledBit; }
  bool IsEncrypted() const { return IsScrambled(); }
  void SetEncrypted(bool encrypted) {
    formatVersion = encrypted ? (formatVersion | kScrambledBit) : GetVersion();
  }
};

namespace NQSerialisation {

// Leaves the position at the body start.
void DeserialisePresentationHeader(const NQ::FileHandle& handle, PresentationFileHeader& header);
void SerialisePresentationHeader(const NQ::FileHandle& handle, const PresentationFileHeader& header);
// Reads the header and the tags, then copies the preview's bytes into
// `preview` from its position 0; an empty preview leaves it untouched.
void DeserialisePresentationIndex(const NQ::FileHandle& handle, NQ::FileHandle& preview);

}  // namespace NQSerialisation
