/*
 * Reads a GLB or glTF file into one merged surface mesh and saves its texture images with it. The
 * surface primitives are decoded once per mesh, then the placements of the scene are counted
 * against the memory budget before any merged array is allocated. AppendGlbPrimitive then copies
 * each primitive once per placement, transformed into the scene. Colours, texture coordinates and
 * layers are kept only when all placed primitives have them, because the merged mesh has one array
 * of each for all its vertices. Geometry is stored before images are touched, so an unusable image
 * does not fail the import.
 */
#include "foundation/meshset/glbreader.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "foundation/meshset/gltfmeshplacements.h"
#include "foundation/meshset/gltfmodelload.h"
#include "foundation/meshset/gltfprimitivegeometry.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

// Names of what was left out a warning lists before it only counts.
constexpr size_t kGlbNamedLeftOut = 8;
// Added before a colour is truncated to a byte, so that a normalized byte
// read back as a float (200 / 255 x 255 = 199.99998) is itself again.
constexpr float kGlbColourRounding = 1.0f / 512.0f;

// Component counts outside 1 to 3 are taken as four channels, and depths other than 16 bits as 8.
// A 64 x 64 image of two 8-bit channels becomes RG8 and needs 8192 bytes; fewer bytes than needed,
// or an empty size, give a default Raster, which callers detect with Valid().
Raster GlbImageRaster(const tinygltf::Image& image) {
  const int channels = image.component >= 1 && image.component <= 3 ? image.component : 4;
  static const Raster::DataType kGlbTypes8[] = {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8};
  static const Raster::DataType kGlbTypes16[] = {Raster::R16, Raster::RG16, Raster::RGB16, Raster::RGBA16};
  const Raster::DataType type = image.bits == 16 ? kGlbTypes16[channels - 1] : kGlbTypes8[channels - 1];
  const glm::ivec3 size(image.width, image.height, 1);
  const uint64_t length = Raster::GetLengthFor(type, size);
  if (image.width <= 0 || image.height <= 0 || length == 0 || image.image.size() < length) return {};
  std::shared_ptr<uint8_t[]> data(new uint8_t[length]);
  std::memcpy(data.get(), image.image.data(), length);
  return Raster::ConstructFromData(type, size, data);
}


// The surface primitives of each mesh, read once however often the mesh is
// placed, with what was left out of them.
struct GlbMeshes {
  // Has an entry for each mesh of the model, empty when the mesh has no surface primitive, so that
  // a placement's mesh number can index it directly.
  std::vector<std::vector<GltfPrimitiveGeometry>> primitives;  // by mesh
  std::vector<std::string> leftOut;                              // "mesh 2 primitive 1 (lines)"
  size_t leftOverCorners = 0;
};

// Points and lines are noted and skipped, but any other primitive that cannot be read fails the
// whole file, with its name put in front of the error.
bool ReadGlbMeshes(const tinygltf::Model& model, GlbMeshes& out, std::string& error) {
  out.primitives.resize(model.meshes.size());
  const uint64_t budget = MemoryBudget::Bytes();
  uint64_t claimed = 0;
  for (size_t m = 0; m < model.meshes.size(); ++m) {
    const std::vector<tinygltf::Primitive>& primitives = model.meshes[m].primitives;
    for (size_t p = 0; p < primitives.size(); ++p) {
      const std::string name = "mesh " + std::to_string(m) + " primitive " + std::to_string(p);
      if (!GltfPrimitiveGeometry::IsSurface(primitives[p])) {
        out.leftOut.push_back(name + " (" + GltfPrimitiveGeometry::ModeName(primitives[p].mode) + ")");
        continue;
      }
      // The claim is tested before Read allocates anything. Capping it at budget + 1 keeps the sum
      // from wrapping while still refusing it: with a budget of 100 and 60 claimed so far, a claim
      // of 2^63 adds 101, and 161 is over.
      claimed += std::min(GltfPrimitiveGeometry::ClaimedBytes(model, primitives[p]), budget + 1);
      if (claimed > budget) {
        error = name + ": the primitives up to it claim " + std::to_string(claimed) +
                " bytes, more than the memory budget of " + std::to_string(budget) + " bytes";
        return false;
      }
      GltfPrimitiveGeometry geometry;
      if (!geometry.Read(model, primitives[p], error)) {
        error = name + ": " + error;
        return false;
      }
      // AppendGlbPrimitive stores this index in one byte per vertex. A negative index passes, as
      // it stands for a primitive without an image.
      if (geometry.image >= ObjReader::kMaxTextureLayers) {
        error = name + ": an image index beyond the texture layers";
        return false;
      }
      out.leftOverCorners += geometry.leftOver;
      out.primitives[m].push_back(std::move(geometry));
    }
  }
  return true;
}

