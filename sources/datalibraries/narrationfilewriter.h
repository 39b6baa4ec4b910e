#pragma once
// Writes narration records to ".vqn" files of the ProgramData location.
// Each write goes to "<file>.tmp" first and is renamed over the target, so
// an old narration stays whole until its replacement is complete. Errors of
// the serialiser (std::runtime_error) pass to the caller; the temporary
// file is then removed. Threads: any; one file is written by one caller.
#include <map>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/narrationfile.h"

class NarrationFileWriter {
 public:
  static constexpr uint16_t kFormatVersion = 5;

  // Builds a version-5 record from its parts and writes it to
  // "narration/<name>.vqn", replacing a file of that name.
  static void WriteFile(int minBuildNumber, const std::string& name, const NQ::FileHandle& recording,
                        int durationSeconds, const std::vector<std::string>& projectNames,
                        const std::vector<std::string>& supplementaryFilePaths, const NQ::FileHandle& preview,
                        const NQ::FileHandle& audioTrack,
                        const std::map<double, NarrationFile::NarrationIndexEntry>& index,
                        const std::map<double, Raster>& seekThumbnails);
  // Writes the record as it is (its formatVersion chooses the layout).
  static void WriteFile(const NarrationFile& record, const boost::filesystem::path& libraryPath);
};
