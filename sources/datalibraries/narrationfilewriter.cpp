/*
 * Fills narration records and passes them, or learning modules, between memory and disk. The form
 * of WriteFile that takes parts assembles a record, stamps the current format version on it and
 * hands it to the form that takes a record, so both end in the same write. Each write gives the
 * serialiser to LibraryFile::WriteThroughTemporary as a callback; each read first obtains a valid
 * handle and then fills a fresh record. No state is kept between calls.
 */
#include "datalibraries/narrationfilewriter.h"

#include <stdexcept>

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationlibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

NQ::FileHandle OpenWorkingDirForReading(const boost::filesystem::path& path) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) throw std::runtime_error("Cannot open " + path.string());
  return file;
}

}  // namespace

void NarrationFileWriter::WriteFile(int minBuildNumber, const std::string& name, const NQ::FileHandle& recording,
                                    int durationSeconds, const std::vector<std::string>& projectNames,
                                    const std::vector<std::string>& supplementaryFilePaths,
                                    const NQ::FileHandle& preview, const NQ::FileHandle& audioTrack,
                                    const std::map<double, NarrationFile::NarrationIndexEntry>& index,
                                    const std::map<double, Raster>& seekThumbnails) {
  // Cleaning a name a second time changes nothing, so a name already cleaned by
  // NarrationLibrary::ChooseNewPath leads to the very path the library is about to list.
  const boost::filesystem::path libraryPath = boost::filesystem::path("narration") / (NarrationFileName(name) + ".vqn");
  NarrationFile record;
  // Because the version is set here, the index goes out in the map layout with its drawing nodes.
  // The form below takes a finished record and leaves its version alone.
  record.header.formatVersion = k_formatVersion;
  record.header.minBuildNumber = static_cast<uint32_t>(minBuildNumber);
  record.projectNames = projectNames;
  record.supplementaryFilePaths = supplementaryFilePaths;
  record.narration.narrationDurationSeconds = durationSeconds;
  record.narration.recording = recording;
  record.preview = preview;
  record.audioTrack = MemoryCopyOf(audioTrack);
  record.narrationIndex = index;
  record.seekThumbnails = seekThumbnails;
  WriteFile(record, libraryPath);
}

void NarrationFileWriter::WriteFile(const NarrationFile& record, const boost::filesystem::path& libraryPath) {
  LibraryFile::WriteThroughTemporary(libraryPath, NQ::Location::ProgramData, [&record](const NQ::FileHandle& file) {
    NQSerialisation::SaveNarrationFile(file, record);
  });
}

void NarrationFileWriter::WriteFileWorkingDir(const NarrationFile& record, const boost::filesystem::path& path) {
  LibraryFile::WriteThroughTemporary(path, NQ::Location::WorkingDir, [&record](const NQ::FileHandle& file) {
    NQSerialisation::SaveNarrationFile(file, record);
  });
}

NarrationFile NarrationFileWriter::ReadFileWorkingDir(const boost::filesystem::path& path) {
  const NQ::FileHandle file = OpenWorkingDirForReading(path);
  NarrationFile record;
  NQSerialisation::ReadNarrationFile(file, record);
  return record;
}

LearningModuleRecord NarrationFileWriter::ReadVQAWorkingDir(const boost::filesystem::path& path) {
  const NQ::FileHandle file = OpenWorkingDirForReading(path);
  LearningModuleRecord module;
  NQSerialisation::Deserialise(file, module);
  return module;
}

void NarrationFileWriter::WriteVQAWorkingDir(const LearningModuleRecord& module, const boost::filesystem::path& path) {
  LibraryFile::WriteThroughTemporary(path, NQ::Location::WorkingDir, [&module](const NQ::FileHandle& file) {
    NQSerialisation::Serialise(file, module);
  });
}

// The version comes from the narration and not from k_formatVersion, and it picks the layout when
// the record is written: a narration of version 3 is written with the legacy index list, without
// drawing nodes.
NarrationFile NarrationFileWriter::GetAsNarrationFile(const PresentationFile::Narration& narration) {
  NarrationFile record;
  record.header.formatVersion = narration.narrationFormatVersion;
  record.narration.narrationDurationSeconds = narration.narrationDurationSeconds;
  record.narration.recording = narration.narrationRecording;
  record.preview = narration.narrationThumbnail;
  record.audioTrack = narration.narrationAudioTrack;
  record.narrationIndex = narration.narrationIndex;
  record.seekThumbnails = narration.seekThumbnails;
  return record;
}

// The leading four bytes are the string count. For {"ab", "cde"} the sum is 4 + (4 + 2) + (4 + 3)
// = 17; an empty list takes 4.
size_t NarrationFileWriter::GetSerializedSize(const std::vector<std::string>& strings) {
  size_t size = sizeof(int32_t);
  for (const std::string& text : strings) size += GetSerializedSize(text);
  return size;
}

size_t NarrationFileWriter::GetSerializedSize(const std::string& text) { return sizeof(int32_t) + text.size(); }
