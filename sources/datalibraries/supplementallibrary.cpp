/*
 * Keeps the records (m_indices, m_folders, m_files) in step with the library file, and builds the
 * active file list from the names on disk, ordered by m_indices. Loading first makes the library
 * file from a disk scan if there is none, then parses it and selects the folder of the setting.
 * Additions are recorded once their content is on disk and are then saved; added files also
 * rebuild the active list, an added folder does not. SaveLibrary takes m_mutex itself, so it must
 * not be called with that lock held.
 */
#include "datalibraries/supplementallibrary.h"

#include <json/json.h>

#include <algorithm>
#include <exception>

#include "configsettings/configmanager.h"
#include "datalibraries/libraryfile.h"
#include "datalibraries/librarypaths.h"
#include "foundation/voxels/readers/imagesequence/pngreader.h"
#include "foundation/voxels/writers/pngwriter.h"
#include "misc/filehelpers/stringutils.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

using NQ::FileSystem;
using path = SupplementalLibrary::path;
using LibraryPaths::IsLinkedFolder;
using LibraryPaths::ListFolderNames;
using LibraryPaths::ToLibraryPath;
constexpr NQ::Location::Type kSupplementalWhere = NQ::Location::ProgramData;

// Turns a failed open into an invalid handle, so callers test Valid() instead of catching.
NQ::FileHandle OpenLibraryFile(const std::string& name, NQ::IFile::MODE mode) {
  try {
    return FileSystem::OpenFile(name, mode, kSupplementalWhere);
  } catch (const std::exception& error) {
    LOG_ERROR("The supplemental library file %s cannot be opened: %s", name.c_str(), error.what());
    return NQ::FileHandle();
  }
}

}  // namespace

// The bare folder "supplemental" is refused too, since a second component is required:
// "supplemental/a.png" passes, "supplemental" does not. This keeps the library's root from being
// treated as one of its own entries.
bool IsSupplementalLibraryPath(const path& libraryPath) {
  if (!LibraryPaths::IsContained(libraryPath)) return false;
  auto part = libraryPath.begin();
  return *part == SupplementalLibrary::kFolder && ++part != libraryPath.end();
}

int SupplementalLibrary::CountNames(const path& absoluteFolder) {
  return static_cast<int>(ListFolderNames(absoluteFolder).size());
}

path SupplementalLibrary::Absolute(const path& libraryPath) { return FileSystem::GetAbsolutePath(libraryPath, kSupplementalWhere); }

// The extension arrives in upper case, so "a.png" and "a.PNG" are both PNG. Only the name is
// looked at; the disk is not asked.
SupplementalLibrary::SupplementalFileFormat SupplementalLibrary::GetFileFormat(const path& file) {
  const std::string extension = LibraryFile::UpperCaseExtension(file);
  if (extension.empty()) return FOLDER;
  if (extension == ".PNG") return PNG;
  if (extension == ".VQC") return VQC;
  if (extension == ".MP4") return MP4;
  return Unknown;
}

void SupplementalLibrary::InitLibrary() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // An existing library file ends the work here, so the disk scan runs only when there is none.
    if (FileSystem::IsFile(kFileName, kSupplementalWhere)) return;
    NQ::FileHandle file = OpenLibraryFile(kFileName, NQ::IFile::FILE_WRITE);
    if (file.Valid()) file.Write("{}", 2);
    file.Close();
    FileSystem::GrantAllUsersFilePermission(Absolute(kFileName));
    m_files.clear();
    ScanFolder(Absolute(kFolder));
  }
  // Called after the block has released m_mutex: SaveLibrary locks it again, and the mutex is not
  // recursive. It replaces the "{}" written above with the scanned indices, which ReloadLibrary
  // then reads back.
  SaveLibrary();
}

