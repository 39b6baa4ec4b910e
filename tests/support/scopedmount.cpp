/*
 * Mounts a folder or an archive on construction and takes the same one out on destruction, where a
 * set archive pointer tells which of the two was mounted.
 */
#include "support/scopedmount.h"

#include <utility>

#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace testing_support {

ScopedMount::ScopedMount(const boost::filesystem::path& searchPath) : m_searchPath(searchPath) {
  NQ::FileSystem::AddResourcesSearchPath(m_searchPath);
}

ScopedMount::ScopedMount(NQ::ZipReaderPtr archive) : m_archive(std::move(archive)) {
  NQ::FileSystem::AddArchive(m_archive);
}

ScopedMount::~ScopedMount() {
  if (m_archive) {
    NQ::FileSystem::RemoveArchive(m_archive);
  } else {
    NQ::FileSystem::RemoveResourcesSearchPath(m_searchPath);
  }
}

}  // namespace testing_support
