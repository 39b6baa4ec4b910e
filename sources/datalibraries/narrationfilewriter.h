#pragma once
// Builds, reads and writes narration files (".vqn") and learning-module
// files without a running scene, lists the projects and supplementary files
// a recording refers to, and retargets a narration to another project.
// Used by the narration library and by the scripting hosts.
//
// Library writes go to the ProgramData location; each goes to "<file>.tmp"
// first and is renamed over the target, so an old file stays whole until
// its replacement is complete (the WorkingDir writes do the same at the
// path as given). Errors of the serialisers (std::runtime_error) pass to the
// caller and the temporary file is removed. A file that cannot be opened
// raises std::runtime_error "Cannot open <path>" before anything is read.
//
// The recording scans end at a packet cut short (recordingpackets.h), and
// keep what they found before it.
//
// Stateless; threads: any, one record or file per caller at a time.
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "datalibraries/narrationfile.h"
#include "datalibraries/presentationfile.h"

class NarrationFileWriter {
 public:
  static constexpr uint16_t k_formatVersion = 5;

  // Builds a version-5 record from its parts and writes it to
  // "narration/<name>.vqn", the name made one safe file-name component,
  // replacing a file of that name. The record shares the recording and
  // preview; the audio is copied whole into a memory file of its own. An
  // empty name throws before anything is written (NarrationFileName).
  static void WriteFile(int minBuildNumber, const std::string& name, const NQ::FileHandle& recording,
                        int durationSeconds, const std::vector<std::string>& projectNames,
                        const std::vector<std::string>& supplementaryFilePaths, const NQ::FileHandle& preview,
                        const NQ::FileHandle& audioTrack,
                        const std::map<double, NarrationFile::NarrationIndexEntry>& index,
                        const std::map<double, Raster>& seekThumbnails);
  // Writes the record as it is (its formatVersion chooses the layout) to a
  // path of the ProgramData location.
  static void WriteFile(const NarrationFile& record, const boost::filesystem::path& libraryPath);
  // The same at the path as given.
  static void WriteFileWorkingDir(const NarrationFile& record, const boost::filesystem::path& path);
  static NarrationFile ReadFileWorkingDir(const boost::filesystem::path& path);
  static LearningModuleRecord ReadVQAWorkingDir(const boost::filesystem::path& path);
  static void WriteVQAWorkingDir(const LearningModuleRecord& module, const boost::filesystem::path& path);

  // The narration record of a presentation's narration: its format version,
  // duration and index maps, sharing its three files; no project names, no
  // supplementary paths, minBuildNumber 0.
  static NarrationFile GetAsNarrationFile(const PresentationFile::Narration& narration);

  // The names the opened-project items of the recording give.
  static std::set<std::string> GetNarrationProjects(const NQ::FileHandle& recording);
  // The names the supplemental-image items of the recording give.
  static std::set<std::string> GetNarrationFiles(const NQ::FileHandle& recording);
  // Makes the narration open `projectName` instead of the projects it names:
  // every opened-project item of the recording and the opened project of
  // every index entry take the new name, the packet lengths and the index
  // entries' file offsets follow the growth of the packets before them, and
  // projectNames becomes the new name followed by the old names that no
  // item named. The recording becomes a new memory file when it held such an
  // item; a tail cut short is kept as it was.
  static void SwapProjectReference(NarrationFile& record, const std::string& projectName);
  // Follows a project renamed from `oldName` to `newName`: the opened- and
  // attached-project items of the recording, the opened and attached
  // projects of the index entries and the entries of projectNames that name
  // `oldName` take `newName`; other projects stay. Packet lengths and file
  // offsets follow as above; the recording becomes a new memory file only
  // when one of its items changed. True when anything changed.
  static bool RenameProjectReference(NarrationFile& record, const std::string& oldName, const std::string& newName);

  // Bytes the value takes in the file: a string is 4 plus its length, a
  // list 4 plus its strings.
  static size_t GetSerializedSize(const std::vector<std::string>& strings);
  static size_t GetSerializedSize(const std::string& text);
};
