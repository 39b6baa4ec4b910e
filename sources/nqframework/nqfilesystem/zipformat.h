#pragma once
// The records of the engine's zip variant, shared by ZipReader and ZipWriter.
//
// All fields are little-endian and packed. The engine writes every file entry
// with a ZIP64 extended-information field (sizes in the local header, sizes
// and header offset in the central directory) and ends every archive with the
// ZIP64 end records, so no 32-bit field ever limits an entry. Compression
// methods: 0 stored, 8 raw deflate, 30 one LZ4 block (the engine's own
// number). Bit 0 of the general flag marks an entry whose name and stored
// bytes are scrambled (keystreamscrambler.h). Names are code page 437 unless
// bit 11 marks them UTF-8; the engine's names are UTF-8, and those beyond
// ASCII are written with bit 11 so that they come back unchanged.
//
// Each record lists its fields once, in file order, through VisitFields;
// EncodeRecord and DecodeRecord walk that list, so the byte layout is written
// down in one place. DecodeRecord never reads past the span it is given.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>

#include "misc/littleendian.h"

namespace NQ {

enum ZIP_ENUMS : uint32_t {
  LOCAL_HEADER = 0x04034b50,
  CENTRAL_DIRECTORY_FILE_HEADER = 0x02014b50,
  END_OF_CENTRAL_DIRECTORY_SIGN = 0x06054b50,
  END_OF_CENTRAL_DIRECTORY_64_SIGN = 0x06064b50,
  END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN = 0x07064b50,
};

namespace ZipFormat {

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflate = 8;
inline constexpr uint16_t kMethodLZ4 = 30;
inline constexpr uint16_t kFlagScrambled = 1;
// Bit 11: the name is UTF-8 (else code page 437).
inline constexpr uint16_t kFlagUtf8Name = 0x800;
// The version the engine writes in "made by", and the one it states as
// needed to extract: 4.5, the first with ZIP64, so that other tools open the
// stored and deflated entries.
inline constexpr uint16_t kVersion = 62;
inline constexpr uint16_t kVersionToExtract = 45;
inline constexpr uint16_t kZip64HeaderID = 1;
// A 32-bit size or offset of this value lives in the ZIP64 field.
inline constexpr uint32_t kZip64Marker = 0xFFFFFFFF;
// An entry count of this value in the 16-bit fields lives in the ZIP64 end.
inline constexpr uint16_t kZip64CountMarker = 0xFFFF;
// Longest entry name the reader accepts, in bytes.
inline constexpr size_t kMaxNameLength = 1023;

}  // namespace ZipFormat

// Local file header; followed by the name, the extra fields, then the data.
struct ZIPFileHeader {
  static constexpr size_t kSize = 30;
  uint32_t Sig = LOCAL_HEADER;
  uint16_t VersionToExtract = 0;
  uint16_t GeneralBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModFileTime = 0;
  uint16_t LastModFileDate = 0;
  uint32_t CRC32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FilenameLength = 0;
  uint16_t ExtraFieldLength = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(Sig), v(VersionToExtract), v(GeneralBitFlag), v(CompressionMethod), v(LastModFileTime),
        v(LastModFileDate), v(CRC32), v(CompressedSize), v(UncompressedSize), v(FilenameLength),
        v(ExtraFieldLength);
  }
};

// The ZIP64 field of a local header as the engine writes it (both sizes).
struct ZIPFileExtendedInformationExtraField {
  static constexpr size_t kSize = 20;
  uint16_t HeaderID = ZipFormat::kZip64HeaderID;
  uint16_t SizeOfExtraField = 16;
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(HeaderID), v(SizeOfExtraField), v(UncompressedSize), v(CompressedSize);
  }
};

// Central-directory entry; followed by the name, the extra fields, the comment.
struct ZIPCDFileHeader {
  static constexpr size_t kSize = 46;
  uint32_t Sig = CENTRAL_DIRECTORY_FILE_HEADER;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionToExtract = 0;
  uint16_t GeneralBitFlag = 0;
  uint16_t CompressionMethod = 0;
  uint16_t LastModFileTime = 0;
  uint16_t LastModFileDate = 0;
  uint32_t CRC32 = 0;
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  uint16_t FilenameLength = 0;
  uint16_t ExtraFieldLength = 0;
  uint16_t FileCommentLength = 0;
  uint16_t DiskNumberStart = 0;
  uint16_t InternalFileAttributes = 0;
  uint32_t ExternalFileAttributes = 0;
  uint32_t Offset = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(Sig), v(VersionMadeBy), v(VersionToExtract), v(GeneralBitFlag), v(CompressionMethod),
        v(LastModFileTime), v(LastModFileDate), v(CRC32), v(CompressedSize), v(UncompressedSize),
        v(FilenameLength), v(ExtraFieldLength), v(FileCommentLength), v(DiskNumberStart),
        v(InternalFileAttributes), v(ExternalFileAttributes), v(Offset);
  }
};

// The ZIP64 field of a central-directory entry as the engine writes it.
struct ZIPFileCDExtendedInformationExtraField {
  static constexpr size_t kSize = 28;
  uint16_t HeaderID = ZipFormat::kZip64HeaderID;
  uint16_t SizeOfExtraField = 24;
  uint64_t UncompressedSize = 0;
  uint64_t CompressedSize = 0;
  uint64_t Offset = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(HeaderID), v(SizeOfExtraField), v(UncompressedSize), v(CompressedSize), v(Offset);
  }
};

