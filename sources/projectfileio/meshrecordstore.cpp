/*
 * Stores each mesh as record files in a folder per experiment plus database entries keyed by
 * prefix and name, and keeps the two in step. Reads try the file first and fall back to the legacy
 * database entry; the Find methods look in a zip archive before both. Operations that move data
 * write the new copy completely before they delete the old one, so a failed write does not cost
 * the mesh. Paths and keys both depend on the database's current experiment, which has to stay the
 * same for the length of an operation.
 */
#include "projectfileio/meshrecordstore.h"

#include <exception>
#include <utility>
#include <vector>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "projectfileio/dbiterator.h"

namespace {

using NQ::FileSystem;
using NQ::Location;

// These strings are part of the stored keys, so changing one orphans the existing entries. The
// longest, "meshBoundingBoxes::", has 19 characters: with a name of 236 bytes and a closing NUL
// that makes exactly 256, the limit behind kMaxMeshNameBytes.
constexpr const char* kMeshGeometryPrefix = "meshes::";
constexpr const char* kMeshMaterialPrefix = "meshMaterials::";
constexpr const char* kMeshMetaPrefix = "meshMeta::";
constexpr const char* kMeshBoxPrefix = "meshBoundingBoxes::";
constexpr const char* kMeshColourPrefix = "meshColors::";
constexpr const char* kMeshTagsPrefix = "meshSpecificTags::";
constexpr const char* kMeshTransformPrefix = "meshTransform::";

std::string MeshKey(const char* prefix, const std::string& name) { return std::string(prefix) + name; }

// Slashes would lead the file path out of the experiment folder. The colon has to stay out of
// names also because MaterialNameTaken takes whatever follows a key's last colon as the name.
bool HasForbiddenMeshCharacter(const std::string& name) {
  for (const char c : name) {
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return true;
  }
  return false;
}

// The record as the file's whole contents, written beside the file, synced
// and renamed over it: a failed write leaves any earlier file whole.
template <typename Record>
bool WriteMeshRecordFile(const boost::filesystem::path& file, const Record& record) {
  // The record is encoded in memory first, so an encoding error is found before anything on disk
  // is touched.
  std::string bytes;
  try {
    NQ::FileHandle memory(new NQ::MemoryFileAppenable());
    NQSerialisation::Serialise(memory, record);
    bytes.assign(memory.GetPointerConst(), memory.GetSize());
  } catch (const std::exception& error) {
    LOG_ERROR("The mesh record for %s cannot be encoded: %s", file.string().c_str(), error.what());
    return false;
  }
  boost::filesystem::path temporary = file;
  // += appends to the file name itself, where /= would add a path component: "a.obj" becomes
  // "a.obj.new" in the same folder.
  temporary += ".new";
  if (NQ::Storage::Current().WriteBesideAndReplace(temporary, file, bytes)) return true;
  LOG_ERROR("Writing the mesh file %s failed: %s", file.string().c_str(), NQ::Storage::LastError().c_str());
  return false;
}

// A file that is absent or does not open gives false without a log line here; only one that fails
// to decode is warned about. Callers take false as the sign to try the next source.
template <typename Record>
bool ReadMeshRecordFile(const boost::filesystem::path& file, Record& record) {
  if (!FileSystem::IsFile(file, Location::WorkingDir)) return false;
  NQ::FileHandle handle = FileSystem::OpenFile(file, NQ::IFile::FILE_READ, Location::WorkingDir);
  if (!handle.Valid()) return false;
  try {
    NQSerialisation::Deserialise(handle, record);
  } catch (const std::exception& error) {
    LOG_WARNING("The mesh file %s does not read: %s", file.string().c_str(), error.what());
    return false;
  }
  return true;
}

// An entry with no bytes counts as absent, so it is passed over silently instead of being reported
// as unreadable.
template <typename Record>
bool ReadLegacyMeshRecord(const ProjectIO::DBAccessor& db, const std::string& key, Record& record) {
  std::string fullKey;
  std::string bytes;
  if (!db.MakeExperimentKey(key, fullKey) || !db.Get(fullKey, bytes) || bytes.empty()) return false;
  try {
    record = db.GetValue(fullKey, record);
  } catch (const std::exception& error) {
    LOG_WARNING("The stored mesh entry %s does not read: %s", fullKey.c_str(), error.what());
    return false;
  }
  return true;
}

// A null or invalid archive simply holds nothing, so callers without an archive can pass nullptr.
template <typename Record>
bool ReadArchivedMeshRecord(NQ::ZipReader* archive, const boost::filesystem::path& entry, Record& record) {
  if (archive == nullptr || !archive->IsValid() || !archive->FileExists(entry)) return false;
  NQ::FileHandle handle = archive->OpenFile(entry);
  if (!handle.Valid()) return false;
  try {
    // Decoding goes into a local that is moved out only on success; a record that breaks off
    // halfway leaves the caller's one as it was for the next source.
    Record read;
    NQSerialisation::Deserialise(handle, read);
    record = std::move(read);
  } catch (const std::exception& error) {
    LOG_WARNING("The archived mesh entry %s does not read: %s", entry.string().c_str(), error.what());
    return false;
  }
  return true;
}

// The first source that decodes wins, and its answer tells the caller where the record came from.
// A damaged archive entry therefore falls through to the file, and a damaged file to the legacy
// entry.
template <typename Record>
MeshRecordStore::Source FindMeshRecord(NQ::ZipReader* archive, const boost::filesystem::path& entry,
                                       const boost::filesystem::path& file, const ProjectIO::DBAccessor& db,
                                       const std::string& key, Record& record) {
  using Source = MeshRecordStore::Source;
  if (ReadArchivedMeshRecord(archive, entry, record)) return Source::kArchive;
  if (ReadMeshRecordFile(file, record)) return Source::kFile;
  if (ReadLegacyMeshRecord(db, key, record)) return Source::kLegacy;
  return Source::kNone;
}

}  // namespace

