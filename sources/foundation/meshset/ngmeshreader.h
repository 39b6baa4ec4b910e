#pragma once
// NgMeshReader: a neuroglancer single-resolution mesh fragment as one
// stored surface mesh without colours, texture coordinates or materials.
// The file is little-endian: a vertex count n (uint32), n positions (three
// floats each, scaled by 1/8 on reading) and uint32 indices, three per
// triangle, to the end of the file.
//
// Refused, storing nothing: a file that cannot be opened, one larger than
// the memory budget (judged by its size, before anything is allocated),
// one shorter than its n positions, one whose index bytes make no whole
// number of triangles (cut short), one holding an index not below n, and
// whatever StoreGeometry refuses.
//
// Threads: the import's thread.
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/meshfilereader.h"

class NgMeshReader : public MeshFileReader {
 public:
  NgMeshReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  bool Read(const std::string& path) override;

 private:
  // Refuses with the file's name after the reader's prefix, then `cause`.
  bool RefuseFile(const std::string& cause);
};
