// The operations of NarrationLibrary that change or read narration files
// and folders on disk, keeping the records in step with them.
#include <algorithm>
#include <exception>

#include "misc/csharpcallback.h"
#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "datalibraries/narrationfileio.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/narrationlibrary.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/rasterrecord.h"

namespace {

using NQ::FileSystem;
using path = NarrationLibrary::path;
using LibraryPaths::EraseFirst;
using LibraryPaths::ListFolderNames;
using LibraryPaths::ToLibraryPath;
constexpr NQ::Location::Type kNarrationFilesWhere = NQ::Location::ProgramData;
// Must stay equal to NarrationFileWriter::k_formatVersion. Were this one raised alone,
// DoOldFormatNarrationsExist would report narrations that had just been written.
constexpr uint16_t kCurrentVersion = 5;
// The uint16 format version and the uint32 build number: 2 + 4 bytes.
constexpr size_t kHeaderBytes = 6;

// Library paths come from the host: one that is absolute, climbs with ".."
// or lies outside "narration" must not reach a delete or a rename.
bool IsLibraryPath(const path& libraryPath) {
  if (libraryPath.empty() || libraryPath.has_root_path()) return false;
  // Compares the whole first component, so "narration2/a.vqn" is refused although its text begins
  // the same way.
  if (*libraryPath.begin() != NarrationLibrary::kFolder) return false;
  // A path such as "narration/../a.vqn" passes the test above and still leaves the folder, so
  // every component is looked at.
  return std::none_of(libraryPath.begin(), libraryPath.end(), [](const path& part) { return part == ".."; });
}

// True means refused: the caller must return before it touches the disk or the records.
bool RefusedPath(const path& libraryPath, const char* operation) {
  if (IsLibraryPath(libraryPath)) return false;
  LOG_WARNING("%s refused a path outside the narration library: %s", operation, libraryPath.string().c_str());
  return true;
}

}  // namespace

// Numbers are added to the cleaned name, and the test covers listed files of every folder, not
// just the top one. With Tour.vqn and Tour2.vqn listed, k = 2 gives Tour2, which is taken, and k =
// 3 gives Tour3. On return `name` holds the choice without its extension.
path NarrationLibrary::ChooseNewPath(std::string& name) const {
  const std::string given = NarrationFileName(name);
  std::string chosen = given;
  for (int k = 2; HasCollision(chosen + ".vqn"); ++k) chosen = given + std::to_string(k);
  name = chosen;
  return path(kFolder) / (chosen + ".vqn");
}

// Expects the file to be on disk already, since the folder count below includes it. The entry is
// first given the last place and then moved to 0, which shifts the others up by one. With three
// older files at 0 to 2, the count is 4, the new file goes from 4 to 0 and the others end at 1 to
// 3.
void NarrationLibrary::ListNewNarration(const path& libraryPath) {
  m_files.push_back(libraryPath);
  const int count = static_cast<int>(ListFolderNames(FileSystem::GetAbsolutePath(kFolder, kNarrationFilesWhere)).size());
  m_indices[libraryPath] = count;
  UpdateIndex(0, count, libraryPath);
  // UpdateIndex has saved the new entry by now, so the reload reads it back along with the rest.
  ReloadLibrary();
  // The reload normally lists the new path itself. The search keeps it from being listed twice and
  // still adds it if the reload did not.
  if (std::find(m_files.begin(), m_files.end(), libraryPath) == m_files.end()) m_files.push_back(libraryPath);
  if (m_narrationStrSavedCallback != nullptr) {
    m_narrationStrSavedCallback->PerformVoidCallbackStringArg(libraryPath.string());
  }
}