MeshRecordStore::MeshRecordStore(ProjectIO::DBAccessor db, path meshFolder)
    : m_db(std::move(db)), m_meshFolder(std::move(meshFolder)) {}

// The limit counts bytes, not characters, so a UTF-8 name with accented letters reaches it sooner.
bool MeshRecordStore::IsValidMeshName(const std::string& name, const char* operation) {
  const bool valid = !name.empty() && name != "." && name != ".." && name.size() <= kMaxMeshNameBytes &&
                     !HasForbiddenMeshCharacter(name);
  if (!valid) {
    LOG_ERROR("%s: the mesh name \"%s\" is not a plain file name of at most %zu bytes; nothing is changed.",
              operation, name.c_str(), kMaxMeshNameBytes);
  }
  return valid;
}

// Only the last extension is replaced: "scan.v2.obj" gives "scan.v2.mtl". Different meshes can
// therefore share a material file, as "a.obj" and "a.ply" both give "a.mtl"; Rename has to allow
// for this.
std::string MeshRecordStore::MaterialFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ".mtl";
}

// Only the last extension of the project file is dropped: "work/p.one.vqk" gives
// "work/p.one_meshes".
MeshRecordStore::path MeshRecordStore::FolderBeside(const path& projectFile) {
  return projectFile.parent_path() / (projectFile.stem().string() + "_meshes");
}

// The experiment is read from the database at each call and not cached, so the paths follow a
// change of the current experiment.
MeshRecordStore::path MeshRecordStore::GetExperimentFolder() const {
  return m_meshFolder / m_db.ReadCurrentExperiment();
}

MeshRecordStore::path MeshRecordStore::GetGeometryPath(const std::string& name) const {
  return GetExperimentFolder() / name;
}

MeshRecordStore::path MeshRecordStore::GetMaterialPath(const std::string& name) const {
  return GetExperimentFolder() / MaterialFileName(name);
}

// Safe to repeat: folders already there are skipped. Both writers call it first, so callers need
// not prepare anything.
bool MeshRecordStore::MakeFolders() const {
  // The outer folder comes first because the experiment folder is made inside it.
  for (const path& folder : {m_meshFolder, GetExperimentFolder()}) {
    if (FileSystem::IsDirectory(folder, Location::WorkingDir)) continue;
    bool made = false;
    try {
      made = FileSystem::MkDir(folder);
    } catch (const std::exception& error) {
      LOG_ERROR("Cannot create the mesh folder %s: %s", folder.string().c_str(), error.what());
      return false;
    }
    // Meshes load on several workers at once: another one may have made
    // the folder between the check and this call.
    if (!made && !FileSystem::IsDirectory(folder, Location::WorkingDir)) {
      // MkDir refuses a name already taken without asking the storage.
      const std::string cause = NQ::Storage::Current().Exists(folder)
                                    ? std::string("something other than a folder is there")
                                    : NQ::Storage::LastFailureText();
      LOG_ERROR("Cannot create the mesh folder %s: %s", folder.string().c_str(), cause.c_str());
      return false;
    }
  }
  return true;
}

