/*
 * Assembles presentation records, writes and reads them, and edits their scenes while keeping the
 * lists in step. The write calls funnel down: loose parts go through BuildRecord, a record gets
 * its path from its title, and the path overload hands the serialiser to
 * LibraryFile::WriteThroughTemporary. Both editing methods turn a place in presentationOrder into
 * an index of the narration or module list, change the scenes first, and then work out from the
 * scenes which projects are still needed. They change the caller's record and return a copy of it.
 */
#include "datalibraries/presentationfilewriter.h"

#include <algorithm>
#include <ctime>
#include <iterator>
#include <set>
#include <stdexcept>

#include "audio/mp3utils.h"
#include "datalibraries/libraryfile.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/narrationlibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqworldrecords/learningmoduleprojects.h"

namespace {

using SceneItem = PresentationFile::PresentationItemType;

std::string CreationDateNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  // gmtime_r fills the local tm, where gmtime would share one buffer between threads. The text
  // takes 20 characters for a four-digit year, so 32 bytes hold it with its terminator.
  gmtime_r(&now, &utc);
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%dT%TZ", &utc);
  return text;
}

// Made safe, an empty title would become "_", a file nobody named.
boost::filesystem::path PresentationPathOf(const std::string& title) {
  if (title.empty()) throw std::runtime_error("The presentation was not written: no title was given");
  // The extension is appended to the text, not set on the path, so a sanitised title of v1.2 gives
  // v1.2.vqp and keeps its last part.
  return boost::filesystem::path("presentation") / (SanitisedFileName(title) + ".vqp");
}

// The index in its own list of the item at `position` of `order`.
size_t IndexInOwnList(const std::vector<SceneItem>& order, size_t position) {
  // Counts the items of the same type before `position`, which must be inside the order. In
  // narration, module, narration, narration, position 3 has two narrations before it and so index
  // 2.
  return static_cast<size_t>(std::count(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(position),
                                        order[position]));
}

// Distinct, ascending, inside the order, and naming elements the lists have.
bool AreDeletablePositions(const PresentationFile& record, const std::vector<int>& positions) {
  const std::vector<SceneItem>& order = record.presentationOrder;
  for (size_t i = 0; i < positions.size(); ++i) {
    const int position = positions[i];
    if (position < 0 || static_cast<size_t>(position) >= order.size()) return false;
    // Strict ascent also rules out duplicates. DeleteScenes depends on it when it subtracts the
    // number of items already removed from each position.
    if (i > 0 && position <= positions[i - 1]) return false;
    const SceneItem type = order[position];
    // An order can claim more items than its list holds: with three narration items but two
    // narrations, the third gets index 2 and the whole request is refused.
    const size_t index = IndexInOwnList(order, static_cast<size_t>(position));
    if (type == SceneItem::NarrationItem && index < record.narrations.size()) continue;
    if (type == SceneItem::LearningModuleItem && index < record.learningModules.size()) continue;
    return false;
  }
  return true;
}

struct SceneNames {
  std::set<std::string> projects;
  std::set<std::string> files;
};

// Collects the names from the scenes themselves, not from the record's own lists. Narrations give
// projects and, if asked for, files; modules give projects only. The sets drop duplicates, and
// their sorted order becomes the order of the rebuilt lists.
SceneNames NamesTheScenesUse(const std::vector<PresentationFile::Narration>& narrations,
                             const std::vector<LearningModuleRecord>& modules, bool withFiles) {
  SceneNames names;
  for (const PresentationFile::Narration& narration : narrations) {
    names.projects.merge(NarrationFileWriter::GetNarrationProjects(narration.narrationRecording));
    if (withFiles) names.files.merge(NarrationFileWriter::GetNarrationFiles(narration.narrationRecording));
  }
  for (const LearningModuleRecord& module : modules) names.projects.merge(LearningModuleProjects::GetProjectNames(module));
  return names;
}

