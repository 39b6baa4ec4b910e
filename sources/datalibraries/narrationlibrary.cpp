/*
 * Loads, saves and searches the list of narrations and learning modules, and cleans the names they
 * are stored under. ReloadLibrary first lets InitLibrary build a missing library file from a disk
 * scan, then rebuilds the file and folder lists from the stored paths. The lookups search those
 * lists and not the disk, while a changed index is saved at once. InitLibrary, ReloadLibrary and
 * SaveLibrary each take the same mutex, so none may call another while holding it.
 */
#include "datalibraries/narrationlibrary.h"

#include <json/json.h>

#include <algorithm>
#include <stdexcept>

#include "misc/csharpcallback.h"
#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using path = NarrationLibrary::path;
constexpr NQ::Location::Type kNarrationLibraryWhere = NQ::Location::ProgramData;

constexpr const char* kNarrationLibraryWhat = "narration library";

bool IsNarrationOrModule(const path& libraryPath) {
  const std::string extension = LibraryFile::UpperCaseExtension(libraryPath);
  return extension == ".VQN" || extension == ".VQA";
}

}  // namespace

std::string SanitisedFileName(const std::string& name) {
  std::string safe = name;
  for (char& c : safe) {
    // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8 letters
    // as negative, below 0x20, and turn them into '_'.
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
  }
  // An empty name also has no character other than a dot, so it becomes "_"; ".." becomes "_..".
  if (safe.find_first_not_of('.') == std::string::npos) safe.insert(safe.begin(), '_');
  return safe;
}

std::string NarrationFileName(const std::string& name) {
  if (name.empty()) throw std::runtime_error("The narration was not written: no name was given");
  return SanitisedFileName(name);
}

void NarrationLibrary::InitLibrary() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An existing file is left for ReloadLibrary to read; the disk is scanned only when there is
    // none.
    if (FileSystem::IsFile(kFileName, kNarrationLibraryWhere)) return;
    LibraryFile::CreateEmptyObject(kFileName, kNarrationLibraryWhat);
    m_files.clear();
    ScanFolder(FileSystem::GetAbsolutePath(kFolder, kNarrationLibraryWhere));
  }
  // Called after the lock's scope has ended, because SaveLibrary locks the same non-recursive
  // mutex and would block on it for good.
  SaveLibrary();
}

void NarrationLibrary::ScanFolder(const path& folder) {
  for (const LibraryPaths::ScannedEntry& entry : LibraryPaths::ScanFolder(folder, LibraryPaths::LinkedFolders::Enter)) {
    m_indices[entry.libraryPath] = entry.position;
    (entry.isFolder ? m_folders : m_files).push_back(entry.libraryPath);
  }
}

void NarrationLibrary::ReloadLibrary() {
  InitLibrary();
  std::lock_guard<std::mutex> lock(m_mutex);
  Json::Value document;
  std::string errors;
  const bool parsed = LibraryFile::Parse(LibraryFile::ReadText(kFileName, kNarrationLibraryWhat), document, errors);
  // Null is what an empty library is saved as. An object passes too and, like null, leaves both
  // lists empty.
  if (!parsed || !(document.isArray() || document.isNull() || document.isObject())) {
    if (parsed) errors = "the library is not a JSON array";
    LOG_WARNING("Failed to parse narration library: %s", errors.c_str());
    // With the file moved away, a reload that comes before the next save finds none and rebuilds
    // it from the disk.
    LibraryFile::SetAside(kFileName, kNarrationLibraryWhat);
    return;
  }
  m_folders.clear();
  m_files.clear();
  if (!document.isArray()) return;
  for (const Json::Value& element : document) {
    // A hand-edited element without a path names nothing to list.
    if (!element.isObject() || !element["path"].isString()) continue;
    const Json::Value& storedIndex = element["index"];
    const path entry = LibraryFile::PathFromStored(element["path"].asString());
    // An index that cannot be read as an int counts as 0, so the entry stays listed and only loses
    // its place.
    m_indices[entry] = storedIndex.isConvertibleTo(Json::intValue) ? storedIndex.asInt() : 0;
    (IsNarrationOrModule(entry) ? m_files : m_folders).push_back(entry);
  }
}

void NarrationLibrary::SaveLibrary() {
  std::lock_guard<std::mutex> lock(m_mutex);
  LibraryFile::SaveIndices(kFileName, m_indices, kNarrationLibraryWhat);
}

std::vector<std::string> NarrationLibrary::GetFileNames() const {
  std::vector<std::string> names;
  for (const path& file : m_files) names.push_back(file.stem().string());
  return names;
}

int NarrationLibrary::GetIndexByPath(const path& libraryPath) { return m_indices[libraryPath]; }

path NarrationLibrary::GetPathFromFilename(const std::string& fileName) const {
  const path wanted(fileName);
  for (const path& file : m_files) {
    if (file.filename() == wanted) return file;
  }
  return path();
}

bool NarrationLibrary::HasFile(const std::string& fileName) const { return !GetPathFromFilename(fileName).empty(); }

bool NarrationLibrary::HasCollision(const std::string& fileName) const {
  return std::any_of(m_files.begin(), m_files.end(),
                     [&](const path& file) { return file.filename().string() == fileName; });
}

// Equal positions return before the save, so the library file is not rewritten for nothing.
void NarrationLibrary::UpdateIndex(int newIndex, int oldIndex, const path& libraryPath) {
  if (newIndex == oldIndex) return;
  LibraryPaths::MoveIndex(m_indices, libraryPath, FileSystem::GetAbsolutePath(libraryPath.parent_path(), kNarrationLibraryWhere),
                          newIndex, oldIndex);
  SaveLibrary();
}

void NarrationLibrary::NarrationDeletedFromVR() {
  if (m_narrationVRDeleteCallback != nullptr) m_narrationVRDeleteCallback->PerformVoidCallback();
}