bool MeshRecordStore::WriteGeometryFile(const std::string& name, const MeshDataRecord& record) const {
  return MakeFolders() && WriteMeshRecordFile(GetGeometryPath(name), record);
}

bool MeshRecordStore::WriteMaterialFile(const std::string& name, const MeshTextureRecord& record) const {
  return MakeFolders() && WriteMeshRecordFile(GetMaterialPath(name), record);
}

// The legacy entry is tried when the file is missing and also when it is there but does not
// decode.
bool MeshRecordStore::ReadGeometry(const std::string& name, MeshDataRecord& record) const {
  return ReadMeshRecordFile(GetGeometryPath(name), record) ||
         ReadLegacyMeshRecord(m_db, MeshKey(kMeshGeometryPrefix, name), record);
}

bool MeshRecordStore::ReadMaterial(const std::string& name, MeshTextureRecord& record) const {
  return ReadMeshRecordFile(GetMaterialPath(name), record) ||
         ReadLegacyMeshRecord(m_db, MeshKey(kMeshMaterialPrefix, name), record);
}

MeshRecordStore::Source MeshRecordStore::FindGeometry(NQ::ZipReader* archive, const std::string& name,
                                                      MeshDataRecord& record) const {
  // Inside the archive the path starts at the experiment, without the mesh folder that
  // GetGeometryPath puts in front.
  const path entry = path(m_db.ReadCurrentExperiment()) / name;
  return FindMeshRecord(archive, entry, GetGeometryPath(name), m_db, MeshKey(kMeshGeometryPrefix, name), record);
}

MeshRecordStore::Source MeshRecordStore::FindMaterial(NQ::ZipReader* archive, const std::string& name,
                                                      MeshTextureRecord& record) const {
  const path entry = path(m_db.ReadCurrentExperiment()) / MaterialFileName(name);
  return FindMeshRecord(archive, entry, GetMaterialPath(name), m_db, MeshKey(kMeshMaterialPrefix, name), record);
}

// The entry is deleted only after the file has been written, so a failure in between leaves the
// geometry stored twice rather than nowhere.
bool MeshRecordStore::MoveLegacyGeometry(const std::string& name, const MeshDataRecord& record) const {
  if (!WriteGeometryFile(name, record)) return false;
  // This method is const and so is m_db within it; the deletion goes through a copy of the
  // accessor.
  ProjectIO::DBAccessor db = m_db;
  db.DeleteExperimentKey(MeshKey(kMeshGeometryPrefix, name));
  return true;
}

bool MeshRecordStore::MoveLegacyMaterial(const std::string& name, const MeshTextureRecord& record) const {
  if (!WriteMaterialFile(name, record)) return false;
  ProjectIO::DBAccessor db = m_db;
  db.DeleteExperimentKey(MeshKey(kMeshMaterialPrefix, name));
  return true;
}

// Goes through the box entries, since a material file's name does not tell which mesh it belongs
// to. The mesh being renamed is among them, so its own material file counts as taken too.
bool MeshRecordStore::MaterialNameTaken(const std::string& name) const {
  const std::string material = MaterialFileName(name);
  for (const auto& [key, box] : m_db.GetDecodableExperimentRecords<NQSerialisation::Box>(kMeshBoxPrefix, "mesh box")) {
    // Names hold no colon, so the text after the last one is the whole name: a key ending in
    // "meshBoundingBoxes::a.obj" gives "a.obj".
    const std::string stored = key.substr(key.rfind(':') + 1);
    if (MaterialFileName(stored) == material) return true;
  }
  return false;
}

