#include "projectfileio/projectmeta.h"

#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/meshrecordstore.h"

namespace {

boost::filesystem::path MeshFolderBeside(const std::string& projectFile) {
  const boost::filesystem::path file(projectFile);
  return file.parent_path() / (file.stem().string() + "_meshes");
}

}  // namespace

ProjectMeta::ProjectMeta(const std::string& path)
    : m_db(ProjectIO::DBAccessor::Open(path)), m_meshFolder(MeshFolderBeside(path)) {
  if (!m_db.IsOpen()) LOG_ERROR("The metadata of project %s cannot be opened", path.c_str());
}

uint64_t ProjectMeta::GetTotalGrayLevelEstimate() const {
  uint64_t total = 0;
  for (int channel = 1; channel <= 4; ++channel) {
    total += m_db.GetExperimentValue<uint64_t>("estimatedGrayLevelCh" + std::to_string(channel), 0);
  }
  return total;
}

bool ProjectMeta::SetMaskRaster(int roi, const Raster& raster) {
  std::string key;
  if (!m_db.IsOpen() || !raster.Valid() || !m_db.MakeExperimentKey("roiMask::" + std::to_string(roi), key)) {
    return false;
  }
  m_db.PutValue(key, raster);
  return true;
}

bool ProjectMeta::DeleteAllMeshes() {
  if (!m_db.IsOpen()) return false;
  MeshRecordStore(m_db, m_meshFolder).DeleteAll();
  return true;
}

bool ProjectMeta::DeleteMeshByName(const std::string& name) {
  return m_db.IsOpen() && MeshRecordStore(m_db, m_meshFolder).DeleteMesh(name);
}

bool ProjectMeta::RenameMesh(const std::string& oldName, const std::string& newName, const std::string& experiment) {
  if (!m_db.IsOpen()) return false;
  const std::string previous = m_db.GetCurrentExperiment();
  const bool switched = !experiment.empty() && experiment != previous;
  if (switched && !m_db.SetCurrentExperiment(experiment)) return false;
  const bool renamed = MeshRecordStore(m_db, m_meshFolder).Rename(oldName, newName);
  if (switched) m_db.SetCurrentExperiment(previous);
  return renamed;
}
