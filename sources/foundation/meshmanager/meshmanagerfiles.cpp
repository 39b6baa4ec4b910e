/*
 * Puts a facade's import and export calls on a mesh manager of its own, which the constructor
 * attaches to the project before a job can start. The static initialiser above the methods
 * registers the factory. The synchronous calls run on the caller's thread and return the manager's
 * result.
 */
#include "foundation/meshmanager/meshmanagerfiles.h"

namespace {

// The facades reach the mesh manager through this once the engine loads.
const bool kMeshManagerFilesInstalled = (MeshManagerFiles::Install(), true);

}  // namespace

MeshManagerFiles::MeshManagerFiles(ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder, bool isSigned) {
  m_manager.InjectDB(std::move(db), meshFolder, isSigned);
}

void MeshManagerFiles::Install() {
  ProjectMeshFiles::SetFactory([](ProjectIO::DBAccessor db, const boost::filesystem::path& meshFolder, bool isSigned) {
    return std::make_unique<MeshManagerFiles>(std::move(db), meshFolder, isSigned);
  });
}

bool MeshManagerFiles::ImportSync(const std::vector<boost::filesystem::path>& paths) {
  return m_manager.ImportMeshFilesSync(paths);
}

bool MeshManagerFiles::ExportSync(const std::vector<std::string>& names,
                                  const std::vector<boost::filesystem::path>& outputs) {
  return m_manager.ExportMeshOBJsSync(names, outputs);
}
