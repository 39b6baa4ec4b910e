#pragma once
// GlbReader: a glTF 2.0 file, binary (.glb) or text (.gltf, its buffers
// and images in files beside it or in data: URIs), as one stored surface
// mesh. Every triangle primitive (list, strip or fan, indexed or not) of
// every mesh joins the mesh, once for each node that places the mesh and
// moved by that node's transform down the hierarchy (GltfMeshPlacements);
// points and lines are left out with one warning naming them, and so are
// the meshes no node of the scene places and the nodes outside the default
// scene (GltfOutsideScene). Read per
// vertex: POSITION, TEXCOORD_0 (v flipped) and COLOR_0 (x 255 truncated),
// as GltfPrimitiveGeometry takes them. When every placed primitive has a
// base-colour texture, each vertex keeps the image index of its
// primitive's texture as its layer (0 to 127) and the texture stacks every
// image (MaterialTextureImages::Stack); otherwise the texture is texture
// 0's image alone.
//
// Every index and byte range is checked before it is read and a model may
// read only files of its own folder (LoadGltfModel); a file that fails any
// check, or that the parser refuses, is refused with "Failed reading GLB
// file: %s ; %s" ("glTF file" for text) and the reason, and nothing is
// stored, so quantized files are refused rather than misread.
//
// Threads: the import's thread; the images embedded in the file are decoded
// on threads of its own, several at once.
#include <string>

#include <boost/filesystem/path.hpp>

#include "foundation/meshset/meshfilereader.h"

class GlbReader : public MeshFileReader {
 public:
  GlbReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  bool Read(const std::string& path) override;
};
