#pragma once
// MeshManagerFiles: a facade's mesh file jobs on a mesh manager of their
// own, attached to the facade's project (database, mesh folder, signed
// flag). Its factory is installed for ProjectMeshFiles when the engine
// loads. Destruction waits for a running job.
#include "foundation/meshmanager/meshmanager.h"
#include "projectfileio/projectmeshfiles.h"

class MeshManagerFiles : public ProjectMeshFiles {
 public:
  MeshManagerFiles(ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder, bool isSigned);
  static void Install();

  void Import(std::vector<boost::filesystem::path> paths) override { m_manager.ImportMeshFiles(std::move(paths)); }
  bool ImportSync(const std::vector<boost::filesystem::path>& paths) override;
  void Export(std::vector<std::string> names, std::vector<boost::filesystem::path> outputs) override {
    m_manager.ExportMeshOBJs(std::move(names), std::move(outputs));
  }
  bool ExportSync(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs) override;
  float GetPercentage() const override { return m_manager.GetMeshIOPercentage(); }
  std::string GetName() const override { return m_manager.GetMeshIOName(); }
  std::pair<int, int> GetItemizedProgress() const override { return m_manager.GetMeshIOItemizedProgress(); }
  void Cancel() override { m_manager.CancelMeshIO(); }

 private:
  MeshManager m_manager;
};