void SupplementalLibrary::ScanFolder(const path& absoluteFolder) {
  for (const LibraryPaths::ScannedEntry& entry :
       LibraryPaths::ScanFolder(absoluteFolder, LibraryPaths::LinkedFolders::ListOnly)) {
    // The position the scan reports becomes the entry's index, as there is no stored order to take
    // it from.
    m_indices[entry.libraryPath] = entry.position;
    if (entry.isFolder) {
      m_folders.push_back(entry.libraryPath);
    } else {
      m_files[GetFileFormat(entry.libraryPath)].push_back(entry.libraryPath);
    }
  }
}

void SupplementalLibrary::ReloadLibrary() {
  InitLibrary();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    NQ::FileHandle file = OpenLibraryFile(kFileName, NQ::IFile::FILE_READ);
    // A file that could not be opened is parsed as empty text.
    const std::string text = file.Valid() ? ReadFileToString(file) : std::string();
    file.Close();

    Json::Value document;
    std::string errors;
    const bool parsed = LibraryFile::Parse(text, document, errors);
    // Null is what an empty library is saved as, and an object is what InitLibrary first writes;
    // both count as a library without entries. Other values, such as a bare number, are handled
    // like a parse failure.
    if (!parsed || !(document.isArray() || document.isNull() || document.isObject())) {
      if (parsed) errors = "the library is not a JSON array";
      LOG_WARNING("Failed to parse supplemental library: %s", errors.c_str());
      LibraryFile::SetAside(kFileName, "supplemental library");
      return;
    }
    // Cleared only after the parse has succeeded, so the early return above leaves both lists as
    // they were.
    m_folders.clear();
    m_files.clear();
    // Anything but an array is replaced by an empty one, so the loop does not run over an object's
    // members.
    for (const Json::Value& element : document.isArray() ? document : Json::Value(Json::arrayValue)) {
      // A hand-edited element without a path names nothing to list.
      if (!element.isObject() || !element["path"].isString()) continue;
      const path entry = LibraryFile::PathFromStored(element["path"].asString());
      if (!IsSupplementalLibraryPath(entry)) {
        Log(1, "The supplemental library skips a path outside its folder: %s", entry.string().c_str());
        continue;
      }
      const Json::Value& storedIndex = element["index"];
      // asInt throws on a value it cannot convert, such as a string, so the type is tested first.
      // A missing index reads as null and gives 0.
      m_indices[entry] = storedIndex.isConvertibleTo(Json::intValue) ? storedIndex.asInt() : 0;
      List(entry);
    }
  }
  SetActiveFilesList(path(ConfigManager::GetStringVariable(kActiveFolderSetting)));
}

void SupplementalLibrary::List(const path& libraryPath) {
  const SupplementalFileFormat format = GetFileFormat(libraryPath);
  if (format == FOLDER) {
    m_folders.push_back(libraryPath);
  } else {
    m_files[format].push_back(libraryPath);
  }
}

void SupplementalLibrary::SaveLibrary() {
  std::lock_guard<std::mutex> lock(m_mutex);
  LibraryFile::SaveIndices(kFileName, m_indices, "supplemental library");
}

void SupplementalLibrary::SetActiveFilesList(const path& folder) {
  // The setting is the user's and hosts may pass anything: the list must
  // not gather files from outside "supplemental".
  if (!folder.empty() && !LibraryPaths::IsContained(folder)) {
    LOG_WARNING("The supplemental folder %s is outside the library; the active folder stays %s",
                folder.string().c_str(), m_activeDirectory.string().c_str());
    return;
  }
  m_activeFiles.clear();
  // ChangedActiveFiles passes m_activeDirectory itself as `folder`, so the member must not be
  // cleared before this assignment.
  m_activeDirectory = folder;
  BuildActiveFilesList(Absolute(path(kFolder) / folder));
  ConfigManager::SetStringVariable(kActiveFolderSetting, folder.string());
  // Raised on every accepted call, even when the rebuilt list equals the old one.
  m_isActiveDirectoryDirty = true;
}

