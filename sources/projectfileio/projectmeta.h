#pragma once
// ProjectMeta: the hosts' facade over the metadata of a project on disk,
// used without opening the project's blocks (library panes, import and
// export scripts). It holds the project's metadata database for its
// lifetime.
//
// What it offers now: the stored estimate of the volume's total grey value,
// the mask rasters of regions of interest and the removal and renaming of
// stored surface meshes (in "<stem>_meshes" beside the project file), the
// import and export of mesh files (through ProjectMeshFiles, which the
// mesh manager provides), and the skeleton's imports and exports, each
// through a skeleton manager made for the call (the structure operations
// arrive with their manager).
//
// Threads: any; the database serialises its own access.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/projectmeshfiles.h"

class ProjectMeta {
 public:
  // No database.
  ProjectMeta() = default;
  // The metadata of the project file at `path`; IsOpen false (logged) when
  // it cannot be had, or when neither the file nor its metadata folder is
  // there (nothing is made for such a path).
  explicit ProjectMeta(const std::string& path);

  bool IsOpen() const { return m_db.IsOpen(); }
  ProjectIO::DBAccessor GetDBAccessor() const { return m_db; }

  // The sum of the current experiment's "estimatedGrayLevelCh1" to "...Ch4"
  // (uint64 each, written once per project by the viewer); 0 when none is
  // stored.
  uint64_t GetTotalGrayLevelEstimate() const;
  // Stores `raster` as the mask of region `roi` under the current
  // experiment's "roiMask::<roi>". False without a database, for an empty
  // raster, or (logged) for an id no ROI of the experiment has (no box
  // stored; temporary ROIs have negative ids).
  bool SetMaskRaster(int roi, const Raster& raster);

  // Stored surface meshes of the current experiment. Names that are not
  // plain file names are refused (logged, false); a signed project changes
  // nothing (renaming says so in a notification).
  // Removes every mesh's files and entries; the transforms and tags stay.
  bool DeleteAllMeshes();
  // False (logged) when nothing is stored under the name.
  bool DeleteMeshByName(const std::string& name);
  // In `experiment` (the current one when empty); the old mesh goes only
  // once the new one is written.
  bool RenameMesh(const std::string& oldName, const std::string& newName, const std::string& experiment);

  // Mesh files in and out, one job at a time on the facade's own mesh
  // manager (a new job waits for the running one). Import stores each
  // ".obj", ".glb", ".gltf", ".fbx", ".stp", ".step" and ".ng" file as a mesh named
  // after the file, shown when the
  // project next loads its meshes; the export writes mesh i to OBJ path i
  // with its MTL and PNG. The Sync forms run on the caller's thread; the
  // others return at once and are followed through the progress calls.
  // False (logged) without a database or mesh file jobs.
  void ImportMeshOBJs(const std::vector<std::string>& paths);
  bool ImportMeshOBJsSync(const std::vector<std::string>& paths);
  void ExportMeshOBJs(const std::vector<std::string>& names, const std::vector<std::string>& outputs);
  bool ExportMeshOBJsSync(const std::vector<std::string>& names, const std::vector<std::string>& outputs);
  float GetMeshIOPercentage() const;
  std::string GetMeshIOName() const;
  // (files started, files in the job).
  std::vector<int> GetMeshIOItemizedProgress() const;
  void CancelMeshIO();
  // The skeleton of the current experiment. Files and exports are in the
  // frame of `origin` (CoordinateFrame::Center or BottomLeft) and `units`
  // (Voxels or PhysicalUnits) of this project's volume; the project's name
  // is its file's stem. False without a database or for another origin or
  // units (logged), otherwise the manager's
  // result (SWCManager): the imports replace the stored skeleton only when
  // every file reads, the SWC export writes one file per component.
  bool ImportSWCs(const std::vector<std::string>& files, int origin, int units);
  bool ImportHOCs(const std::vector<std::string>& files, int origin, int units);
  bool ExportSWCs(const std::string& path, int origin, int units) const;
  bool ExportHOC(const std::string& path, int origin, int units) const;
  // The stored skeleton's connected components; 0 when it holds none (or
  // without a database).
  int64_t GetSkeletonComponentCount() const;
  // The structure names of the current experiment: its "pdb::<name>" keys.
  std::vector<std::string> GetPDBs() const;
  // Copies the cached record ("<name>.bin" at ProgramData) of every listed
  // structure into "<experiment>::embeddedPDBs::<name>" of the project at
  // `projectPath`. An entry is replaced only by a record that was read
  // back and encoded whole; a cache file that does not read leaves it as it
  // was (logged with the file's name), and so do names that are not plain
  // file names. The number of structures embedded; -1 when the project's
  // metadata cannot be opened.
  static int EmbedPDBs(const std::string& projectPath);
  // Voxel size from the database, dimensions from the project file's
  // header ((0, 0, 0) when it cannot be read).
  ProjectIO::CoordinateFrame GetCoordinateFrame(int origin, int units) const;

 private:
  // The same; none (logged) for an origin or units that is no choice of
  // CoordinateFrame's, which the skeleton calls refuse.
  std::optional<ProjectIO::CoordinateFrame> ChosenCoordinateFrame(int origin, int units) const;
  // The job runner, made on first use; null (logged) when there is none.
  ProjectMeshFiles* MeshFiles();

  ProjectIO::DBAccessor m_db;
  boost::filesystem::path m_meshFolder;
  bool m_isSigned = false;
  std::shared_ptr<ProjectMeshFiles> m_meshFiles;
  std::string m_projectName;
  glm::vec3 m_dimensions{0.0f};
};
