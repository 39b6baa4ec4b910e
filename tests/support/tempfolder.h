#pragma once
// A fresh folder under the system's temporary folder, removed with all its
// contents when the object goes. Tests write their files here, never into
// a real home folder.
#include <string>

#include <boost/filesystem/path.hpp>

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const boost::filesystem::path& Path() const;
  // Path() / name.
  boost::filesystem::path operator/(const std::string& name) const;
  // Writes `bytes` to Path() / name and returns that path.
  boost::filesystem::path WriteFile(const std::string& name, const std::string& bytes) const;
  // The bytes of Path() / name, or "" when it cannot be read.
  std::string ReadFile(const std::string& name) const;

 private:
  boost::filesystem::path m_path;
};

}  // namespace testing_support