// Appends to m_activeFiles, which the caller has cleared. With a.png at index 2, b.png at 0 and
// folder c at 1 holding d.png, the result is b.png, c/d.png, a.png.
void SupplementalLibrary::BuildActiveFilesList(const path& absoluteFolder) {
  const path libraryFolder = ToLibraryPath(absoluteFolder);
  // Of two names with one index, the one listed later takes the place.
  std::map<int32_t, path> ordered;
  for (const std::string& name : ListFolderNames(absoluteFolder)) {
    const path entry = libraryFolder / name;
    // A name on disk without a record gets one here with index 0, because operator[] inserts it;
    // the next save writes it.
    ordered[m_indices[entry]] = entry;
  }
  for (const auto& [index, entry] : ordered) {
    if (GetFileFormat(entry) != FOLDER) {
      // Linked folders are not entered: a link back to a parent folder would make this recursion
      // endless.
      m_activeFiles.push_back(entry);
    } else if (!IsLinkedFolder(Absolute(entry))) {
      BuildActiveFilesList(Absolute(entry));
    }
  }
}

// Appends library paths to both vectors without clearing them, and leaves the records alone.
void SupplementalLibrary::CollectFolderContents(const path& absoluteFolder, std::vector<path>& folders,
                                                std::vector<path>& files) const {
  for (const LibraryPaths::ScannedEntry& entry :
       LibraryPaths::ScanFolder(absoluteFolder, LibraryPaths::LinkedFolders::ListOnly)) {
    (entry.isFolder ? folders : files).push_back(entry.libraryPath);
  }
}

// Saves first, then selects the current folder again, which rebuilds the list and raises the dirty
// flag.
void SupplementalLibrary::ChangedActiveFiles() {
  SaveLibrary();
  SetActiveFilesList(m_activeDirectory);
}

bool SupplementalLibrary::StoreScaledPicture(const path& source, const path& target) {
  DataProvider image = OpenPNGs({source.string()});
  // An unreadable picture gets size 0 and so takes the same exit as an empty one.
  const glm::ivec3 size = image.Valid() ? image.GetSize() : glm::ivec3(0);
  if (size.x <= 0 || size.y <= 0) {
    LOG_WARNING("The picture %s cannot be read", source.string().c_str());
    return false;
  }
  Raster picture = image.ReadBlock(glm::ivec3(0), size, 0).MirrorY();
  if (size.x > kLongestSide || size.y > kLongestSide) {
    // One factor for both sides keeps the proportions: 1920 x 1080 gives 0.5625 and so 1080 x 607,
    // the fraction being cut off. Smaller pictures are not enlarged.
    const float scale = static_cast<float>(kLongestSide) / static_cast<float>(std::max(size.x, size.y));
    const glm::ivec3 scaled(static_cast<int>(static_cast<float>(size.x) * scale),
                            static_cast<int>(static_cast<float>(size.y) * scale), size.z);
    picture = picture.Resize(scaled, true);
  }
  const std::string png = EncodeRasterPng(picture);
  if (png.empty()) {
    LOG_WARNING("The picture %s could not be encoded to be stored", source.string().c_str());
    return false;
  }
  // Written beside its name and renamed there once whole: a full disk
  // leaves no cut picture in the library.
  const path file = Absolute(target);
  NQ::Storage::Current().CreateFolders(file.parent_path());
  try {
    LibraryFile::WriteThroughTemporary(file, NQ::Location::WorkingDir, [&png](const NQ::FileHandle& handle) {
      // The handle arrives as const, so a copy of it does the writing.
      NQ::FileHandle output = handle;
      output.Write(png.data(), png.size());
    });
  } catch (const std::exception& error) {
    LOG_WARNING("The picture %s could not be stored: %s", source.string().c_str(), error.what());
    return false;
  }
  FileSystem::GrantAllUsersFilePermission(file);
  return true;
}

