#pragma once
// Points every per-user and per-machine location of the engine file system
// (HOME, the XDG folders, TEMP and the program folders) into a fresh
// temporary folder for the object's lifetime, so that nothing a test does
// reaches the real home folder. The previous environment is restored
// afterwards. Not for tests that run threads reading the environment while
// the object is made or destroyed. VELQUOR_DATA_ARCHIVE names the archive the
// build packed, so that start-up mounts it.
#include <memory>
#include <vector>

#include "support/scopedenvironment.h"
#include "support/tempfolder.h"

namespace testing_support {

class RedirectedUserFolders {
 public:
  // Names Root() while the folders are redirected; unset otherwise.
  static constexpr const char* kRedirectedRootVariable = "VELQUOR_TEST_ROOT";

  RedirectedUserFolders();
  ~RedirectedUserFolders();
  RedirectedUserFolders(const RedirectedUserFolders&) = delete;
  RedirectedUserFolders& operator=(const RedirectedUserFolders&) = delete;

  // The temporary root; HOME is Root() / "home".
  const boost::filesystem::path& Root() const { return m_root.Path(); }
  // The engine's own folder of the local application data, the documents.
  boost::filesystem::path LocalAppData() const;
  boost::filesystem::path Documents() const;

 private:
  void Set(const char* name, const boost::filesystem::path& value);

  TempFolder m_root;
  // In the order set; put back in the reverse order.
  std::vector<std::unique_ptr<ScopedEnvironmentVariable>> m_variables;
};

}  // namespace testing_support
