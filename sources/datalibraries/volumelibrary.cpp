#include "datalibraries/volumelibrary.h"

#include <json/json.h>

#include <stdexcept>

#include "misc/csharpcallback.h"
#include "datalibraries/libraryfile.h"
#include "foundation/voxels/raster/datatype.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/projectfiles.h"

namespace {

using Location = NQ::Location;
using NQ::FileSystem;
using VolumeEntry = VolumeLibrary::LibraryEntry;

constexpr Location::Type kVolumeLibraryWhere = Location::ProgramData;
const std::string kRootFolder = "Library";

constexpr const char* kVolumeLibraryWhat = "volume library";

// A hand-edited or damaged file may hold any JSON type in any member: a
// member that cannot be read as what it stands for reads as absent.
std::string StringMember(const Json::Value& object, const char* key, const std::string& fallback = "") {
  const Json::Value& value = object[key];
  if (value.isNull() || !value.isConvertibleTo(Json::stringValue)) return fallback;
  return value.asString();
}

int32_t IntMember(const Json::Value& object, const char* key, int32_t fallback) {
  const Json::Value& value = object[key];
  if (value.isNull() || !value.isConvertibleTo(Json::intValue)) return fallback;
  return value.asInt();
}

bool BoolMember(const Json::Value& object, const char* key, bool fallback) {
  const Json::Value& value = object[key];
  if (value.isNull() || !value.isConvertibleTo(Json::booleanValue)) return fallback;
  return value.asBool();
}

std::vector<std::string> StringElements(const Json::Value& array) {
  std::vector<std::string> strings;
  if (!array.isArray()) return strings;
  for (const Json::Value& element : array) {
    if (element.isConvertibleTo(Json::stringValue) && !element.isNull()) strings.push_back(element.asString());
  }
  return strings;
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// Version 1.1 files and the oldest layout kept everything under the folder
// "Library"; version 1.2 has no such root.
std::string WithoutRoot(std::string displayPath) {
  if (StartsWith(displayPath, kRootFolder)) displayPath.erase(0, kRootFolder.size());
  if (StartsWith(displayPath, "\\")) displayPath.erase(0, 1);
  return displayPath;
}

// Stores a citation found in an entry of an older file in its project's
// metadata, where the project reads it from.
void MoveCitation(const std::string& path, const std::string& citation) {
  try {
    ProjectIO::Project project = ProjectIO::OpenProject(path);
    ProjectIO::DBAccessor database = project.GetDBAccessor();
    database.PutRecord("citation", citation);
  } catch (const std::exception& error) {
    Log(1, "The citation of %s could not be moved into the project: %s", path.c_str(), error.what());
  }
}

int32_t RefreshedSignature(const Json::Value& object, const std::string& path) {
  const int32_t stored = IntMember(object, "signed", 2);
  if (object["signed"].isNull()) return 2;
  if (stored != 2 || !ProjectIO::IsAProjectFile(path)) return stored;
  return IsProjectSigned(path) ? 1 : 0;
}

VolumeEntry ReadEntry(const Json::Value& object, bool removeRoot) {
  VolumeEntry entry;
  if (!object.isObject()) return entry;
  entry.name = StringMember(object, "name");
  entry.path = StringMember(object, "path");
  entry.voxelSize = StringMember(object, "voxelSize");
  entry.displayPath = StringMember(object, "displayPath");
  entry.notes = StringMember(object, "notes");
  entry.thumbnail = StringMember(object, "thumbnail");
  entry.grade = IntMember(object, "grade", 0);
  const std::string citation = StringMember(object, "citation");
  if (!citation.empty()) MoveCitation(entry.path, citation);
  if (removeRoot) entry.displayPath = WithoutRoot(entry.displayPath);
  entry.isSigned = RefreshedSignature(object, entry.path);
  entry.local = BoolMember(object, "local", true);
  entry.mandatory = BoolMember(object, "mandatory", false);
  entry.type = StringMember(object, "type") == "sparse" ? VolumeEntry::SPARSE : VolumeEntry::DENSE;
  entry.creationDate = StringMember(object, "creationDate");
  entry.dataType = StringMember(object, "dataType");
  return entry;
}

Json::Value EntryObject(const std::string& name, const VolumeEntry& entry) {
  Json::Value object(Json::objectValue);
  object["name"] = name;
  object["path"] = entry.path;
  object["displayPath"] = entry.displayPath;
  object["type"] = VolumeEntry::GetTypeString(entry.type);
  object["voxelSize"] = entry.voxelSize;
  object["grade"] = entry.grade;
  object["thumbnail"] = entry.thumbnail;
  object["notes"] = entry.notes;
  object["signed"] = entry.isSigned;
  object["mandatory"] = entry.mandatory;
  object["local"] = entry.local;
  object["creationDate"] = entry.creationDate;
  object["dataType"] = entry.dataType;
  return object;
}

Json::Value StringArray(const std::vector<std::string>& strings) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : strings) array.append(text);
  return array;
}