void SupplementalLibrary::AddFile(const path& source, const std::string& prefix) {
  // The prefix is joined as text before it becomes a path: "a/" with x.png gives
  // "supplemental/a/x.png", while "a" gives "supplemental/ax.png". A prefix may therefore hold
  // "..", which the check below catches.
  const path target = path(kFolder) / path(prefix + source.filename().string());
  if (!IsSupplementalLibraryPath(target)) {
    LOG_WARNING("AddFile refused a target outside the supplemental library: %s", target.string().c_str());
    return;
  }
  // Counted before the copy, so the new file is not included: three names, 0 to 2, give it index
  // 3.
  const int count = CountNames(Absolute(kFolder));
  const SupplementalFileFormat format = GetFileFormat(source);
  if (format == PNG) {
    if (!StoreScaledPicture(source, target)) return;
  } else {
    // Through a temporary file: a full disk leaves a file of that name as it
    // was, and nothing cut short is listed.
    try {
      LibraryFile::CopyThroughTemporary(source, NQ::Location::WorkingDir, target, kSupplementalWhere);
    } catch (const std::exception& error) {
      LOG_WARNING("The file %s cannot be added: %s", source.string().c_str(), error.what());
      return;
    }
  }
  m_files[format].push_back(target);
  m_indices[target] = count;
  ChangedActiveFiles();
}

void SupplementalLibrary::AddPath(const path& libraryPath) {
  if (!IsSupplementalLibraryPath(libraryPath)) {
    LOG_WARNING("AddPath refused a path outside the supplemental library: %s", libraryPath.string().c_str());
    return;
  }
  m_files[GetFileFormat(libraryPath)].push_back(libraryPath);
  // The file is already on disk and counted, hence the minus one: as the fourth name directly in
  // "supplemental" it gets 3.
  m_indices[libraryPath] = CountNames(Absolute(kFolder)) - 1;
  ChangedActiveFiles();
}

void SupplementalLibrary::AddFolder(const path& folder) {
  const path libraryPath = ToLibraryPath(folder);
  if (!IsSupplementalLibraryPath(libraryPath)) {
    LOG_WARNING("AddFolder refused a folder outside the supplemental library: %s", folder.string().c_str());
    return;
  }
  // Counted in the new folder's own parent and before it is made, so that it lands behind its
  // siblings.
  const int count = CountNames(folder.parent_path());
  try {
    FileSystem::MkDir(folder);
  } catch (const std::exception& error) {
    LOG_WARNING("The supplemental folder %s cannot be made: %s", folder.string().c_str(), error.what());
    return;
  }
  m_indices[libraryPath] = count;
  m_folders.push_back(libraryPath);
  SaveLibrary();
}

std::map<path, int> SupplementalLibrary::GetIndexMap() const {
  return std::map<path, int>(m_indices.begin(), m_indices.end());
}

// Not const, because looking up an unknown path adds it to m_indices.
int SupplementalLibrary::GetIndexByPath(const path& libraryPath) { return m_indices[libraryPath]; }

// Only the list of the name's own format is searched. Folders are kept in m_folders, so a name
// without an extension finds nothing here.
std::string SupplementalLibrary::GetPath(const std::string& fileName) const {
  const auto listed = m_files.find(GetFileFormat(path(fileName)));
  if (listed == m_files.end()) return "";
  for (const path& file : listed->second) {
    if (file.filename().string() == fileName) return file.string();
  }
  return "";
}

// Looser than GetPath: "a.PNG" matches a listed "a.png", as both fall in the PNG list and share
// the stem "a". Among Unknown files, "a.txt" also matches "a.doc".
bool SupplementalLibrary::HasFile(const std::string& fileName) const {
  const auto listed = m_files.find(GetFileFormat(path(fileName)));
  if (listed == m_files.end()) return false;
  const path stem = path(fileName).stem();
  return std::any_of(listed->second.begin(), listed->second.end(),
                     [&](const path& file) { return file.stem() == stem; });
}