// For each name in order, the first entry of `list` with that name.
template <typename Entry>
std::vector<Entry> FirstEntriesNamed(const std::vector<Entry>& list, const std::set<std::string>& names) {
  // With entries b, a, b and names a, b, c the result is a and the first b; c has no entry and
  // adds nothing.
  std::vector<Entry> kept;
  for (const std::string& name : names) {
    const auto found =
        std::find_if(list.begin(), list.end(), [&name](const Entry& entry) { return entry.name == name; });
    if (found != list.end()) kept.push_back(*found);
  }
  return kept;
}

// SwapProjectReference works on a NarrationFile, so the narration is converted to that form and
// back, and the result replaces it whole under its old name.
void RetargetNarration(PresentationFile::Narration& narration, const std::string& projectName) {
  NarrationFile record = NarrationFileWriter::GetAsNarrationFile(narration);
  NarrationFileWriter::SwapProjectReference(record, projectName);
  narration = PresentationFileWriter::GetAsPresentationNarration(narration.narrationName, record);
}

}  // namespace

PresentationFile PresentationFileWriter::BuildRecord(
    const std::string& title, const std::string& author, const std::string& description, uint32_t minBuildNumber,
    const std::vector<PresentationFile::NarrationProject>& projects,
    const std::vector<PresentationFile::SupplementaryFile>& files,
    const std::vector<PresentationFile::PresentationItemType>& order,
    const std::vector<PresentationFile::Narration>& narrations, const std::vector<LearningModuleRecord>& learningModules) {
  PresentationFile record;
  // Version 5 leaves the scrambled bit clear, so IsScrambled is false for a record built here.
  record.header.formatVersion = k_formatVersion;
  record.header.minBuildNumber = minBuildNumber;
  record.header.title = title;
  record.header.author = author;
  record.header.creationDateString = CreationDateNow();
  record.header.description = description;
  record.projects = projects;
  record.files = files;
  record.presentationOrder = order;
  record.narrations = narrations;
  record.learningModules = learningModules;
  return record;
}

void PresentationFileWriter::WriteFile(const std::string& title, const std::string& author,
                                       const std::string& description, uint32_t minBuildNumber,
                                       const std::vector<PresentationFile::NarrationProject>& projects,
                                       const std::vector<PresentationFile::SupplementaryFile>& files,
                                       const std::vector<PresentationFile::PresentationItemType>& order,
                                       const std::vector<PresentationFile::Narration>& narrations,
                                       const std::vector<LearningModuleRecord>& learningModules) {
  WriteFile(BuildRecord(title, author, description, minBuildNumber, projects, files, order, narrations,
                        learningModules));
}

void PresentationFileWriter::WriteFile(const PresentationFile& record) {
  // The path is worked out before the write starts, so an empty title throws with no file touched.
  WriteFile(record, PresentationPathOf(record.header.title));
}

void PresentationFileWriter::WriteFile(const PresentationFile& record,
                                       const boost::filesystem::path& presentationPath) {
  // The callback holds a reference to the caller's record, which must not change while the write
  // runs.
  LibraryFile::WriteThroughTemporary(presentationPath, NQ::Location::ProgramData,
                                     [&record](const NQ::FileHandle& file) {
                                       NQSerialisation::SavePresentationFile(file, record);
                                     });
}

void PresentationFileWriter::WriteFileWorkingDir(const PresentationFile& record,
                                                 const boost::filesystem::path& path) {
  LibraryFile::WriteThroughTemporary(path, NQ::Location::WorkingDir, [&record](const NQ::FileHandle& file) {
    NQSerialisation::SavePresentationFile(file, record);
  });
}

PresentationFile PresentationFileWriter::ReadFileWorkingDir(const boost::filesystem::path& path) {
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  if (!file.Valid()) throw std::runtime_error("Cannot open " + path.string());
  PresentationFile record;
  // If this throws, the partly filled record is dropped and does not reach the caller.
  NQSerialisation::ReadPresentationFile(file, record);
  return record;
}