path NarrationLibrary::CreateNarrationFile(int minBuildNumber, std::string& name, NQ::FileHandle recording,
                                           int durationSeconds, std::vector<std::string> projectNames,
                                           std::vector<std::string> supplementaryFilePaths, NQ::FileHandle preview,
                                           NQ::FileHandle audioTrack,
                                           std::map<double, NarrationFile::NarrationIndexEntry> index,
                                           std::map<double, Raster> seekThumbnails) {
  // Works on a copy so that the caller's `name` changes only after the file is written and listed;
  // a write that throws leaves it as it was.
  std::string chosen = name;
  const path libraryPath = ChooseNewPath(chosen);
  NarrationFileWriter::WriteFile(minBuildNumber, chosen, recording, durationSeconds, projectNames,
                                 supplementaryFilePaths, preview, audioTrack, index, seekThumbnails);
  ListNewNarration(libraryPath);
  name = chosen;
  SaveLibrary();
  return libraryPath;
}

// The record keeps its own format version here, unlike in the form above. `name` is not changed,
// so the returned path is the caller's only way to learn of an added number.
path NarrationLibrary::CreateNarrationFile(NarrationFile record, const std::string& name) {
  std::string chosen = name;
  const path libraryPath = ChooseNewPath(chosen);
  NarrationFileWriter::WriteFile(record, libraryPath);
  ListNewNarration(libraryPath);
  SaveLibrary();
  return libraryPath;
}

void NarrationLibrary::UpdateNarrationFile(NarrationFile record, const std::string& name) {
  const path target = GetPathFromFilename(name + ".vqn");
  if (target.empty()) return;
  // The replacement is complete before the old file goes; a failed write
  // leaves the old narration and the records as they were.
  NarrationFileWriter::WriteFile(record, target);
  const auto entry = m_indices.find(target);
  if (entry != m_indices.end()) {
    // Closes the gap the target leaves in its folder: with siblings at 0, 2 and 3 and the target
    // at 1, the last two move to 1 and 2.
    const int32_t removed = entry->second;
    m_indices.erase(entry);
    const path parent = target.parent_path();
    for (const std::string& sibling : ListFolderNames(FileSystem::GetAbsolutePath(parent, kNarrationFilesWhere))) {
      // The target is still on disk and so in the listing; looking it up with [] below would bring
      // back the entry just erased.
      if (sibling == target.filename().string()) continue;
      // A sibling on disk that has no entry gets one with index 0, which the save at the end
      // writes out.
      int32_t& index = m_indices[parent / sibling];
      if (index > removed) --index;
    }
  }
  EraseFirst(m_files, target);
  // Counted after the target was taken out of the list: in a library of four files in one folder,
  // three remain and the target gets index 3, the last place.
  m_indices[target] = static_cast<int32_t>(m_files.size());
  m_files.push_back(target);
  SaveLibrary();
}

void NarrationLibrary::ImportFile(const path& source, const std::string& prefix) {
  // The prefix is joined in before the check, so one containing "../" is refused along with the
  // rest of the path.
  const path target = path(kFolder) / (prefix + source.filename().string());
  if (RefusedPath(target, "ImportFile")) return;
  // Counted before the copy, so the new file is not included: with three entries at 0 to 2 it gets
  // 3, the place after them.
  const int count = static_cast<int>(ListFolderNames(FileSystem::GetAbsolutePath(kFolder, kNarrationFilesWhere)).size());
  try {
    LibraryFile::CopyThroughTemporary(source, NQ::Location::WorkingDir, target, kNarrationFilesWhere);
  } catch (const std::exception& error) {
    LOG_ERROR("The narration %s was not added: %s", source.string().c_str(), error.what());
    return;
  }
  // An import may replace a file that is already listed, and that one must not appear twice.
  if (std::find(m_files.begin(), m_files.end(), target) == m_files.end()) m_files.push_back(target);
  m_indices[target] = count;
  SaveLibrary();
}

bool NarrationLibrary::ExportNarration(const path& libraryPath, const path& destination) {
  if (RefusedPath(libraryPath, "ExportNarration")) return false;
  try {
    LibraryFile::CopyThroughTemporary(libraryPath, kNarrationFilesWhere, destination, NQ::Location::WorkingDir);
    return true;
  } catch (const std::exception& error) {
    LOG_ERROR("The narration %s could not be exported to %s: %s", libraryPath.string().c_str(),
              destination.string().c_str(), error.what());
    return false;
  }
}

