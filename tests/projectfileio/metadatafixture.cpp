/*
 * Reads and writes a project's metadata files as whole byte strings, and opens or creates the
 * database on the fixture's one project path. FixChecksum builds on Read and Write, so a test
 * damages the pack on disk first and calls it afterwards.
 */
#include "projectfileio/metadatafixture.h"

#include <fstream>
#include <iterator>

#include "misc/filehelpers/sha256.h"

namespace testing_support {

std::string MetadataFixture::Read(const boost::filesystem::path& path) const {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void MetadataFixture::Write(const boost::filesystem::path& path, const std::string& bytes) const {
  std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << bytes;
}

void MetadataFixture::FixChecksum(const boost::filesystem::path& pack) const {
  std::string bytes = Read(pack);
  // The digest is the last DIGEST_SIZE bytes and covers everything before them. The pack must be
  // at least that long, as this unsigned difference would wrap.
  const size_t covered = bytes.size() - SHA256::DIGEST_SIZE;
  SHA256 digest;
  digest.init();
  digest.update(reinterpret_cast<const unsigned char*>(bytes.data()),
                static_cast<unsigned int>(covered));
  digest.final(reinterpret_cast<unsigned char*>(bytes.data() + covered));
  Write(pack, bytes);
}

ProjectIO::DBAccessor MetadataFixture::Open(const std::string& projectId) const {
  ProjectIO::MetadataOpenOptions options;
  options.projectId = projectId;
  return ProjectIO::DBAccessor::Open(m_project, options);
}

ProjectIO::DBAccessor MetadataFixture::Create(const std::string& projectId) const {
  ProjectIO::MetadataOpenOptions options;
  options.projectId = projectId;
  return ProjectIO::DBAccessor::Create(m_project, options);
}

}  // namespace testing_support
