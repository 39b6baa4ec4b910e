#pragma once
// StrokeStore: the freehand strokes of one project as its metadata
// database keeps them: one stroke list under the experiment key
// "drawings", an int32 stroke count, then per stroke an int32 node count
// and the 50-byte node records (DrawingNodes), little-endian.
//
// A missing key loads as no strokes; a value that does not decode loads as
// no strokes with a warning and is left as it is until the next save. A
// store without a database reads nothing and writes nothing. When to save
// is the caller's. Thread: the caller's.
#include "foundation/drawings/drawingnodes.h"
#include "projectfileio/dbaccessor.h"

namespace StateRecords {
// The stored stroke list, found by argument-dependent lookup from the
// accessor's record operations.
void Serialise(const NQ::FileHandle& handle, const std::vector<std::vector<DrawingNode>>& strokes);
void Deserialise(const NQ::FileHandle& handle, std::vector<std::vector<DrawingNode>>& strokes);
}  // namespace StateRecords

class StrokeStore {
 public:
  static constexpr const char* kDrawingsKey = "drawings";

  StrokeStore() = default;
  explicit StrokeStore(const ProjectIO::DBAccessor& db) : m_db(db) {}

  const ProjectIO::DBAccessor& GetDB() const { return m_db; }
  DrawingNodes::StrokeList Load() const;
  void Save(const DrawingNodes::StrokeList& strokes);

 private:
  ProjectIO::DBAccessor m_db;
};
