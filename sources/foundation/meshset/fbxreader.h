#pragma once
// FbxReader: an FBX file as one stored surface mesh. Every geometry of the
// scene joins the mesh, one after the other (FbxScene). Texture coordinates
// of set 0 are kept, not flipped, when every geometry has them; then up to
// four materials per geometry are numbered across the file as texture
// layers 0 to 127 (later ones are dropped, logged), each vertex taking the
// layer of the material of its own triangles. Each material's embedded
// diffuse image is extracted into a private scratch folder under a name of
// our own ("layer<L>" and the extension of the file's name for it), handed
// to MaterialTextureImages and removed afterwards. FBX vertex colours are
// not read. Lines and points are left out with one warning counting them.
//
// A missing, empty or unwritable embedded image logs one of the three
// "...; Importing without textures." lines and stores the geometry without
// texture coordinates; the texture step then runs only when every material
// visited gave an image. Refused, storing nothing: a file that cannot be
// opened ("Error reading FBX file: %s"), one the parser refuses, one
// whose parser's child process failed (FbxScene::LoadApart: crashed, hung
// or asked for too much memory; the cause is the refusal), one without
// triangles, and whatever StoreGeometry refuses.
//
// Threads: the import's thread.
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/meshfilereader.h"

class FbxReader : public MeshFileReader {
 public:
  // Materials visited per geometry.
  static constexpr size_t kMaxMaterialsPerGeometry = 4;

  FbxReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  bool Read(const std::string& path) override;
};
