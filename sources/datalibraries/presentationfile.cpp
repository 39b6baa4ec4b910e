/*
 * Reads and writes a presentation record as one stream, and gives each new part its own embedded
 * files. The header comes first, and its layout version then decides which later sections exist,
 * both in the record and inside each narration. The reading and writing functions go through the
 * same fields in the same order under the same version tests, so a change to one side must be made
 * on the other. Lists are read through ReadFreshList, which keeps the items read whole when the
 * stream fails.
 */
#include "datalibraries/presentationfile.h"

#include "datalibraries/narrationfile.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"

PresentationFile::SupplementaryFile::SupplementaryFile() : file(NewEmbeddedFile()) {}

PresentationFile::Narration::Narration()
    : narrationRecording(NewEmbeddedFile()),
      narrationThumbnail(NewEmbeddedFile()),
      narrationAudioTrack(NewEmbeddedFile()) {}

PresentationFile::ThumbnailGrabber::ThumbnailGrabber() : thumbnail(NewEmbeddedFile()) {}

PresentationFile::PresentationFile() : preview(NewEmbeddedFile()) {}

// Works through a copy of the handle, since a const method cannot seek the member itself. The copy
// shares the file's position, hence the seek to the start before reading and again afterwards.
Raster PresentationFile::Narration::GetRaster() const {
  Raster thumbnail;
  if (!narrationThumbnail.Valid() || narrationThumbnail.GetSize() == 0) return thumbnail;
  NQ::FileHandle file = narrationThumbnail;
  file.Seek(0);
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(file);
  NQSerialisation::ReadRaster(s, thumbnail);
  file.Seek(0);
  return thumbnail;
}

namespace NQSerialisation {

namespace {

// The first layout version that holds each section. Reader and writer share these limits, so
// moving one changes how existing files are understood.
constexpr uint16_t kFirstThumbnailVersion = 2;
constexpr uint16_t kFirstModulesVersion = 3;
constexpr uint16_t kPresentationFirstIndexVersion = 4;
constexpr uint16_t kPresentationFirstIndexMapVersion = 5;
// The smallest stored project (three empty strings), file (empty name,
// format, empty bytes) and narration (empty name, duration, no recording).
constexpr uint64_t kProjectBytes = 12;
// 4 bytes of name length, 4 of format and 8 of file length.
constexpr uint64_t kFileBytes = 16;
// 4 + 4 + 8, the size of an empty narration in version 1. Later versions only add fields, so it
// stays a lower bound for them too.
constexpr uint64_t kNarrationBytes = 16;

// Each element is made by its own default constructor, so that elements
// never share embedded files.
template <typename Item, typename ReadItem>
void ReadFreshList(Serialiser& s, std::vector<Item>& list, uint64_t minItemBytes, ReadItem readItem) {
  // minItemBytes must be no more than the smallest item that can be stored, or valid lists of
  // small items would not fit the bound.
  const int32_t count = ReadCount(s, minItemBytes);
  list.clear();
  // Clearing first matters: resize alone would keep old elements, whose handles may share files
  // with copies of the record.
  list.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < list.size(); ++i) {
    try {
      readItem(s, list[i]);
    } catch (...) {
      // An item cut short is not part of what was read.
      list.resize(i);
      // If the third of five items throws, i is 2 and the list keeps the first two. Rethrowing
      // stops the sections after it from being read at the wrong position.
      throw;
    }
  }
}

// The version here is the presentation's layout version, not narrationFormatVersion, which is
// itself a stored field. Fields that the layout lacks keep the values of a new narration.
void ReadNarration(Serialiser& s, PresentationFile::Narration& narration, uint16_t version) {
  ReadString(s, narration.narrationName);
  ReadInt(s, narration.narrationDurationSeconds);
  ReadNestedFile(s, narration.narrationRecording);
  if (version >= kFirstThumbnailVersion) ReadNestedFile(s, narration.narrationThumbnail);
  // A version 3 narration ends here, so its audio, index and seek thumbnails stay empty and its
  // format version stays 1.
  if (version < kPresentationFirstIndexVersion) return;
  ReadNestedFile(s, narration.narrationAudioTrack);
  if (version >= kPresentationFirstIndexMapVersion) {
    ReadNarrationIndex(s, narration.narrationIndex);
  } else {
    // Reached only for version 4, as earlier versions have returned above.
    ReadLegacyNarrationIndex(s, narration.narrationIndex);
  }
  ReadUInt16(s, narration.narrationFormatVersion);
  ReadSeekThumbnails(s, narration.seekThumbnails);
}

void WriteNarration(Serialiser& s, const PresentationFile::Narration& narration, uint16_t version) {
  WriteString(s, narration.narrationName);
  WriteInt(s, narration.narrationDurationSeconds);
  WriteNestedFile(s, narration.narrationRecording);
  if (version >= kFirstThumbnailVersion) WriteNestedFile(s, narration.narrationThumbnail);
  // Below version 4 the audio, index, format version and seek thumbnails are left out even when
  // the record holds them.
  if (version < kPresentationFirstIndexVersion) return;
  WriteNestedFile(s, narration.narrationAudioTrack);
  if (version >= kPresentationFirstIndexMapVersion) {
    WriteNarrationIndex(s, narration.narrationIndex);
  } else {
    WriteLegacyNarrationIndex(s, narration.narrationIndex);
  }
  WriteUInt16(s, narration.narrationFormatVersion);
  WriteSeekThumbnails(s, narration.seekThumbnails);
}

}  // namespace

