#pragma once
// ProjectMeta: the hosts' facade over the metadata of a project on disk,
// used without opening the project's blocks (library panes, import and
// export scripts). It holds the project's metadata database for its
// lifetime.
//
// What it offers now: the stored estimate of the volume's total grey value,
// the mask rasters of regions of interest and the removal and renaming of
// stored surface meshes (in "<stem>_meshes" beside the project file) and
// the skeleton's imports and exports, each through a skeleton manager made
// for the call (the structure operations arrive with their manager).
//
// Threads: any; the database serialises its own access.
#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/voxels/raster/raster.h"
#include "projectfileio/coordinateframe.h"
#include "projectfileio/dbaccessor.h"

class ProjectMeta {
 public:
  // No database.
  ProjectMeta() = default;
  // The metadata of the project file at `path`; IsOpen false (logged) when
  // it cannot be had.
  explicit ProjectMeta(const std::string& path);

  bool IsOpen() const { return m_db.IsOpen(); }
  ProjectIO::DBAccessor GetDBAccessor() const { return m_db; }

  // The sum of the current experiment's "estimatedGrayLevelCh1" to "...Ch4"
  // (uint64 each, written once per project by the viewer); 0 when none is
  // stored.
  uint64_t GetTotalGrayLevelEstimate() const;
  // Stores `raster` as the mask of region `roi` under the current
  // experiment's "roiMask::<roi>". False without a database or for an
  // empty raster.
  bool SetMaskRaster(int roi, const Raster& raster);

  // Stored surface meshes of the current experiment. Names that are not
  // plain file names are refused (logged, false); a signed project changes
  // nothing (renaming says so in a notification).
  // Removes every mesh's files and entries; the transforms and tags stay.
  bool DeleteAllMeshes();
  bool DeleteMeshByName(const std::string& name);
  // In `experiment` (the current one when empty); the old mesh goes only
  // once the new one is written.
  bool RenameMesh(const std::string& oldName, const std::string& newName, const std::string& experiment);

  // The skeleton of the current experiment. Files and exports are in the
  // frame of `origin` (CoordinateFrame::Center or BottomLeft) and `units`
  // (Voxels or PhysicalUnits) of this project's volume; the project's name
  // is its file's stem. False without a database, otherwise the manager's
  // result (SWCManager): the imports replace the stored skeleton only when
  // every file reads, the SWC export writes one file per component.
  bool ImportSWCs(const std::vector<std::string>& files, int origin, int units);
  bool ImportHOCs(const std::vector<std::string>& files, int origin, int units);
  bool ExportSWCs(const std::string& path, int origin, int units) const;
  bool ExportHOC(const std::string& path, int origin, int units) const;
  // Voxel size from the database, dimensions from the project file's
  // header ((0, 0, 0) when it cannot be read).
  ProjectIO::CoordinateFrame GetCoordinateFrame(int origin, int units) const;

 private:
  ProjectIO::DBAccessor m_db;
  boost::filesystem::path m_meshFolder;
  bool m_isSigned = false;
  std::string m_projectName;
  glm::vec3 m_dimensions{0.0f};
};
