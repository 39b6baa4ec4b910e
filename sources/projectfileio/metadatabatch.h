#pragma once
// One atomic group of metadata writes, scoped: the batch begins when the
// object is made and is written by Commit. A batch that leaves its scope
// uncommitted (an early return, an exception) is dropped: none of its
// writes is stored, and an outer batch it joined writes nothing at its
// commit either, so that a half-done import never reaches the project.
// DBAccessor's BeginBatch has the rules for copies and nesting.
#include "projectfileio/dbaccessor.h"

namespace ProjectIO {

class MetadataBatch {
 public:
  // Begins a batch on `db`, which must outlive this object.
  explicit MetadataBatch(DBAccessor& db);
  ~MetadataBatch();

  MetadataBatch(const MetadataBatch&) = delete;
  MetadataBatch& operator=(const MetadataBatch&) = delete;

  // DBAccessor::CommitBatch's answer. Once only: a second call answers false.
  bool Commit();

 private:
  DBAccessor& m_db;
  bool m_ended = false;
};

}  // namespace ProjectIO