// All refusals come before the first write. After that WriteRenamed stores everything under the
// new name, and only when it succeeds are the old files and entries removed.
bool MeshRecordStore::Rename(const std::string& oldName, const std::string& newName) {
  if (!IsValidMeshName(oldName, "Renaming a mesh") || !IsValidMeshName(newName, "Renaming a mesh")) return false;
  if (oldName == newName) return true;
  // A mesh an older version kept only in its legacy entries has no box to
  // find it by: its geometry would be hidden behind the new file.
  if (HasGeometryOrEntries(newName)) {
    LOG_ERROR("Cannot rename the mesh \"%s\" to \"%s\": a mesh of that name is stored.", oldName.c_str(),
              newName.c_str());
    return false;
  }
  // The second condition lets a mesh keep its own material file. Renaming "a.obj" to "a.ply" finds
  // "a.mtl" taken, by "a.obj" itself, and goes ahead; renaming "b.obj" to "a.ply" while "a.obj" is
  // stored is refused.
  if (MaterialNameTaken(newName) && MaterialFileName(newName) != MaterialFileName(oldName)) {
    LOG_ERROR("Cannot rename the mesh \"%s\" to \"%s\": a stored mesh already uses the material file %s.",
              oldName.c_str(), newName.c_str(), MaterialFileName(newName).c_str());
    return false;
  }
  if (!WriteRenamed(oldName, newName)) return false;
  const bool sameMaterialFile = MaterialFileName(newName) == MaterialFileName(oldName);
  m_db.DeleteExperimentKey(MeshKey(kMeshGeometryPrefix, oldName));
  FileSystem::Delete(GetGeometryPath(oldName), Location::WorkingDir);
  for (const char* prefix : {kMeshBoxPrefix, kMeshMetaPrefix, kMeshColourPrefix, kMeshTagsPrefix,
                             kMeshMaterialPrefix, kMeshTransformPrefix}) {
    m_db.DeleteExperimentKey(MeshKey(prefix, oldName));
  }
  // When both names lead to the same material file, the renamed mesh now relies on it, so it must
  // not be deleted with the old name.
  if (!sameMaterialFile && FileSystem::IsFile(GetMaterialPath(oldName), Location::WorkingDir)) {
    FileSystem::Delete(GetMaterialPath(oldName), Location::WorkingDir);
  }
  return true;
}

// Files are written before entries, because they are the steps whose failure is checked here: a
// failed material write needs only the new geometry file taken back, with no entries to undo.
bool MeshRecordStore::WriteRenamed(const std::string& oldName, const std::string& newName) {
  MeshDataRecord geometry;
  geometry.indexSize = -1;
  if (!ReadGeometry(oldName, geometry)) {
    LOG_ERROR("Cannot rename the mesh \"%s\": its geometry is not stored.", oldName.c_str());
    return false;
  }
  MeshTextureRecord material;
  // A material without packed data counts as none, so no material file is written for it.
  const bool hasMaterial = ReadMaterial(oldName, material) && !material.packedData.empty();
  if (!WriteGeometryFile(newName, geometry)) return false;
  // A new name of the same material file keeps that file, but a material
  // held only by the legacy entry, which goes with the old name, needs one.
  const bool materialFileKept = MaterialFileName(newName) == MaterialFileName(oldName) &&
                                FileSystem::IsFile(GetMaterialPath(oldName), Location::WorkingDir);
  if (hasMaterial && !materialFileKept && !WriteMaterialFile(newName, material)) {
    FileSystem::Delete(GetGeometryPath(newName), Location::WorkingDir);
    return false;
  }
  // A damaged entry goes on as its default (warned): it could not be read
  // under either name.
  const auto carried = [&](const char* prefix, const auto& fallback, const char* what) {
    return m_db.GetDecodableExperimentValue(MeshKey(prefix, oldName), fallback, what);
  };
  // Metadata, tags and box are written even when they hold only defaults. The other methods find a
  // mesh by them: FindMeshesWithoutGeometry goes through the metadata entries and
  // MaterialNameTaken through the boxes.
  m_db.PutExperimentValue(MeshKey(kMeshMetaPrefix, newName), carried(kMeshMetaPrefix, glm::ivec2(0), "mesh metadata"));
  m_db.PutExperimentValue(MeshKey(kMeshTagsPrefix, newName),
                          carried(kMeshTagsPrefix, std::vector<std::string>(), "mesh tag list"));
  m_db.PutExperimentValue(MeshKey(kMeshBoxPrefix, newName),
                          carried(kMeshBoxPrefix, NQSerialisation::Box{glm::vec3(0.0f), glm::vec3(0.0f)}, "mesh box"));
  // An identity transform or a zero colour equals the fallback used for an absent entry, so
  // neither is stored; a mesh that had no such entry does not gain one by being renamed.
  const glm::mat4 transform = carried(kMeshTransformPrefix, glm::mat4(1.0f), "mesh transform");
  if (transform != glm::mat4(1.0f)) m_db.PutExperimentValue(MeshKey(kMeshTransformPrefix, newName), transform);
  const glm::vec3 colour = carried(kMeshColourPrefix, glm::vec3(0.0f), "mesh colour");
  if (colour != glm::vec3(0.0f)) m_db.PutExperimentValue(MeshKey(kMeshColourPrefix, newName), colour);
  return true;
}