// The first names, then how many more there are.
std::string GlbNamedList(const std::vector<std::string>& names) {
  std::string list;
  // Ten names give the first eight and " and 2 more".
  for (size_t i = 0; i < std::min(names.size(), kGlbNamedLeftOut); ++i) list += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > kGlbNamedLeftOut) list += " and " + std::to_string(names.size() - kGlbNamedLeftOut) + " more";
  return list;
}

void LogGlbLeftOut(const std::string& mesh, const GlbMeshes& meshes, const std::vector<std::string>& outside) {
  if (!outside.empty()) {
    Log(1, "%s: outside the file's scene, left out: %s", mesh.c_str(), GlbNamedList(outside).c_str());
  }
  if (!meshes.leftOut.empty()) {
    Log(1, "%s: points and lines left out (they are no surface): %s", mesh.c_str(),
        GlbNamedList(meshes.leftOut).c_str());
  }
  if (meshes.leftOverCorners > 0) {
    Log(1, "%s: %zu corners that make no whole triangle left out", mesh.c_str(), meshes.leftOverCorners);
  }
}

// The merged geometry of every placed primitive, and which attributes all
// of them have.
struct GlbMerged {
  std::vector<glm::vec3> positions;
  std::vector<uint32_t> indices;
  std::vector<uint8_t> colours;
  std::vector<float> uvs;
  std::vector<uint8_t> layers;
  size_t vertexCount = 0;
  size_t indexCount = 0;
  // These three start true and are only ever cleared, so they stay true when nothing is placed;
  // `any` tells that case apart.
  bool allTextured = true;
  bool allColoured = true;
  bool allUvs = true;
  bool any = false;
};

// Counts what the placements hold; false when it is more than a stored
// mesh or the memory budget takes.
bool CountGlbMerged(const GlbMeshes& meshes, const std::vector<GltfMeshPlacement>& placements, GlbMerged& merged,
                    std::string& error) {
  // Counted per placement, not per mesh: a mesh of 1000 vertices placed three times adds 3000.
  for (const GltfMeshPlacement& placement : placements) {
    for (const GltfPrimitiveGeometry& primitive : meshes.primitives[size_t(placement.mesh)]) {
      merged.any = true;
      merged.vertexCount += primitive.VertexCount();
      merged.indexCount += primitive.triangles.size();
      merged.allTextured = merged.allTextured && primitive.image >= 0;
      merged.allColoured = merged.allColoured && !primitive.colours.empty();
      merged.allUvs = merged.allUvs && !primitive.uvs.empty();
    }
  }
  // Position, texture coordinate, colour and layer of a vertex; an index.
  constexpr uint64_t kVertexBytes = 12 + 8 + 3 + 1;
  constexpr uint64_t kIndexBytes = 4;
  const uint64_t budget = MemoryBudget::Bytes();
  // Vertices and indices may each take half of the budget. Dividing the budget avoids a product
  // that could overflow: 4,800,000 bytes allow 4,800,000 / 24 / 2 = 100,000 vertices. The
  // INT32_MAX limit also keeps base + corner within uint32_t in AppendGlbPrimitive.
  if (merged.vertexCount > size_t(INT32_MAX) || merged.indexCount > size_t(INT32_MAX) ||
      merged.vertexCount > budget / kVertexBytes / 2 || merged.indexCount > budget / kIndexBytes / 2) {
    error = "its scene places " + std::to_string(merged.vertexCount) + " vertices and " +
            std::to_string(merged.indexCount / 3) + " triangles, more than a stored mesh or the memory budget takes";
    return false;
  }
  return true;
}

