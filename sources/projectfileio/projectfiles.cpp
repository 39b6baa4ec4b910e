#include "projectfileio/projectfiles.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>

#include "nqframework/nqassert.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectfilereader.h"
#include "projectfileio/standardproject.h"

namespace ProjectIO {

bool IsAProjectFile(const boost::filesystem::path& path) {
  boost::system::error_code error;
  if (!boost::filesystem::is_regular_file(path, error)) return false;
  std::ifstream file(path.string(), std::ios::binary);
  uint8_t magic[4] = {};
  if (!file.read(reinterpret_cast<char*>(magic), sizeof magic)) return false;
  return LittleEndian::Load<uint32_t>(magic) == Format::kMagic;
}

Project OpenStandardProject(const boost::filesystem::path& path) {
  auto impl = std::make_shared<StandardProject>();
  // The placeholders (".vqr") have no metadata beside them worth creating.
  DBAccessor db = path.extension() == ".vqr" ? DBAccessor() : DBAccessor::Open(path);
  impl->Open(path, std::move(db));
  return Project(impl);
}

}  // namespace ProjectIO

bool IsProjectSigned(const boost::filesystem::path& path) {
  ProjectIO::ProjectFileReader reader;
  if (!reader.Open(path)) {
    VQASSERT(false, "Project file is invalid");
    return false;
  }
  return reader.GetHeader().IsSigned();
}
