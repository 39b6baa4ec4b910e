#pragma once
// Writes presentation records to ".vqp" files of the ProgramData location.
// Each write goes to "<file>.tmp" first and is renamed over the target, so
// an old presentation stays whole until its replacement is complete. Errors
// of the serialiser (std::runtime_error) pass to the caller. Threads: any;
// one file is written by one caller.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/presentationfile.h"

class PresentationFileWriter {
 public:
  static constexpr uint16_t k_formatVersion = 5;

  // A version-5 record of the parts, created now (UTC, "%Y-%m-%dT%TZ"),
  // with no tags and no preview.
  static PresentationFile BuildRecord(const std::string& title, const std::string& author,
                                      const std::string& description, uint32_t minBuildNumber,
                                      const std::vector<PresentationFile::NarrationProject>& projects,
                                      const std::vector<PresentationFile::SupplementaryFile>& files,
                                      const std::vector<PresentationFile::PresentationItemType>& order,
                                      const std::vector<PresentationFile::Narration>& narrations,
                                      const std::vector<LearningModule>& learningModules);
  // Writes the record as it is (version and scrambled bit included) to a
  // path of the ProgramData location.
  static void WriteFile(const PresentationFile& record, const boost::filesystem::path& presentationPath);
};
