#include "datalibraries/narrationfilewriter.h"

#include <stdexcept>

#include "datalibraries/narrationfileio.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

using NQ::FileSystem;
constexpr NQ::Location::Type kWhere = NQ::Location::ProgramData;

}  // namespace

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
  const boost::filesystem::path temporary = libraryPath.string() + ".tmp";
  try {
    NQ::FileHandle file = FileSystem::OpenFile(temporary, NQ::IFile::FILE_WRITE, kWhere);
    if (!file.Valid()) throw std::runtime_error("Cannot write the narration " + libraryPath.string());
    NQSerialisation::WriteNarrationFile(file, record);
    file.Close();
  } catch (...) {
    FileSystem::Delete(temporary, kWhere);
    throw;
  }
  if (!FileSystem::Rename(temporary, libraryPath, kWhere)) {
    FileSystem::Delete(temporary, kWhere);
    throw std::runtime_error("Cannot replace the narration " + libraryPath.string());
  }
}