// The last 22 bytes of an archive without a comment.
struct ZIPEndOfCD {
  static constexpr size_t kSize = 22;
  uint32_t Sig = END_OF_CENTRAL_DIRECTORY_SIGN;
  uint16_t DiskNumber = 0;
  uint16_t DiskNumberCDStart = 0;
  uint16_t NbRecordsOnThisDisk = 0;
  uint16_t TotalNbRecords = 0;
  uint32_t SizeOfCD = 0;
  uint32_t OffsetOfStartCD = 0;
  uint16_t FileCommentLength = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(Sig), v(DiskNumber), v(DiskNumberCDStart), v(NbRecordsOnThisDisk), v(TotalNbRecords),
        v(SizeOfCD), v(OffsetOfStartCD), v(FileCommentLength);
  }
};

// Directly before ZIPEndOfCD; points at ZIP64EndOfCD.
struct ZIP64EndOfCDLocator {
  static constexpr size_t kSize = 20;
  uint32_t Sig = END_OF_CENTRAL_DIRECTORY_64_LOCATOR_SIGN;
  uint32_t DiskNumber = 0;
  uint64_t OffsetOfEndCD = 0;
  uint32_t TotalNbDisks = 1;
  template <class V> constexpr void VisitFields(V& v) {
    v(Sig), v(DiskNumber), v(OffsetOfEndCD), v(TotalNbDisks);
  }
};

struct ZIP64EndOfCD {
  static constexpr size_t kSize = 56;
  uint32_t Sig = END_OF_CENTRAL_DIRECTORY_64_SIGN;
  // Bytes of the record after this field.
  uint64_t SizeOfEOCD = kSize - 12;
  uint16_t VersionMadeBy = 0;
  uint16_t VersionToExtract = 0;
  uint32_t DiskNumber = 0;
  uint32_t DiskNumberCDStart = 0;
  uint64_t NbRecordsOnThisDisk = 0;
  uint64_t TotalNbRecords = 0;
  uint64_t SizeOfCD = 0;
  uint64_t OffsetOfStartCD = 0;
  template <class V> constexpr void VisitFields(V& v) {
    v(Sig), v(SizeOfEOCD), v(VersionMadeBy), v(VersionToExtract), v(DiskNumber),
        v(DiskNumberCDStart), v(NbRecordsOnThisDisk), v(TotalNbRecords), v(SizeOfCD),
        v(OffsetOfStartCD);
  }
};

namespace ZipFormat {

// Sum of a record's field widths, for the static_asserts below.
template <class Record> constexpr size_t FieldBytes() {
  Record record;
  size_t total = 0;
  auto add = [&total](auto& field) { total += sizeof(field); };
  record.VisitFields(add);
  return total;
}

template <class Record> std::array<uint8_t, Record::kSize> EncodeRecord(Record record) {
  std::array<uint8_t, Record::kSize> out{};
  size_t at = 0;
  auto put = [&](auto& field) {
    LittleEndian::Store(out.data() + at, field);
    at += sizeof(field);
  };
  record.VisitFields(put);
  return out;
}

// False, leaving `record` unchanged, when `in` is shorter than the record.
template <class Record> bool DecodeRecord(std::span<const uint8_t> in, Record& record) {
  if (in.size() < Record::kSize) return false;
  size_t at = 0;
  auto get = [&](auto& field) {
    field = LittleEndian::Load<std::remove_reference_t<decltype(field)>>(in.data() + at);
    at += sizeof(field);
  };
  record.VisitFields(get);
  return true;
}

// The payload of the first extra field with `headerID` in a block of extra
// fields, or nothing when absent or when a field's length runs past the block.
std::optional<std::span<const uint8_t>> FindExtraField(std::span<const uint8_t> extra,
                                                       uint16_t headerID);

// Reads one little-endian 64-bit value from the front of `field` and drops it;
// false when fewer than 8 bytes are left.
bool TakeUInt64(std::span<const uint8_t>& field, uint64_t& value);

}  // namespace ZipFormat

static_assert(ZipFormat::FieldBytes<ZIPFileHeader>() == ZIPFileHeader::kSize);
static_assert(ZipFormat::FieldBytes<ZIPFileExtendedInformationExtraField>() ==
              ZIPFileExtendedInformationExtraField::kSize);
static_assert(ZipFormat::FieldBytes<ZIPCDFileHeader>() == ZIPCDFileHeader::kSize);
static_assert(ZipFormat::FieldBytes<ZIPFileCDExtendedInformationExtraField>() ==
              ZIPFileCDExtendedInformationExtraField::kSize);
static_assert(ZipFormat::FieldBytes<ZIPEndOfCD>() == ZIPEndOfCD::kSize);
static_assert(ZipFormat::FieldBytes<ZIP64EndOfCDLocator>() == ZIP64EndOfCDLocator::kSize);
static_assert(ZipFormat::FieldBytes<ZIP64EndOfCD>() == ZIP64EndOfCD::kSize);

}  // namespace NQ
