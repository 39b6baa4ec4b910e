#pragma once
// NQ::ScopedStorage: makes a storage the process's current one for the
// guard's lifetime and puts the previous one back afterwards; guards nest.
// The storage must outlive the guard and every file opened through it.
//
// Threads: made and destroyed by one thread while no other thread uses the
// storage it switches (tests, before and after the code they drive).
#include "nqframework/nqfilesystem/nqstorage.h"

namespace NQ {

class ScopedStorage {
 public:
  explicit ScopedStorage(Storage& storage);
  ~ScopedStorage();
  ScopedStorage(const ScopedStorage&) = delete;
  ScopedStorage& operator=(const ScopedStorage&) = delete;

 private:
  Storage* m_previous;
};

}  // namespace NQ
