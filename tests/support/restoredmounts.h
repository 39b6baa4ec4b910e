#pragma once
// The engine file system's resource search paths and archives as they were
// when the object was made, put back when it is destroyed: a fixture member
// that lets its test mount resources (the data archive, a temporary
// folder) and still leave the process's file system as it found it.
#include <utility>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace testing_support {

class RestoredMounts {
 public:
  RestoredMounts() : m_saved(NQ::FileSystem::GetMounts()) {}
  ~RestoredMounts() { NQ::FileSystem::RestoreMounts(std::move(m_saved)); }
  RestoredMounts(const RestoredMounts&) = delete;
  RestoredMounts& operator=(const RestoredMounts&) = delete;

 private:
  NQ::FileSystem::Mounts m_saved;
};

}  // namespace testing_support