// Changes only the records and writes nothing at the path. The list is not searched first, so call
// it once for each new file.
void NarrationLibrary::AddLearningModuleFile(const path& libraryPath) {
  m_files.push_back(libraryPath);
  m_indices[libraryPath] =
      static_cast<int32_t>(ListFolderNames(FileSystem::GetAbsolutePath(kFolder, kNarrationFilesWhere)).size());
  SaveLibrary();
}

void NarrationLibrary::CreateFolder(const path& folder) {
  const path libraryPath = ToLibraryPath(folder);
  if (RefusedPath(libraryPath, "CreateFolder")) return;
  // Taken before the folder exists, so the count is the first index after its siblings. The
  // records are touched only once MkDir has succeeded.
  const int count = static_cast<int>(ListFolderNames(folder.parent_path()).size());
  try {
    FileSystem::MkDir(folder);
  } catch (const std::exception& error) {
    LOG_WARNING("The narration folder %s cannot be made: %s", folder.string().c_str(), error.what());
    return;
  }
  m_indices[libraryPath] = count;
  m_folders.push_back(libraryPath);
  SaveLibrary();
}

// Takes an absolute folder but appends library paths, the form the records use. A folder is added
// before its contents, so parents come ahead of their children. It reads the disk, so callers must
// run it before they delete or rename the folder.
void NarrationLibrary::CollectFolderContents(const path& folder, std::vector<path>& folders,
                                             std::vector<path>& files) const {
  const path libraryFolder = ToLibraryPath(folder);
  std::vector<std::string> names;
  FileSystem::GetFileList(folder.string() + "/*", names, true);
  std::reverse(names.begin(), names.end());
  for (const std::string& name : names) {
    const path entry = libraryFolder / name;
    if (FileSystem::IsDirectory(entry, kNarrationFilesWhere)) {
      folders.push_back(entry);
      CollectFolderContents(folder / name, folders, files);
    } else {
      files.push_back(entry);
    }
  }
}

// The records are brought up to date first and the disk entry goes last, because both the folder
// test and the collection of its contents need it still there.
bool NarrationLibrary::RemoveFile(const path& libraryPath) {
  if (RefusedPath(libraryPath, "RemoveFile")) return false;
  const path parent = libraryPath.parent_path();
  const std::vector<std::string> siblings = ListFolderNames(FileSystem::GetAbsolutePath(parent, kNarrationFilesWhere));
  const auto entry = m_indices.find(libraryPath);
  // A path without an entry leaves here, before any record or file has changed.
  if (entry == m_indices.end()) return false;
  const int32_t removed = entry->second;
  m_indices.erase(entry);
  for (const std::string& sibling : siblings) {
    // The listing was made while the entry was still on disk; without this test the [] below would
    // recreate the index just erased.
    if (sibling == libraryPath.filename().string()) continue;
    int32_t& index = m_indices[parent / sibling];
    if (index > removed) --index;
  }
  if (FileSystem::IsDirectory(libraryPath, kNarrationFilesWhere)) {
    EraseFirst(m_folders, libraryPath);
    std::vector<path> folders;
    std::vector<path> files;
    CollectFolderContents(FileSystem::GetAbsolutePath(libraryPath, kNarrationFilesWhere), folders, files);
    // Entries inside the folder are simply dropped. No indices are closed up there, since all the
    // siblings go as well.
    for (const path& folder : folders) {
      EraseFirst(m_folders, folder);
      m_indices.erase(folder);
    }
    for (const path& file : files) {
      EraseFirst(m_files, file);
      m_indices.erase(file);
    }
  } else {
    EraseFirst(m_files, libraryPath);
  }
  FileSystem::Delete(libraryPath, kNarrationFilesWhere);
  SaveLibrary();
  return true;
}

