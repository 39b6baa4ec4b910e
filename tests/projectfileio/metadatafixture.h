#pragma once
// A project path in a temporary folder, and helpers to look at and damage
// the files its metadata database leaves beside it.
#include <string>

#include <boost/filesystem/path.hpp>

#include "projectfileio/dbaccessor.h"
#include "support/tempfolder.h"

namespace testing_support {

class MetadataFixture {
 public:
  MetadataFixture() : m_project(m_folder / "project.vqg") {}

  const boost::filesystem::path& Project() const { return m_project; }
  boost::filesystem::path Beside(const std::string& name) const { return m_folder / name; }
  boost::filesystem::path DatabaseFolder() const { return Beside("project_metadata"); }
  boost::filesystem::path Pack() const { return Beside("project.vqm"); }
  boost::filesystem::path Backup() const { return Beside("project.bak"); }
  boost::filesystem::path Temporary() const { return Beside("project.vqm.tmp"); }

  std::string Read(const boost::filesystem::path& path) const;
  void Write(const boost::filesystem::path& path, const std::string& bytes) const;
  // Recomputes the trailing checksum so that damage reaches the checks
  // behind it.
  void FixChecksum(const boost::filesystem::path& pack) const;

  // Opens the project's database, or makes a new one.
  ProjectIO::DBAccessor Open(const std::string& projectId = "") const;
  ProjectIO::DBAccessor Create(const std::string& projectId = "") const;

 private:
  TempFolder m_folder;
  boost::filesystem::path m_project;
};

}  // namespace testing_support
