#include "support/userfolders.h"

#include <boost/filesystem/operations.hpp>

namespace testing_support {

RedirectedUserFolders::RedirectedUserFolders() {
  const boost::filesystem::path home = Root() / "home";
  boost::filesystem::create_directories(home);
  // Temporary folders made while redirected land here, so it must exist.
  boost::filesystem::create_directories(Root() / "temp");
  Set("HOME", home);
  // Tells FreshSettings (and whatever else removes user files) that the
  // user folders are a test's own.
  Set(kRedirectedRootVariable, Root());
  Set("XDG_CONFIG_HOME", home / ".config");
  Set("XDG_DATA_HOME", home / ".local/share");
  // Where the remote command channel puts its socket.
  Set("XDG_RUNTIME_DIR", Root() / "run");
  for (const char* folder : {"DOCUMENTS", "PICTURES", "VIDEOS", "MUSIC"})
    Set((std::string("XDG_") + folder + "_DIR").c_str(), home / folder);
  Set("TEMP", Root() / "temp");
  Set("VELQUOR_PROGRAM_DATA", Root() / "programdata");
  Set("VELQUOR_PROGRAM_FILES", Root() / "programfiles");
  Set("VELQUOR_DATA_ARCHIVE", VELQUOR_TEST_DATA_ARCHIVE);
}

RedirectedUserFolders::~RedirectedUserFolders() {
  while (!m_variables.empty()) m_variables.pop_back();
}

boost::filesystem::path RedirectedUserFolders::LocalAppData() const {
  return Root() / "home/.local/share/Velquor";
}

boost::filesystem::path RedirectedUserFolders::Documents() const {
  return Root() / "home/DOCUMENTS/Velquor";
}

void RedirectedUserFolders::Set(const char* name, const boost::filesystem::path& value) {
  m_variables.push_back(std::make_unique<ScopedEnvironmentVariable>(name, value.c_str()));
}

}  // namespace testing_support