void ReadPresentationFile(const NQ::FileHandle& handle, PresentationFile& record) {
  DeserialisePresentationHeader(handle, record.header);
  // Made after the header has been read, so that it carries on at the first byte of the body.
  Serialiser s = Serialiser::ForReading(handle);
  const uint16_t version = record.header.GetVersion();
  ReadStringList(s, record.tags);
  ReadNestedFile(s, record.preview);
  ReadFreshList(s, record.projects, kProjectBytes, [](Serialiser& s, PresentationFile::NarrationProject& project) {
    ReadString(s, project.name);
    ReadString(s, project.hash);
    ReadString(s, project.url);
  });
  ReadFreshList(s, record.files, kFileBytes, [](Serialiser& s, PresentationFile::SupplementaryFile& file) {
    ReadString(s, file.name);
    int32_t format = 0;
    ReadInt(s, format);
    // The value is not checked against the named formats. The enum has int32_t as its fixed type,
    // so an unlisted number such as 9 is held as it is and written back the same.
    file.format = static_cast<PresentationFile::SupplementaryFileFormat>(format);
    ReadNestedFile(s, file.file);
  });
  ReadFreshList(s, record.narrations, kNarrationBytes,
                [version](Serialiser& s, PresentationFile::Narration& narration) {
                  ReadNarration(s, narration, version);
                });
  // For versions 1 and 2 the modules and the order are not touched and keep what the record held
  // before the call.
  if (version < kFirstModulesVersion) return;
  ReadLearningModuleList(s, record.learningModules);
  ReadFreshList(s, record.presentationOrder, sizeof(int32_t),
                [](Serialiser& s, PresentationFile::PresentationItemType& item) {
                  int32_t value = 0;
                  ReadInt(s, value);
                  // Unlisted values are kept too, so every item holds its place in the order.
                  item = static_cast<PresentationFile::PresentationItemType>(value);
                });
}

void WritePresentationFile(const NQ::FileHandle& handle, const PresentationFile& record) {
  const PresentationFile::PresentationFileHeader& header = record.header;
  SerialisePresentationHeader(handle, header);
  Serialiser s = Serialiser::ForWriting(handle);
  // The header alone chooses the layout; nothing here raises the version to suit what the record
  // contains.
  const uint16_t version = header.GetVersion();
  WriteStringList(s, record.tags);
  WriteNestedFile(s, record.preview);
  WriteList(s, record.projects, [](Serialiser& s, const PresentationFile::NarrationProject& project) {
    WriteString(s, project.name);
    WriteString(s, project.hash);
    WriteString(s, project.url);
  });
  WriteList(s, record.files, [](Serialiser& s, const PresentationFile::SupplementaryFile& file) {
    WriteString(s, file.name);
    WriteInt(s, file.format);
    WriteNestedFile(s, file.file);
  });
  WriteList(s, record.narrations, [version](Serialiser& s, const PresentationFile::Narration& narration) {
    WriteNarration(s, narration, version);
  });
  // A record written as version 1 or 2 loses its learning modules and its order.
  if (version < kFirstModulesVersion) return;
  WriteLearningModuleList(s, record.learningModules);
  WriteList(s, record.presentationOrder,
            [](Serialiser& s, PresentationFile::PresentationItemType item) { WriteInt(s, item); });
}

void SavePresentationFile(const NQ::FileHandle& handle, const PresentationFile& record) {
  const NQ::FileHandle writing = handle;
  WritePresentationFile(writing, record);
}

}  // namespace NQSerialisation
