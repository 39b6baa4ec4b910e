#include "projectfileio/projectmeta.h"

#include "nqframework/nqbase/nqlog.h"

ProjectMeta::ProjectMeta(const std::string& path) : m_db(ProjectIO::DBAccessor::Open(path)) {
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
