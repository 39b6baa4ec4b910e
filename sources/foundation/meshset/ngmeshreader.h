#pragma once
// NgMeshReader: a neuroglancer single-resolution mesh fragment as one
// stored surface mesh without colours, texture coordinates or materials.
// The file is little-endian: a vertex count n (uint32), n positions (three
// floats each, scaled by 1/8 on reading) and uint32 indices, three per
// triangle, to the end of the file (one to three bytes left over are
// ignored).
//
// A file that cannot be opened, one shorter than its n positions, or one
// holding an index not below n logs "Error reading ngmesh file: %s" with
// the location line and stores nothing.
//
// Threads: the import's thread.
#include <string>

#include <boost/filesystem/path.hpp>

class SurfaceMesh;
namespace ProjectIO {
class DBAccessor;
}

class NgMeshReader {
 public:
  NgMeshReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  void Read(const std::string& path);

 private:
  SurfaceMesh& m_mesh;
  ProjectIO::DBAccessor& m_db;
  boost::filesystem::path m_meshFolder;
};
