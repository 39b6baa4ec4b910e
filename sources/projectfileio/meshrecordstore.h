#pragma once
// MeshRecordStore: where a project keeps its surface meshes and the
// operations that move or remove them as a whole. A mesh is a geometry file
// (one MeshDataRecord) at meshFolder/<experiment>/<name>, an optional
// material file (one MeshTextureRecord) beside it with the name's last
// extension replaced by ".mtl", and the experiment entries "meshMeta::",
// "meshBoundingBoxes::", "meshColors::", "meshSpecificTags::",
// "meshTransform::" and, left by older versions, "meshes::" and
// "meshMaterials::", each followed by the name. <experiment> is the stored
// "currentExp".
//
// Mesh names become file names, so every operation refuses (logged, nothing
// written or deleted) a name that is not one plain path component of at most
// kMaxMeshNameBytes bytes.
//
// Threads: any; one store per job, the database serialises its own access.
#include <cstddef>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "nqframework/nqrecords/meshdatarecord.h"
#include "nqframework/nqrecords/meshtexturerecord.h"
#include "projectfileio/dbaccessor.h"

namespace NQ {
class ZipReader;
}

class MeshRecordStore {
 public:
  using path = boost::filesystem::path;
  // Keys are built as "<prefix><name>" in 256 bytes with room for the
  // longest prefix.
  static constexpr size_t kMaxMeshNameBytes = 236;

  MeshRecordStore(ProjectIO::DBAccessor db, path meshFolder);

  // The mesh folder beside a project file ("<stem>_meshes").
  static path FolderBeside(const path& projectFile);

  // Not empty, not "." or "..", no "/", "\\", ":" or NUL, at most
  // kMaxMeshNameBytes bytes. `operation` names the refused step in the log.
  static bool IsValidMeshName(const std::string& name, const char* operation);
  // "a.b" gives "a.mtl", "a" gives "a.mtl".
  static std::string MaterialFileName(const std::string& name);

  path GetExperimentFolder() const;
  path GetGeometryPath(const std::string& name) const;
  path GetMaterialPath(const std::string& name) const;
  ProjectIO::DBAccessor& GetDB() { return m_db; }

  // Creates the mesh folder and the experiment folder when missing.
  bool MakeFolders() const;
  // Writes one record as the whole file; a file that cannot be opened or
  // written is removed again and gives false (logged).
  bool WriteGeometryFile(const std::string& name, const MeshDataRecord& record) const;
  bool WriteMaterialFile(const std::string& name, const MeshTextureRecord& record) const;
  // From the file, else the legacy entry. False (record untouched) when
  // neither holds a readable record.
  bool ReadGeometry(const std::string& name, MeshDataRecord& record) const;
  bool ReadMaterial(const std::string& name, MeshTextureRecord& record) const;

  // Where a project being opened finds a mesh: the archive entry
  // <experiment>/<name> (a signed project's, when `archive` is valid and
  // holds it), else the file, else the legacy entry. kNone leaves the
  // record untouched; a record that does not decode counts as absent.
  enum class Source { kNone, kArchive, kFile, kLegacy };
  Source FindGeometry(NQ::ZipReader* archive, const std::string& name, MeshDataRecord& record) const;
  Source FindMaterial(NQ::ZipReader* archive, const std::string& name, MeshTextureRecord& record) const;
  // Writes a record read from its legacy entry into the mesh folder, then
  // deletes the entry; false (entry kept) when the file is not written.
  bool MoveLegacyGeometry(const std::string& name, const MeshDataRecord& record) const;
  bool MoveLegacyMaterial(const std::string& name, const MeshTextureRecord& record) const;

  // The current experiment's meshes (by their "meshMeta::" entries) whose
  // geometry is neither in its file nor in a legacy entry, as a project
  // copied without its mesh folder leaves them. Looks at names only.
  std::vector<std::string> FindMeshesWithoutGeometry() const;

  // Moves the mesh's files and entries to `newName`. The old ones go only
  // after everything new was written; old == new does nothing (true). A
  // new name already stored, or whose material file another stored mesh
  // already uses, is refused. False (logged) on refusal or failure.
  bool Rename(const std::string& oldName, const std::string& newName);
  // Removes the mesh's files and its entries of the seven families. A name
  // of which no file or entry is stored is refused (false, logged). A
  // geometry file that cannot be removed leaves everything as it was, a
  // material file only itself; either gives false (logged).
  bool DeleteMesh(const std::string& name);
  // Removes the experiment folder and every mesh entry of the experiment
  // except the transforms; "meshTags" and the tag opacities stay.
  void DeleteAll();

 private:
  // A file or an entry of one of the seven families is stored under `name`.
  bool IsStored(const std::string& name) const;
  // The same but for the material file, which another name may share.
  bool HasGeometryOrEntries(const std::string& name) const;
  // True when `file` of mesh `name` is gone or was never there; false
  // (logged with the cause) when it stays.
  bool RemoveFileIfThere(const std::string& name, const path& file) const;
  // Another stored mesh's material file is `MaterialFileName(name)`.
  bool MaterialNameTaken(const std::string& name) const;
  // Writes the new mesh's entries and files; false leaves the new
  // files removed.
  bool WriteRenamed(const std::string& oldName, const std::string& newName);

  ProjectIO::DBAccessor m_db;
  path m_meshFolder;
};