// The oldest layout is one object of entry objects.
Json::Value FromOldestLayout(const Json::Value& old) {
  Json::Value document(Json::objectValue);
  document["Folders"] = Json::Value(Json::arrayValue);
  document["Projects"] = old;
  document["Version"] = "1.0";
  return document;
}

}  // namespace

std::string VolumeLibrary::LibraryEntry::GetTypeString(Type type) {
  switch (type) {
    case DENSE:
      return "dense";
    case SPARSE:
      return "sparse";
  }
  return "";
}

VolumeLibrary::VolumeLibrary() = default;
VolumeLibrary::~VolumeLibrary() = default;

void VolumeLibrary::InitLibrary() {
  std::lock_guard<std::mutex> lock(m_fileMutex);
  m_convertFromOldest = false;
  if (FileSystem::IsFile(kFileName, kVolumeLibraryWhere)) return;
  if (FileSystem::IsFile(kPreviousFileName, kVolumeLibraryWhere)) {
    FileSystem::Copy(kPreviousFileName, kVolumeLibraryWhere, kFileName, kVolumeLibraryWhere);
  } else if (FileSystem::IsFile(kOldestFileName, kVolumeLibraryWhere)) {
    FileSystem::Copy(kOldestFileName, kVolumeLibraryWhere, kFileName, kVolumeLibraryWhere);
    m_convertFromOldest = true;
  } else {
    LibraryFile::CreateEmptyObject(kFileName, kVolumeLibraryWhat);
  }
}

void VolumeLibrary::ReloadLibrary() {
  InitLibrary();
  {
    std::lock_guard<std::mutex> lock(m_fileMutex);
    const std::string text = LibraryFile::ReadText(kFileName, kVolumeLibraryWhat);
    m_entries.clear();
    m_hashes.clear();
    m_folders.clear();
    m_syncedFolders.clear();

    Json::Value document;
    std::string errors;
    const bool parsed = LibraryFile::Parse(text, document, errors);
    if (!parsed || !document.isObject()) {
      if (parsed) errors = "the library is not a JSON object";
      LOG_WARNING("Failed to parse volume library: %s", errors.c_str());
      LibraryFile::SetAside(kFileName, kVolumeLibraryWhat);
      return;
    }
    const bool removeRoot = StringMember(document, "Version", "1.0") == "1.1" || m_convertFromOldest;
    if (m_convertFromOldest) document = FromOldestLayout(document);

    const Json::Value& projects = document["Projects"];
    if (projects.isObject()) {
      for (const std::string& key : projects.getMemberNames()) {
        const VolumeEntry entry = ReadEntry(projects[key], removeRoot);
        // As PutEntry: an entry without a name cannot be looked up.
        if (!entry.name.empty()) m_entries[entry.name] = entry;
      }
    }
    for (const std::string& folder : StringElements(document["Folders"])) {
      if (removeRoot && folder == kRootFolder) continue;
      m_folders.push_back(removeRoot && StartsWith(folder, kRootFolder + "\\") ? folder.substr(kRootFolder.size() + 1)
                                                                               : folder);
    }
    m_syncedFolders = StringElements(document["SyncedFolders"]);
    const Json::Value& hashes = document["Hashes"];
    if (hashes.isObject()) {
      for (const std::string& hash : hashes.getMemberNames()) {
        m_hashes[hash] = StringMember(hashes, hash.c_str());
      }
    }
  }
  AddMandatoryProjects();
  SaveLibrary();
}

