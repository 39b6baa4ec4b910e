/*
 * Begins a database batch and ends it once. Commit marks it ended before calling CommitBatch, so
 * the destructor does not abandon a batch whose commit failed.
 */
#include "projectfileio/metadatabatch.h"

namespace ProjectIO {

MetadataBatch::MetadataBatch(DBAccessor& db) : m_db(db) { m_db.BeginBatch(); }

MetadataBatch::~MetadataBatch() {
  if (!m_ended) m_db.AbandonBatch();
}

bool MetadataBatch::Commit() {
  if (m_ended) return false;
  m_ended = true;
  return m_db.CommitBatch();
}

}  // namespace ProjectIO
