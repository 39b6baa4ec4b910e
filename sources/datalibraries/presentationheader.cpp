/*
 * Turns the presentation header into bytes and back, field after field in one fixed order that
 * reading and writing must share, as nothing in the stream names a field.
 */
#include "datalibraries/presentationheader.h"

#include <vector>

#include "nqframework/nqrecords/nqserialisation.h"

namespace NQSerialisation {

void DeserialisePresentationHeader(const NQ::FileHandle& handle, PresentationFileHeader& header) {
  Serialiser s = Serialiser::ForReading(handle);
  ReadUInt16(s, header.formatVersion);
  ReadUInt(s, header.minBuildNumber);
  ReadString(s, header.title);
  ReadString(s, header.author);
  ReadString(s, header.creationDateString);
  ReadString(s, header.description);
}

void SerialisePresentationHeader(const NQ::FileHandle& handle, const PresentationFileHeader& header) {
  Serialiser s = Serialiser::ForWriting(handle);
  WriteUInt16(s, header.formatVersion);
  WriteUInt(s, header.minBuildNumber);
  WriteString(s, header.title);
  WriteString(s, header.author);
  WriteString(s, header.creationDateString);
  WriteString(s, header.description);
}

void DeserialisePresentationIndex(const NQ::FileHandle& handle, NQ::FileHandle& preview) {
  PresentationFileHeader scratch;
  DeserialisePresentationHeader(handle, scratch);
  // The header was read just to get past it: this serialiser starts at the tags because handle
  // copies share one position. The tags are read for the same reason, to reach the preview.
  Serialiser s = Serialiser::ForReading(handle);
  std::vector<std::string> tags;
  ReadStringList(s, tags);
  ReadNestedFile(s, preview);
}

}  // namespace NQSerialisation
