#pragma once
// GlbReader: a binary glTF 2.0 file as one stored surface mesh. The first
// primitive of every mesh joins the mesh, taken as a triangle list:
// POSITION (float vec3), TEXCOORD_0 (float vec2, v flipped), COLOR_0 (vec3
// of bytes or floats x 255 truncated) and its indices (8-, 16- or 32-bit).
// When every first primitive has a base-colour texture, each vertex keeps
// the image index of its primitive's texture as its layer (0 to 127) and
// the texture stacks every image (MaterialTextureImages::Stack); otherwise
// the texture is texture 0's image alone.
//
// Every accessor read is checked first (its types, its whole range within
// the buffer with the view's stride, every index below its primitive's
// position count); a file that fails any check, or that the parser refuses,
// logs "Failed reading GLB file: %s ; %s" with the reason and stores
// nothing, so quantized files are refused rather than misread.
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