// Appends one placed primitive: positions through the placement's matrix,
// triangles turned when the matrix mirrors (so their front stays outside).
void AppendGlbPrimitive(const GltfPrimitiveGeometry& primitive, const glm::dmat4& world, bool hasUvs,
                        GlbMerged& merged) {
  // Has to be read before the positions are appended below, as it is the merged index of this
  // primitive's vertex 0.
  const auto base = uint32_t(merged.positions.size());
  // A scale of (-1, 1, 1) has determinant -1, and triangle (0, 1, 2) is then written as (0, 2, 1).
  // The translation plays no part, hence the 3 x 3 matrix.
  const bool mirrored = glm::determinant(glm::dmat3(world)) < 0.0;
  for (size_t t = 0; t + 2 < primitive.triangles.size(); t += 3) {
    const uint32_t* corner = &primitive.triangles[t];
    merged.indices.insert(merged.indices.end(), {base + corner[0], base + corner[mirrored ? 2 : 1],
                                                 base + corner[mirrored ? 1 : 2]});
  }
  for (size_t v = 0; v < primitive.VertexCount(); ++v) {
    const float* p = &primitive.positions[3 * v];
    // The product is taken in double and narrowed to float only afterwards, which loses less when
    // a placement has large offsets.
    merged.positions.emplace_back(world * glm::dvec4(p[0], p[1], p[2], 1.0));
    // glTF measures v from the image's top; 0.25 is stored as 0.75.
    if (hasUvs) merged.uvs.insert(merged.uvs.end(), {primitive.uvs[2 * v], 1.0f - primitive.uvs[2 * v + 1]});
    for (int c = 0; merged.allColoured && c < 3; ++c) {
      const float value = std::clamp(primitive.colours[3 * v + size_t(c)], 0.0f, 1.0f);
      // Full intensity comes to 255.002 and is held at 255 before the truncation.
      merged.colours.push_back(uint8_t(std::min(value * 255.0f + kGlbColourRounding, 255.0f)));
    }
    // The whole primitive shares one layer, the index of its image; allTextured guarantees that
    // this is not negative.
    if (merged.allTextured) merged.layers.push_back(uint8_t(primitive.image));
  }
}

}  // namespace

GlbReader::GlbReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool GlbReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  tinygltf::Model model;
  bool binary = false;
  std::string error;
  GlbMeshes meshes;
  std::vector<GltfMeshPlacement> placements;
  GlbMerged merged;
  // ReadGlbMeshes runs only on a loaded model, and either step leaves its reason in `error` for
  // the refusal below.
  const bool read = LoadGltfModel(path, model, binary, error) && ReadGlbMeshes(model, meshes, error);
  if (read) placements = GltfMeshPlacements(model);
  if (!read || !CountGlbMerged(meshes, placements, merged, error)) {
    return Refuse(std::string(binary ? "Failed reading GLB file: " : "Failed reading glTF file: ") +
                  m_mesh.GetName() + " ; " + error);
  }
  // Logged before the refusals that follow, so the log names what was left out even when nothing
  // remains to store.
  LogGlbLeftOut(m_mesh.GetName(), meshes, GltfOutsideScene(model, placements));
  if (!merged.any || merged.indexCount == 0) {
    return Refuse(meshes.leftOut.empty() ? "no triangles placed in the file's scene"
                                         : "no triangles: the file holds points or lines only");
  }
  // A model without textures stores neither layers nor texture coordinates, whatever its
  // primitives carry. This must be settled before the reserves and the merge, which both depend on
  // it.
  merged.allTextured = merged.allTextured && !model.textures.empty();
  const bool hasUvs = merged.allUvs && !model.textures.empty();
  // The primitives hold what the merge reads and the images are decoded:
  // the file's buffers go before the merged mesh is allocated, so that they,
  // the primitives and the merged mesh are never held at once.
  model.buffers = {};
  // The counts are exact, so the arrays do not grow during the merge; growing would hold an old
  // and a new copy at once and exceed what CountGlbMerged allowed for.
  merged.positions.reserve(merged.vertexCount);
  merged.indices.reserve(merged.indexCount);
  merged.uvs.reserve(hasUvs ? 2 * merged.vertexCount : 0);
  merged.colours.reserve(merged.allColoured ? 3 * merged.vertexCount : 0);
  merged.layers.reserve(merged.allTextured ? merged.vertexCount : 0);
  for (const GltfMeshPlacement& placement : placements) {
    for (const GltfPrimitiveGeometry& primitive : meshes.primitives[size_t(placement.mesh)]) {
      AppendGlbPrimitive(primitive, placement.world, hasUvs, merged);
    }
  }
  // Frees the decoded primitives before StoreGeometry runs, since the merged arrays now hold what
  // it needs.
  meshes = {};
  if (!StoreGeometry(merged.positions, merged.indices, merged.colours, merged.uvs, merged.layers)) return false;
  // The geometry is stored from here on, so the remaining exits return true: a mesh without a
  // usable texture is still a finished import.
  if (!hasUvs) return true;
  const Raster first = GlbImageRaster(model.images[size_t(model.textures.front().source)]);
  if (!first.Valid()) return true;
  Raster texture = first;
  // Vertex layers are image indices, so all images are passed on in the file's order, and one that
  // cannot be used keeps its place as an invalid Raster. Without a layer for each vertex, the
  // first texture's image serves the whole mesh.
  if (merged.allTextured) {
    std::vector<Raster> images;
    for (const tinygltf::Image& image : model.images) images.push_back(GlbImageRaster(image));
    texture = MaterialTextureImages::Stack(images, first.GetDataType());
    if (!texture.Valid()) return true;
    Log(0, "material texture images combined");
  }
  m_mesh.SaveMaterials(texture, m_db, m_meshFolder);
  return true;
}
