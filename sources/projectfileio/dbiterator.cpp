/*
 * Wraps a LevelDB iterator to walk the keys sharing a prefix: the constructor seeks to the first
 * candidate, and IsValid has to be asked before each read or step.
 */
#include "projectfileio/dbiterator.h"

#include <leveldb/iterator.h>

#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/metadatastore.h"

namespace ProjectIO {

DBIterator::DBIterator(const DBAccessor& accessor, const char* prefix)
    : m_store(accessor.GetStore()), m_prefix(prefix ? prefix : "") {
  if (!m_store) return;
  m_iterator = m_store->NewIterator();
  m_iterator->Seek(m_prefix);
}

DBIterator::~DBIterator() = default;

bool DBIterator::IsValid() const {
  // Keys are sorted, so the first one without the prefix ends the walk: for "p::1", "p::10" still
  // matches and "p::2" stops it.
  return m_iterator && m_iterator->Valid() && m_iterator->key().starts_with(m_prefix);
}

std::string DBIterator::GetKey() const { return m_iterator->key().ToString(); }

bool DBIterator::IsValueEmpty() const { return m_iterator->value().empty(); }

NQ::FileHandle DBIterator::GetValueAsFile() const {
  const leveldb::Slice value = m_iterator->value();
  return NQ::FileHandle(new NQ::MemoryFileNoCopy(value.data(), value.size()));
}

void DBIterator::Next() { m_iterator->Next(); }

}  // namespace ProjectIO
