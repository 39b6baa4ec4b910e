#pragma once
// MaterialTextureImages: the diffuse images of a mesh's materials as the
// mesh's one layered texture, stored with SurfaceMesh::SaveMaterials. Entry
// i of the list (a PNG or JPEG path, or empty for a material without image)
// becomes layer i. A single entry is stored as decoded; several are scaled
// to the largest width (raised to a multiple of 4) and height, converted to
// the first decoded image's pixel format and stacked, layers of empty
// entries staying zero.
//
// "Image files not found, aborting" when the list is empty or nothing
// decodes; an entry of another extension than .png, .jpg or .jpeg stops the
// step silently, storing nothing.
//
// Threads: the import's thread; Load decodes the images on threads of its
// own, several at once.
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "foundation/voxels/raster/raster.h"

class SurfaceMesh;
namespace ProjectIO {
class DBAccessor;
}

class MaterialTextureImages {
 public:
  MaterialTextureImages(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder);
  // True when a texture was stored.
  bool Load(const std::vector<std::string>& images);

  // `images` stacked: width the largest raised to a multiple of 4, height
  // the largest, each scaled to that and converted to `type`; an invalid
  // raster (no data) leaves its layer zero.
  static Raster Stack(const std::vector<Raster>& images, Raster::DataType type);
  // `source` with `type`'s channels and sample size (grey replicated, a
  // missing alpha opaque, samples rescaled to full range); 8- and 16-bit
  // integer types only, anything else is returned unchanged.
  static Raster ConvertToType(const Raster& source, Raster::DataType type);

 private:
  SurfaceMesh& m_mesh;
  ProjectIO::DBAccessor& m_db;
  boost::filesystem::path m_meshFolder;
};
