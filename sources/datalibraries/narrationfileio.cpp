/*
 * Reads and writes a narration as one run of fields whose tail depends on formatVersion. Reader
 * and writer must keep the same order and the same version tests, or every later field is read
 * from the wrong place. Version 1 ends after the preview; version 4 adds audio, the list index and
 * thumbnails.
 */
#include "datalibraries/narrationfileio.h"

#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

namespace {

constexpr uint16_t kFirstAudioVersion = 2;
constexpr uint16_t kFirstIndexVersion = 3;
constexpr uint16_t kFirstThumbnailsVersion = 4;
constexpr uint16_t kFirstIndexMapVersion = 5;

void ReadHeader(Serialiser& s, NarrationFile::NarrationFileHeader& header) {
  // Read into locals because the header is packed: a reference to minBuildNumber could be
  // misaligned.
  uint16_t version = 0;
  uint32_t build = 0;
  ReadUInt16(s, version);
  ReadUInt(s, build);
  header.formatVersion = version;
  header.minBuildNumber = build;
}

}  // namespace

void DeserialiseNarrationHeader(const NQ::FileHandle& handle, NarrationFile::NarrationFileHeader& header) {
  Serialiser s = Serialiser::ForReading(handle);
  ReadHeader(s, header);
}

void ReadNarrationFile(const NQ::FileHandle& handle, NarrationFile& record) {
  Serialiser s = Serialiser::ForReading(handle);
  ReadHeader(s, record.header);
  const uint16_t version = record.header.formatVersion;
  ReadStringList(s, record.projectNames);
  ReadStringList(s, record.supplementaryFilePaths);
  ReadInt(s, record.narration.narrationDurationSeconds);
  ReadNestedFile(s, record.narration.recording);
  ReadNestedFile(s, record.preview);
  // Parts the version lacks are skipped and leave the record's members untouched, so a fresh
  // record should be passed in.
  if (version >= kFirstAudioVersion) ReadNestedFile(s, record.audioTrack);
  // The higher version is tested first, since 5 also satisfies the list test below.
  if (version >= kFirstIndexMapVersion) {
    ReadNarrationIndex(s, record.narrationIndex);
  } else if (version >= kFirstIndexVersion) {
    ReadLegacyNarrationIndex(s, record.narrationIndex);
  }
  if (version >= kFirstThumbnailsVersion) ReadSeekThumbnails(s, record.seekThumbnails);
}

void WriteNarrationFile(const NQ::FileHandle& handle, const NarrationFile& record) {
  Serialiser s = Serialiser::ForWriting(handle);
  // The record's own version picks the layout: audio in a version 1 record is not written.
  const uint16_t version = record.header.formatVersion;
  WriteUInt16(s, version);
  WriteUInt(s, record.header.minBuildNumber);
  WriteStringList(s, record.projectNames);
  WriteStringList(s, record.supplementaryFilePaths);
  WriteInt(s, record.narration.narrationDurationSeconds);
  WriteNestedFile(s, record.narration.recording);
  WriteNestedFile(s, record.preview);
  if (version >= kFirstAudioVersion) WriteNestedFile(s, record.audioTrack);
  if (version >= kFirstIndexMapVersion) {
    WriteNarrationIndex(s, record.narrationIndex);
  } else if (version >= kFirstIndexVersion) {
    WriteLegacyNarrationIndex(s, record.narrationIndex);
  }
  if (version >= kFirstThumbnailsVersion) WriteSeekThumbnails(s, record.seekThumbnails);
}

void SaveNarrationFile(const NQ::FileHandle& handle, const NarrationFile& record) {
  // A file goes with its last handle, so this one keeps it alive until the writing is over.
  const NQ::FileHandle writing = handle;
  WriteNarrationFile(writing, record);
}

}  // namespace NQSerialisation
