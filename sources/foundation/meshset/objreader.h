#pragma once
// ObjReader: a Wavefront OBJ file and the MTL files it names as one stored
// surface mesh. Every object of the file joins the mesh, one object after
// the other; an object's vertices are its distinct position, texture
// coordinate and normal triples in order of first use. Vertex colours come
// from "v" lines carrying three numbers after z (bytes as written when none
// has a ".", else reals x 255 truncated), taken only when every "v" line
// has them. With more than one material each vertex keeps the layer of the
// last triangle using it (0 for a triangle without material); a file with
// more materials than texture layers are allowed stores no layers (logged).
// The diffuse images of the materials go on to MaterialTextureImages, one
// entry per material in order, a material without image or whose image is
// missing keeping its place empty; a material without image but with a
// colour stores that colour (x 255) as the mesh's colour.
//
// Polygons are cut into triangles covering their area, concave ones too
// (PolygonTriangulator), whatever their number of corners; lines and points
// are left out with one warning, faces of fewer than three corners with
// another.
// MTL files and images are read only from the OBJ file's folder
// (ModelFolder): an image named outside it is left out with a warning.
// Refused, storing nothing: a file the parser refuses ("Error reading OBJ
// file: %s ; %s", its error and then its warnings in one line), a UTF-16 file (by its byte order mark), an `mtllib`
// naming a file outside the OBJ's folder, a
// face index past its list (vertex, texture coordinate or normal), a "v"
// line whose first three words are not all numbers, a face corner that is
// not made of indices within an int (the parser would read either as
// other values), faces
// whose corners cannot be told apart (the parser keeps a face's corner
// count modulo 256; those counts are then taken from the "f" lines, and a
// file on which the two disagree is refused), a file without faces, and
// whatever StoreGeometry refuses.
//
// Threads: the import's thread; the mesh is held by this read alone.
#include <cstdint>
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/meshfilereader.h"

class ObjReader : public MeshFileReader {
 public:
  // Layers 0 to 127: bit 7 of a vertex's material byte is the paint mark.
  static constexpr int kMaxTextureLayers = 128;

  ObjReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  bool Read(const std::string& path) override;
};
