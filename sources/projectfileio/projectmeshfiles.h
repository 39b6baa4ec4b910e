#pragma once
// ProjectMeshFiles: the mesh file import and export jobs a project facade
// (ProjectMeta) runs, as this layer sees them. The mesh manager above
// provides them and installs its factory when the engine loads; without a
// factory the facade has no mesh file jobs (Make gives null).
//
// Threads: as the mesh manager's import and export (progress from any
// thread).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "projectfileio/dbaccessor.h"

class ProjectMeshFiles {
 public:
  using Factory = std::function<std::unique_ptr<ProjectMeshFiles>(ProjectIO::DBAccessor db,
                                                                  const boost::filesystem::path& meshFolder,
                                                                  bool isSigned)>;
  static void SetFactory(Factory factory);
  static std::unique_ptr<ProjectMeshFiles> Make(ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder,
                                                bool isSigned);

  virtual ~ProjectMeshFiles() = default;
  virtual void Import(std::vector<boost::filesystem::path> paths) = 0;
  virtual bool ImportSync(const std::vector<boost::filesystem::path>& paths) = 0;
  virtual void Export(std::vector<std::string> names, std::vector<boost::filesystem::path> outputs) = 0;
  virtual bool ExportSync(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs) = 0;
  virtual float GetPercentage() const = 0;
  virtual std::string GetName() const = 0;
  // (items started, items in the job).
  virtual std::pair<int, int> GetItemizedProgress() const = 0;
  virtual void Cancel() = 0;
};
