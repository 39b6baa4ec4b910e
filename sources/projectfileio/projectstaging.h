#pragma once
// ProjectStaging: a new project built beside the place it is meant for and
// put there only once it is finished, so that a failed, cancelled or killed
// conversion leaves an older project of that name exactly as it was, and
// no half-made folder where the project should be.
//
// The project N in folder F is created (CreateProject) as F/.N.converting/N,
// a hidden sibling. Commit renames an older F/N aside to F/.N.replaced,
// renames the new project to F/N, syncs F and then removes the old
// project and the staging folder. Each rename is one step of the storage:
// a crash between them leaves the old project whole in F/.N.replaced and
// the new one whole in the staging folder. Discard removes the staging
// folder, and the levels of F that Create made when they are still empty,
// so that a failed conversion into a new folder leaves no folder behind.
// Files go through the current storage (nqstorage.h).
//
// Threads: one owner thread; the project it creates must be closed (the
// conversion driver and every Project copy released) before Commit.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "projectfileio/project.h"

namespace ProjectIO {

class ProjectStaging {
 public:
  ProjectStaging(const boost::filesystem::path& folder, const std::string& name);

  // True when something is already at folder/name.
  bool TargetExists() const;
  // The project to convert into, in the staging folder (what an earlier
  // run left there is removed first). An empty project (no implementation),
  // with the reason in GetError, when it cannot be created or when the
  // project at folder/name is open in this process; GetError is "" after a
  // success.
  Project Create();
  // Puts the finished project at folder/name, replacing what was there.
  // False, with the reason in GetError, when it could not; the older
  // project is then still at folder/name.
  bool Commit();
  // Removes the staging folder and everything in it, then the folders
  // Create made for F, as far as they are empty.
  void Discard();
  const std::string& GetError() const { return m_error; }
  // folder/name/name.vqg, where the project's data file is once committed.
  boost::filesystem::path GetDataFile() const;

 private:
  boost::filesystem::path m_folder;
  std::string m_name;
  std::string m_error;
  // The levels of m_folder that Create made, innermost first.
  std::vector<boost::filesystem::path> m_createdFolders;
};

}  // namespace ProjectIO
