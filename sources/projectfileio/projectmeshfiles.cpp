/*
 * Keeps one process-wide factory behind a mutex; Make calls whatever SetFactory last installed, or
 * gives null when that is empty.
 */
#include "projectfileio/projectmeshfiles.h"

#include <mutex>

namespace {

std::mutex& ProjectMeshFilesFactoryMutex() {
  static std::mutex mutex;
  return mutex;
}

ProjectMeshFiles::Factory& ProjectMeshFilesFactory() {
  static ProjectMeshFiles::Factory factory;
  return factory;
}

}  // namespace

void ProjectMeshFiles::SetFactory(Factory factory) {
  std::lock_guard<std::mutex> lock(ProjectMeshFilesFactoryMutex());
  ProjectMeshFilesFactory() = std::move(factory);
}

std::unique_ptr<ProjectMeshFiles> ProjectMeshFiles::Make(ProjectIO::DBAccessor db,
                                                         const boost::filesystem::path& meshFolder, bool isSigned) {
  std::lock_guard<std::mutex> lock(ProjectMeshFilesFactoryMutex());
  const Factory& factory = ProjectMeshFilesFactory();
  // The factory runs with the mutex held, so it must not call SetFactory or Make itself:
  // std::mutex cannot be locked twice by one thread.
  return factory ? factory(std::move(db), meshFolder, isSigned) : nullptr;
}
