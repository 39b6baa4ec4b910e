#pragma once
// Shared by the mesh file fuzz targets (fuzz/targets/mesh*.cpp): the input
// read by one of the import's readers into a project of the run's own, as
// `velquor mesh import` reads a file. Every input is stored, when it is
// stored at all, under one mesh name, over the last.
#include <chrono>
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/surfacemesh.h"
#include "foundation/voxels/readers/shared/readerprocess.h"
#include "fuzzinput.h"
#include "projectfileio/dbaccessor.h"

namespace velquor_fuzz {

// The project beside the inputs, made at the first call and kept to the
// end: packing it at exit would run after the file system's thread-local
// state has gone.
inline ProjectIO::DBAccessor& MeshProject() {
  static ProjectIO::DBAccessor* const db =
      new ProjectIO::DBAccessor(ProjectIO::DBAccessor::Create(InputFolder() / "meshes.vqg"));
  return *db;
}

// Reads the file at `path` with a Reader of the import, as the import does.
template <class Reader>
void ReadMeshFile(const boost::filesystem::path& path) {
  SurfaceMesh mesh("input");
  Reader reader(mesh, MeshProject(), InputFolder() / "meshes_meshes");
  reader.Read(path.string());
}

// ReadMeshFile for a reader whose parser runs in a child process: the
// child may take a few seconds, well inside the fuzzer's time-out, so that
// a parse that runs on ends as a refusal, not as a time-out of the run.
template <class Reader>
void ReadMeshFileInChild(const boost::filesystem::path& path) {
  ReaderProcess::SetTimeLimit(std::chrono::seconds(5));
  ReadMeshFile<Reader>(path);
  ReaderProcess::SetTimeLimit(std::chrono::milliseconds(0));
}

}  // namespace velquor_fuzz
