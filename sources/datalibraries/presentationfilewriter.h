#pragma once
// Builds, reads and writes presentation files (".vqp") without a running
// scene, removes scenes keeping only the projects and supplementary files
// the rest still needs, and retargets chosen scenes to another project.
// Used by the presentation library and by the scripting hosts.
//
// Library writes go to the ProgramData location, the title made one safe
// file-name component in "presentation/"; each write goes to "<file>.tmp"
// first and is renamed over the target, so an old presentation stays whole
// until its replacement is complete. Errors of the serialisers
// (std::runtime_error) pass to the caller. A file that cannot be opened
// raises std::runtime_error "Cannot open <path>" before anything is read.
// ReadFileWorkingDir does not unscramble: it reads plain files only.
//
// Positions are places in the record's presentationOrder; the k-th item of
// a type is element k of its list.
//
// Stateless; threads: any, one record or file per caller at a time.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/narrationfile.h"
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
                                      const std::vector<LearningModuleRecord>& learningModules);
  // Writes BuildRecord of the parts to "presentation/<title>.vqp". This and
  // the next throw std::runtime_error "The presentation was not written: no
  // title was given", writing nothing, for an empty title.
  static void WriteFile(const std::string& title, const std::string& author, const std::string& description,
                        uint32_t minBuildNumber, const std::vector<PresentationFile::NarrationProject>& projects,
                        const std::vector<PresentationFile::SupplementaryFile>& files,
                        const std::vector<PresentationFile::PresentationItemType>& order,
                        const std::vector<PresentationFile::Narration>& narrations,
                        const std::vector<LearningModuleRecord>& learningModules);
  // Writes the record as it is (version and scrambled bit included) to
  // "presentation/<its title>.vqp".
  static void WriteFile(const PresentationFile& record);
  // The same to a path of the ProgramData location.
  static void WriteFile(const PresentationFile& record, const boost::filesystem::path& presentationPath);
  // The same at the path as given.
  static void WriteFileWorkingDir(const PresentationFile& record, const boost::filesystem::path& path);
  static PresentationFile ReadFileWorkingDir(const boost::filesystem::path& path);

  // Removes the items at `positions`, which must be distinct, ascending and
  // inside the order (otherwise std::runtime_error "Invalid scene positions"
  // and the record stays as it was). projects and files then hold, for each
  // name the remaining scenes use in byte order, the first entry of that
  // name. Returns a copy of the changed record.
  static PresentationFile DeleteScenes(PresentationFile& record, const std::vector<int>& positions);
  // Makes the items at `positions` (those inside the order) open the new
  // project: narrations are retargeted, and the exercises of learning
  // modules that need a project name it. projects then holds every entry
  // whose name a scene uses, in byte order of the names, and last the new
  // project {name, hash, ""}. Returns a copy of the changed record.
  static PresentationFile SwapProjectReferences(PresentationFile& record, const std::vector<int>& positions,
                                                const std::string& projectName, const std::string& projectHash);
  // The presentation's form of the narration: the record's format version,
  // sharing its recording and preview, the audio as MP3.
  static PresentationFile::Narration GetAsPresentationNarration(const std::string& name,
                                                                const NarrationFile& narration);
};
