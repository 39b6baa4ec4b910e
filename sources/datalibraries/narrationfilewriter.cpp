#include "datalibraries/narrationfilewriter.h"

#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationfileio.h"

void NarrationFileWriter::WriteFile(int minBuildNumber, const std::string& name, const NQ::FileHandle& recording,
                                    int durationSeconds, const std::vector<std::string>& projectNames,
                                    const std::vector<std::string>& supplementaryFilePaths,
                                    const NQ::FileHandle& preview, const NQ::FileHandle& audioTrack,
                                    const std::map<double, NarrationFile::NarrationIndexEntry>& index,
                                    const std::map<double, Raster>& seekThumbnails) {
  NarrationFile record;
  record.header.formatVersion = kFormatVersion;
  record.header.minBuildNumber = static_cast<uint32_t>(minBuildNumber);
  record.projectNames = projectNames;
  record.supplementaryFilePaths = supplementaryFilePaths;
  record.narration.narrationDurationSeconds = durationSeconds;
  record.narration.recording = recording;
  record.preview = preview;
  record.audioTrack = audioTrack;
  record.narrationIndex = index;
  record.seekThumbnails = seekThumbnails;
  WriteFile(record, boost::filesystem::path("narration") / (name + ".vqn"));
}

void NarrationFileWriter::WriteFile(const NarrationFile& record, const boost::filesystem::path& libraryPath) {
  LibraryFile::WriteThroughTemporary(libraryPath, NQ::Location::ProgramData, [&record](const NQ::FileHandle& file) {
    NQSerialisation::WriteNarrationFile(file, record);
  });
}