// Returns an empty list also when the experiment's key prefix cannot be built.
std::vector<std::string> MeshRecordStore::FindMeshesWithoutGeometry() const {
  std::vector<std::string> missing;
  std::string prefix;
  if (!m_db.MakeExperimentKey(kMeshMetaPrefix, prefix)) return missing;
  for (ProjectIO::DBIterator it(m_db, prefix.c_str()); it.IsValid(); it.Next()) {
    // The iterator yields full keys, so cutting off the experiment's prefix leaves the bare mesh
    // name.
    const std::string name = it.GetKey().substr(prefix.size());
    if (!IsValidMeshName(name, "Looking for a mesh's geometry")) continue;
    std::string key;
    std::string bytes;
    // Only the presence of the entry counts; its bytes are not decoded, so a damaged geometry is
    // not listed as missing.
    const bool legacy = m_db.MakeExperimentKey(MeshKey(kMeshGeometryPrefix, name), key) && m_db.Get(key, bytes);
    if (!legacy && !FileSystem::IsFile(GetGeometryPath(name), Location::WorkingDir)) missing.push_back(name);
  }
  return missing;
}

// Wider than the test Rename uses: a material file alone is enough, so DeleteMesh can still remove
// one left without its mesh.
bool MeshRecordStore::IsStored(const std::string& name) const {
  return FileSystem::IsFile(GetMaterialPath(name), Location::WorkingDir) || HasGeometryOrEntries(name);
}

// Entries count by presence alone, even when they would not decode. Leaving out the material file
// is what lets "a.obj" be renamed to "a.ply" although "a.mtl" exists.
bool MeshRecordStore::HasGeometryOrEntries(const std::string& name) const {
  if (FileSystem::IsFile(GetGeometryPath(name), Location::WorkingDir)) return true;
  for (const char* prefix : {kMeshGeometryPrefix, kMeshBoxPrefix, kMeshMetaPrefix, kMeshColourPrefix, kMeshTagsPrefix,
                             kMeshMaterialPrefix, kMeshTransformPrefix}) {
    std::string key;
    std::string bytes;
    if (m_db.MakeExperimentKey(MeshKey(prefix, name), key) && m_db.Get(key, bytes)) return true;
  }
  return false;
}

bool MeshRecordStore::DeleteMesh(const std::string& name) {
  if (!IsValidMeshName(name, "Deleting a mesh")) return false;
  if (!IsStored(name)) {
    LOG_ERROR("Deleting a mesh: no mesh named \"%s\" is stored (an imported mesh's name keeps its file's extension); "
              "nothing is deleted.",
              name.c_str());
    return false;
  }
  // The geometry file goes first: one that cannot be removed would load
  // again without its entries, so nothing else is deleted then.
  if (!RemoveFileIfThere(name, GetGeometryPath(name))) return false;
  // From here on the geometry file is gone, so its legacy entry has to go as well, or ReadGeometry
  // would fall back to it and bring the mesh back.
  m_db.DeleteExperimentKey(MeshKey(kMeshGeometryPrefix, name));
  for (const char* prefix : {kMeshBoxPrefix, kMeshMetaPrefix, kMeshColourPrefix, kMeshTagsPrefix, kMeshMaterialPrefix}) {
    m_db.DeleteExperimentKey(MeshKey(prefix, name));
  }
  // The result is kept rather than returned at once, so that the transform entry is deleted even
  // when the material file stays.
  const bool materialRemoved = RemoveFileIfThere(name, GetMaterialPath(name));
  m_db.DeleteExperimentKey(MeshKey(kMeshTransformPrefix, name));
  return materialRemoved;
}

// An absent file is a success without calling Delete, so a mesh held only in database entries can
// be deleted too.
bool MeshRecordStore::RemoveFileIfThere(const std::string& name, const path& file) const {
  if (!FileSystem::IsFile(file, Location::WorkingDir) || FileSystem::Delete(file, Location::WorkingDir)) return true;
  LOG_ERROR("Deleting the mesh \"%s\": its file %s cannot be removed (%s).", name.c_str(), file.string().c_str(),
            NQ::Storage::LastFailureText().c_str());
  return false;
}

// Works by folder and key prefix instead of going through the meshes by name, so it also removes
// files and entries that no longer belong together.
void MeshRecordStore::DeleteAll() {
  const path folder = GetExperimentFolder();
  if (FileSystem::IsDirectory(folder, Location::WorkingDir)) FileSystem::Delete(folder, Location::WorkingDir);
  for (const char* prefix : {kMeshMetaPrefix, kMeshTagsPrefix, kMeshColourPrefix, kMeshBoxPrefix, kMeshGeometryPrefix,
                             kMeshMaterialPrefix}) {
    m_db.DeleteExperimentKeysWithPrefix(prefix);
  }
}