bool NarrationLibrary::RenameFile(const path& oldPath, const path& newPath) {
  if (RefusedPath(oldPath, "RenameFile") || RefusedPath(newPath, "RenameFile")) return false;
  // The file system's rename replaces a file in the way: the user's file
  // there would be lost.
  if (LibraryPaths::IsOnDisk(newPath)) {
    LOG_WARNING("%s cannot be renamed to %s: that name is taken", oldPath.string().c_str(), newPath.string().c_str());
    return false;
  }
  // Asked before the rename, after which nothing is left at oldPath to tell a folder from a file.
  // The contents are collected early for the same reason.
  const bool isFolder = FileSystem::IsDirectory(oldPath, kNarrationFilesWhere);
  if (isFolder && LibraryPaths::IsAtOrBelow(newPath, oldPath)) {
    LOG_WARNING("The narration folder %s cannot move into itself (%s)", oldPath.string().c_str(),
                newPath.string().c_str());
    return false;
  }
  std::vector<path> folders;
  std::vector<path> files;
  if (isFolder) CollectFolderContents(FileSystem::GetAbsolutePath(oldPath, kNarrationFilesWhere), folders, files);
  // The records follow only a rename that happened; an entry that is on
  // disk nowhere is renamed in the records alone.
  if (LibraryPaths::IsOnDisk(oldPath) && !FileSystem::Rename(oldPath, newPath, kNarrationFilesWhere)) {
    LOG_WARNING("%s could not be renamed to %s", oldPath.string().c_str(), newPath.string().c_str());
    return false;
  }
  // Carries an index over to the new path. The value is copied out first because erasing makes the
  // iterator invalid, and a path without an entry is passed over, not given index 0.
  const auto moveIndex = [this](const path& from, const path& to) {
    const auto entry = m_indices.find(from);
    if (entry == m_indices.end()) return;
    const int32_t index = entry->second;
    m_indices.erase(entry);
    m_indices[to] = index;
  };
  for (const path& folder : folders) {
    // Only the part of the path up to the renamed folder changes: when narration/A becomes
    // narration/B, narration/A/x.vqn becomes narration/B/x.vqn.
    const path moved = LibraryPaths::Reparented(folder, oldPath, newPath);
    moveIndex(folder, moved);
    if (std::find(m_folders.begin(), m_folders.end(), folder) != m_folders.end()) {
      EraseFirst(m_folders, folder);
      m_folders.push_back(moved);
    }
  }
  for (const path& file : files) {
    const path moved = LibraryPaths::Reparented(file, oldPath, newPath);
    EraseFirst(m_files, file);
    moveIndex(file, moved);
    m_files.push_back(moved);
  }
  // The index moves unchanged, even into another folder. Giving the entry a proper place among its
  // new siblings is the work of MoveFilePath.
  moveIndex(oldPath, newPath);
  std::vector<path>& entries = isFolder ? m_folders : m_files;
  EraseFirst(entries, oldPath);
  entries.push_back(newPath);
  SaveLibrary();
  return true;
}

// Puts an entry in its new place once RenameFile has moved it: the index found under newPath is
// still the one it had in the old folder. First the gap there is closed, then room is made at
// newIndex. Take A, B and C at 0, 1 and 2, with B renamed D and moved to 0: C drops to 1, then A
// and C rise to 1 and 2, and D takes 0.
void NarrationLibrary::MoveFilePath(const path& oldPath, const path& newPath, int newIndex) {
  const auto entry = m_indices.find(newPath);
  if (entry != m_indices.end()) {
    const int32_t previous = entry->second;
    const path oldParent = oldPath.parent_path();
    for (const std::string& name : ListFolderNames(FileSystem::GetAbsolutePath(oldParent, kNarrationFilesWhere))) {
      if (name == oldPath.filename().string()) continue;
      int32_t& index = m_indices[oldParent / name];
      if (index > previous) --index;
    }
    const path newParent = newPath.parent_path();
    for (const std::string& name : ListFolderNames(FileSystem::GetAbsolutePath(newParent, kNarrationFilesWhere))) {
      const auto sibling = m_indices.find(newParent / name);
      // Uses find, so siblings without an entry do not gain one here. The moved entry is passed
      // over because it is given newIndex after the loop.
      if (sibling == m_indices.end() || sibling->first == newPath) continue;
      if (sibling->second >= newIndex) ++sibling->second;
    }
    m_indices[newPath] = newIndex;
  }
  SaveLibrary();
}

