#pragma once
// StepReader: a STEP (ISO 10303) model as one stored, triangulated surface
// mesh without colours, texture coordinates or materials. Every shape the
// file's roots transfer is meshed (linear deflection 1.0 in model units,
// absolute; angular deflection 0.5 rad) and added once; the faces'
// triangulations are joined in face order with each face's placement
// applied and reversed faces turned, so every normal points outward. No
// vertex is shared: each triangle has three of its own.
//
// Open CASCADE reads and meshes the file in a child process
// (MeshParserProcess), so a model that crashes it, loops in it or makes it
// allocate beyond the limits is refused with the child's end as the cause.
//
// Refused, storing nothing: a file that cannot be read, or that fails
// while being transferred or meshed ("Failed loading the stp file."), one
// some of whose entities do not read (their parts would be missing), one
// whose faces carry no triangulation (points or curves only: "No
// triangulation on the shape"), one whose child failed.
//
// Threads: the import's thread; reads in several threads run in children
// of their own.
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/meshfilereader.h"

class StepReader : public MeshFileReader {
 public:
  StepReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  bool Read(const std::string& path) override;
};