void VolumeLibrary::SaveLibrary() {
  std::lock_guard<std::mutex> lock(m_fileMutex);
  Json::Value document(Json::objectValue);
  document["Folders"] = StringArray(m_folders);
  document["SyncedFolders"] = StringArray(m_syncedFolders);
  document["Version"] = kVersion;
  Json::Value& projects = document["Projects"];
  for (const auto& [name, entry] : m_entries) projects[name] = EntryObject(name, entry);
  if (!m_hashes.empty()) {
    Json::Value& hashes = document["Hashes"];
    for (const auto& [hash, name] : m_hashes) hashes[hash] = name;
  }
  LibraryFile::Save(kFileName, LibraryFile::StyledText(document), kVolumeLibraryWhat);
}

void VolumeLibrary::AddMandatoryProjects() {
  const std::string folder = FileSystem::GetAbsolutePath(kMandatoryFolder, kVolumeLibraryWhere).string() + "/";
  std::vector<std::string> names;
  FileSystem::GetFileList(folder + "*.vqg", names);
  for (const std::string& fileName : names) {
    const std::string stem = boost::filesystem::path(fileName).stem().string();
    if (m_entries.count(stem) != 0) continue;
    VolumeEntry entry;
    entry.path = folder + fileName;
    entry.name = stem;
    entry.isSigned = 1;
    entry.mandatory = true;
    std::string hash;
    try {
      const ProjectIO::Project project = ProjectIO::OpenProject(entry.path);
      entry.creationDate = project.GetProjectCreationTime();
      entry.dataType = GetDataTypeAsString(project.GetDataType());
      hash = project.GetProjectHash();
    } catch (const std::exception& error) {
      Log(1, "The mandatory project %s could not be opened: %s", entry.path.c_str(), error.what());
    }
    if (entry.name.empty()) continue;
    m_entries[entry.name] = entry;
    if (!hash.empty()) m_hashes[hash] = entry.name;
    SaveLibrary();
  }
}

void VolumeLibrary::PutEntry(const LibraryEntry& entry, const std::string& hash, bool save) {
  if (entry.name.empty()) return;
  m_entries[entry.name] = entry;
  if (!hash.empty()) m_hashes[hash] = entry.name;
  if (save) SaveLibrary();
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntry(const std::string& name) const {
  const auto found = m_entries.find(name);
  return found != m_entries.end() ? found->second : LibraryEntry();
}

bool VolumeLibrary::HasEntry(const std::string& name) const { return m_entries.count(name) != 0; }

VolumeLibrary::LibraryEntry VolumeLibrary::GetEntryFromPath(const std::string& path) const {
  for (const auto& [name, entry] : m_entries) {
    if (entry.path == path) return entry;
  }
  return LibraryEntry();
}

bool VolumeLibrary::HasProjectFile(const std::string& path) const {
  for (const auto& [name, entry] : m_entries) {
    if (entry.path == path) return true;
  }
  return false;
}

std::vector<VolumeLibrary::LibraryEntry> VolumeLibrary::GetLibraryEntries() const {
  std::vector<LibraryEntry> entries;
  entries.reserve(m_entries.size());
  for (const auto& [name, entry] : m_entries) entries.push_back(entry);
  return entries;
}

void VolumeLibrary::DeleteEntry(const std::string& name) {
  VQASSERT(HasEntry(name), "No such entry in the volume library: %s", name.c_str());
  m_entries.erase(name);
  for (auto pair = m_hashes.begin(); pair != m_hashes.end(); ++pair) {
    if (pair->second == name) {
      m_hashes.erase(pair);
      break;
    }
  }
  SaveLibrary();
  ReloadLibrary();
}

VolumeLibrary::LibraryEntry VolumeLibrary::GetProjectByHash(const std::string& hash) const {
  const auto found = m_hashes.find(hash);
  return found != m_hashes.end() ? GetEntry(found->second) : LibraryEntry();
}

std::string VolumeLibrary::GetHashByProject(const std::string& name) const {
  for (const auto& [hash, entryName] : m_hashes) {
    if (entryName == name) return hash;
  }
  return "";
}

std::string VolumeLibrary::GetFilePath() {
  InitLibrary();
  return FileSystem::GetAbsolutePath(kFileName, kVolumeLibraryWhere).string();
}

void VolumeLibrary::TriggerRemoteProjectOpenedCallback(const std::string& name) {
  if (m_remoteProjectOpenedCallback != nullptr) m_remoteProjectOpenedCallback->PerformVoidCallbackStringArg(name);
}
