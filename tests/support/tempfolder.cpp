/*
 * Creates the folder in the constructor and deletes the whole tree in the destructor; the file
 * helpers take names relative to it. unique_path turns each % into a random hex digit, which keeps
 * tests running side by side apart.
 */
#include "support/tempfolder.h"

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>

namespace testing_support {

TempFolder::TempFolder()
    : m_path(boost::filesystem::temp_directory_path() /
             boost::filesystem::unique_path("velquor-test-%%%%-%%%%-%%%%")) {
  boost::filesystem::create_directories(m_path);
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw, as a destructor must not; what cannot be
  // removed stays behind.
  boost::system::error_code ignored;
  boost::filesystem::remove_all(m_path, ignored);
}

const boost::filesystem::path& TempFolder::Path() const { return m_path; }

boost::filesystem::path TempFolder::operator/(const std::string& name) const {
  return m_path / name;
}

boost::filesystem::path TempFolder::WriteFile(const std::string& name,
                                              const std::string& bytes) const {
  const boost::filesystem::path path = m_path / name;
  // Folders within name must exist already, and a failed write is not reported.
  std::ofstream(path.string(), std::ios::binary) << bytes;
  return path;
}

std::string TempFolder::ReadFile(const std::string& name) const {
  // In one transfer: a character at a time takes seconds for a video's
  // frames in the sanitised build.
  std::ifstream in((m_path / name).string(), std::ios::binary);
  std::ostringstream contents;
  if (in) contents << in.rdbuf();
  return std::move(contents).str();
}

}  // namespace testing_support
