#pragma once
// Walks the keys of a project's metadata database that start with a prefix,
// in byte-wise ascending key order ("p::10" comes before "p::2").
//
// The iterator reads the live database: entries written while it walks may
// or may not be seen. It keeps the database open while it lives. Used by
// one thread at a time; the file GetValueAsFile returns reads the
// iterator's own buffer and is valid only until the iterator moves or goes.
#include <memory>
#include <string>

#include "nqframework/nqfilesystem/nqfilehandle.h"

namespace leveldb {
class Iterator;
}  // namespace leveldb

namespace ProjectIO {

class DBAccessor;
class MetadataStore;

class DBIterator {
 public:
  // Positioned at the first key not below `prefix`. On an accessor without
  // a database the iterator is never valid.
  DBIterator(const DBAccessor& accessor, const char* prefix);
  ~DBIterator();
  DBIterator(const DBIterator&) = delete;
  DBIterator& operator=(const DBIterator&) = delete;

  // True while the iterator stands on a key that starts with the prefix.
  bool IsValid() const;
  // The current key (a copy). REQUIRES: IsValid().
  std::string GetKey() const;
  // True when the current value has no bytes. REQUIRES: IsValid().
  bool IsValueEmpty() const;
  // The current value as an in-memory file with an empty path, read from
  // its first byte; it does not copy the bytes. REQUIRES: IsValid().
  NQ::FileHandle GetValueAsFile() const;
  // Steps to the next key. REQUIRES: IsValid().
  void Next();

 private:
  // Declared in this order so that the iterator goes before the store it
  // reads.
  std::shared_ptr<MetadataStore> m_store;
  std::unique_ptr<leveldb::Iterator> m_iterator;
  std::string m_prefix;
};

}  // namespace ProjectIO
