/*
 * Builds a project in a hidden staging folder and swaps it into place by renames. Create, Commit
 * and Discard derive the hidden paths afresh from the same folder and name, so none of them has to
 * hand a path on. Create also records the folder levels it is about to make, and Discard uses that
 * list up. A failed Commit leaves the staging folder in place, so the caller can still call
 * Discard.
 */
#include "projectfileio/projectstaging.h"

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqbase/nqlog.h"
#include "projectfileio/metadataregistry.h"
#include "projectfileio/projectcreation.h"

namespace fs = boost::filesystem;

namespace ProjectIO {

namespace {

fs::path StagingFolder(const fs::path& folder, const std::string& name) {
  return folder / ("." + name + ".converting");
}

fs::path ReplacedFolder(const fs::path& folder, const std::string& name) {
  return folder / ("." + name + ".replaced");
}

}  // namespace

ProjectStaging::ProjectStaging(const fs::path& folder, const std::string& name)
    : m_folder(folder), m_name(name) {}

bool ProjectStaging::TargetExists() const {
  return NQ::Storage::Current().Exists(m_folder / m_name);
}

fs::path ProjectStaging::GetDataFile() const { return m_folder / m_name / (m_name + ".vqg"); }

Project ProjectStaging::Create() {
  m_error.clear();
  if (MetadataRegistry::IsOpen(GetDataFile())) {
    // Commit would move it away from under its handles.
    m_error = (m_folder / m_name).string() + " is open in this process; close it before replacing it";
    return Project();
  }
  NQ::Storage& storage = NQ::Storage::Current();
  const fs::path staging = StagingFolder(m_folder, m_name);
  m_createdFolders.clear();
  // Stops at the first level that exists: with only /a present, /a/b/c records /a/b/c and then
  // /a/b. This has to run before CreateFolders, after which no level would be missing.
  for (fs::path level = m_folder; !level.empty() && !storage.Exists(level);
       level = level.parent_path()) {
    m_createdFolders.push_back(level);
  }
  if (!storage.RemoveAll(staging) || !storage.CreateFolders(staging)) {
    m_error = "cannot create " + staging.string() + ": " + NQ::Storage::LastError();
    Discard();
    return Project();
  }
  Project project = CreateProject(staging, m_name, false);
  if (!project.GetImpl()) {
    m_error = "cannot create the project in " + staging.string() + ": " +
              NQ::Storage::LastError();
    Discard();
  }
  return project;
}

bool ProjectStaging::Commit() {
  NQ::Storage& storage = NQ::Storage::Current();
  const fs::path target = m_folder / m_name;
  const fs::path replaced = ReplacedFolder(m_folder, m_name);
  const bool older = storage.Exists(target);
  if (older && (!storage.RemoveAll(replaced) || !storage.Rename(target, replaced))) {
    m_error = "cannot move the older " + target.string() + " aside: " + NQ::Storage::LastError();
    return false;
  }
  if (!storage.Rename(StagingFolder(m_folder, m_name) / m_name, target)) {
    m_error = "cannot move the new project to " + target.string() + ": " +
              NQ::Storage::LastError();
    if (older) storage.Rename(replaced, target);
    return false;
  }
  // The renames are synced before the older copy is deleted, since that copy is the fallback until
  // then.
  storage.SyncFolder(m_folder);
  if (older) storage.RemoveAll(replaced);
  storage.RemoveAll(StagingFolder(m_folder, m_name));
  return true;
}

void ProjectStaging::Discard() {
  NQ::Storage& storage = NQ::Storage::Current();
  storage.RemoveAll(StagingFolder(m_folder, m_name));
  // Remove fails on a folder that is not empty: what else is there stays.
  for (const fs::path& level : m_createdFolders) {
    // A level that stays keeps its parents non-empty, so the first refusal ends the walk.
    if (!storage.Remove(level)) break;
  }
  m_createdFolders.clear();
}

}  // namespace ProjectIO