PresentationFile PresentationFileWriter::DeleteScenes(PresentationFile& record, const std::vector<int>& positions) {
  // An empty list of positions passes and removes no scene, yet projects and files are still cut
  // down to the names in use.
  if (!AreDeletablePositions(record, positions)) throw std::runtime_error("Invalid scene positions");
  // The work is done on copies, so an exception while scenes are removed or names are collected
  // leaves the caller's record unchanged.
  std::vector<SceneItem> order = record.presentationOrder;
  std::vector<PresentationFile::Narration> narrations = record.narrations;
  std::vector<LearningModuleRecord> modules = record.learningModules;
  for (size_t handled = 0; handled < positions.size(); ++handled) {
    // Each earlier removal moved the later items down by one. For positions 0 and 2 of narration,
    // module, narration, the second pass looks at 2 - 1 = 1, where the last narration now stands,
    // with index 0 in a list that is one shorter as well.
    const size_t position = static_cast<size_t>(positions[handled]) - handled;
    // Index and type are taken before the erase; afterwards `position` names the next item or the
    // end.
    const size_t index = IndexInOwnList(order, position);
    const SceneItem type = order[position];
    order.erase(order.begin() + static_cast<std::ptrdiff_t>(position));
    if (type == SceneItem::NarrationItem) {
      narrations.erase(narrations.begin() + static_cast<std::ptrdiff_t>(index));
    } else {
      // AreDeletablePositions admits two types, so an item that is not a narration is a learning
      // module here.
      modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(index));
    }
  }
  const SceneNames used = NamesTheScenesUse(narrations, modules, true);
  record.presentationOrder = order;
  record.narrations = narrations;
  record.learningModules = modules;
  record.projects = FirstEntriesNamed(record.projects, used.projects);
  record.files = FirstEntriesNamed(record.files, used.files);
  return record;
}

PresentationFile PresentationFileWriter::SwapProjectReferences(PresentationFile& record,
                                                               const std::vector<int>& positions,
                                                               const std::string& projectName,
                                                               const std::string& projectHash) {
  const std::vector<SceneItem>& order = record.presentationOrder;
  for (const int position : positions) {
    // A negative position turns into a huge unsigned number, -1 into 4294967295 with a 32-bit int,
    // so one comparison skips both kinds of outsider. The order stays fixed in this loop, so
    // positions need not be sorted.
    if (static_cast<size_t>(static_cast<unsigned>(position)) >= order.size()) continue;
    const size_t index = IndexInOwnList(order, static_cast<size_t>(position));
    if (order[position] == SceneItem::NarrationItem && index < record.narrations.size()) {
      RetargetNarration(record.narrations[index], projectName);
    } else if (order[position] == SceneItem::LearningModuleItem && index < record.learningModules.size()) {
      LearningModuleProjects::SetProjectName(record.learningModules[index], projectName);
    }
  }
  // Must follow the retargeting, so that a project no scene uses any more drops out. With scenes
  // on A, A and B, moving the first to C keeps A and B; moving the first two keeps B. File names
  // are not collected, as record.files is left alone.
  const SceneNames used = NamesTheScenesUse(record.narrations, record.learningModules, false);
  std::vector<PresentationFile::NarrationProject> projects;
  for (const std::string& name : used.projects) {
    // Copies every entry of the name, where DeleteScenes keeps the first one.
    std::copy_if(record.projects.begin(), record.projects.end(), std::back_inserter(projects),
                 [&name](const PresentationFile::NarrationProject& project) { return project.name == name; });
  }
  projects.push_back({projectName, projectHash, ""});
  record.projects = projects;
  return record;
}

PresentationFile::Narration PresentationFileWriter::GetAsPresentationNarration(const std::string& name,
                                                                               const NarrationFile& narration) {
  PresentationFile::Narration converted;
  converted.narrationName = name;
  converted.narrationDurationSeconds = narration.narration.narrationDurationSeconds;
  converted.narrationRecording = narration.narration.recording;
  converted.narrationThumbnail = narration.preview;
  // The audio is the one part converted; the other fields are assigned as they are.
  converted.narrationAudioTrack = MP3Utils::ConvertMemoryFileToMP3(narration.audioTrack);
  converted.narrationIndex = narration.narrationIndex;
  converted.seekThumbnails = narration.seekThumbnails;
  // This is the narration's own version, not k_formatVersion, which numbers the presentation
  // layout.
  converted.narrationFormatVersion = narration.header.formatVersion;
  return converted;
}