uint16_t NarrationLibrary::GetNarrationFormatVersion(const path& libraryPath) {
  const NQ::FileHandle file = FileSystem::OpenFile(libraryPath, NQ::IFile::FILE_READ, kNarrationFilesWhere);
  // A file shorter than the header is answered here without an attempt to read it.
  if (!file.Valid() || file.GetSize() < kHeaderBytes) return kUnknownVersion;
  try {
    NarrationFile::NarrationFileHeader header;
    NQSerialisation::DeserialiseNarrationHeader(file, header);
    return header.formatVersion;
  } catch (const std::exception&) {
    LOG_ERROR("Skipping version check for corrupted presentation file: %s.",
              libraryPath.filename().string().c_str());
    return kUnknownVersion;
  }
}

// Opens the listed narrations in turn until one is old. A file that cannot be read answers
// kUnknownVersion, 0x7FFF, which is above 5 and so does not count as old.
bool NarrationLibrary::DoOldFormatNarrationsExist() {
  return std::any_of(m_files.begin(), m_files.end(), [this](const path& file) {
    return file.extension() == ".vqn" && GetNarrationFormatVersion(file) < kCurrentVersion;
  });
}

// Reads the whole record to reach the preview. A file that cannot be opened, an empty preview and
// a read that throws all give a default Raster, so the caller need not handle errors.
Raster NarrationLibrary::GetThumbnailImage(const path& libraryPath) const {
  Raster thumbnail;
  const NQ::FileHandle file = FileSystem::OpenFile(libraryPath, NQ::IFile::FILE_READ, kNarrationFilesWhere);
  if (!file.Valid()) return thumbnail;
  try {
    NarrationFile record;
    NQSerialisation::ReadNarrationFile(file, record);
    if (record.preview.Valid() && record.preview.GetSize() != 0) {
      record.preview.Seek(0);
      NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForReading(record.preview);
      // Read into a raster of its own, so that a read failing halfway does not leave a partly
      // filled image in the result.
      Raster read;
      NQSerialisation::ReadRaster(s, read);
      thumbnail = read;
    }
  } catch (const std::exception& error) {
    LOG_ERROR("Ignoring the thumbnail for narration scene \"%s\" because its file is corrupt: %s",
              libraryPath.filename().string().c_str(), error.what());
  }
  return thumbnail;
}

// Rewrites the whole narration with a new preview, keeping its format version. A file that cannot
// be opened is passed over silently, but errors while reading or writing reach the caller, unlike
// in GetThumbnailImage.
void NarrationLibrary::SetThumbnailImage(const path& libraryPath, Raster image) {
  NarrationFile record;
  {
    // The inner scope drops this handle before WriteFile replaces the same file.
    const NQ::FileHandle file = FileSystem::OpenFile(libraryPath, NQ::IFile::FILE_READ, kNarrationFilesWhere);
    if (!file.Valid()) return;
    NQSerialisation::ReadNarrationFile(file, record);
  }
  // A new file takes the image, so a shorter one is not followed by leftover bytes of the old
  // preview.
  record.preview = NewEmbeddedFile();
  NQSerialisation::Serialiser s = NQSerialisation::Serialiser::ForWriting(record.preview);
  NQSerialisation::WriteRaster(s, image);
  // Through a temporary file: a failed write keeps the old narration whole.
  NarrationFileWriter::WriteFile(record, libraryPath);
}
