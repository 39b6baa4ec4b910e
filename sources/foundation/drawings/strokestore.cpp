#include "foundation/drawings/strokestore.h"

#include <stdexcept>

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqrecords/staterecords.h"

namespace StateRecords {

void Serialise(const NQ::FileHandle& handle, const std::vector<std::vector<DrawingNode>>& strokes) {
  NQSerialisation::SerialiseWith(handle, strokes, NQSerialisation::WriteFields<std::vector<std::vector<DrawingNode>>>);
}

void Deserialise(const NQ::FileHandle& handle, std::vector<std::vector<DrawingNode>>& strokes) {
  NQSerialisation::DeserialiseWith(handle, strokes, NQSerialisation::ReadFields<std::vector<std::vector<DrawingNode>>>);
}

}  // namespace StateRecords

DrawingNodes::StrokeList StrokeStore::Load() const {
  std::string key;
  if (!m_db.IsOpen() || !m_db.MakeExperimentKey(kDrawingsKey, key)) return {};
  try {
    return m_db.GetOrDefaultRecord(key, DrawingNodes::StrokeList{});
  } catch (const std::runtime_error& error) {
    LOG_WARNING("Showing no drawings; the stored \"%s\" is damaged: %s", key.c_str(), error.what());
    return {};
  }
}

void StrokeStore::Save(const DrawingNodes::StrokeList& strokes) { m_db.PutExperimentRecord(kDrawingsKey, strokes); }
