#pragma once
// A resource search path or an archive in the engine file system for the
// object's lifetime: added when it is made, taken out when it goes, so the
// next test searches only what it adds itself.
#include <boost/filesystem/path.hpp>

#include "nqframework/nqfilesystem/nqzipreader.h"

namespace testing_support {

class ScopedMount {
 public:
  explicit ScopedMount(const boost::filesystem::path& searchPath);
  explicit ScopedMount(NQ::ZipReaderPtr archive);
  ~ScopedMount();
  ScopedMount(const ScopedMount&) = delete;
  ScopedMount& operator=(const ScopedMount&) = delete;

 private:
  // One of the two; the other is empty.
  boost::filesystem::path m_searchPath;
  NQ::ZipReaderPtr m_archive;
};

}  // namespace testing_support
