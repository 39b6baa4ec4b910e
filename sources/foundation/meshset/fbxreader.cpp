#include "foundation/meshset/fbxreader.h"

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/fbxscene.h"
#include "foundation/meshset/fbxtexturefolder.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// Bytes of an image name that are looked at, as the file format's readers
// have always cut them.
constexpr size_t kFbxImageNameLimit = 1023;
// The length the embedded data carries in front of the image file.
constexpr size_t kFbxEmbeddedHeaderBytes = 4;

// The extension (from the last dot) of the name the file gives the image,
// which tells the texture step how to decode it.
std::string FbxImageExtension(const FbxMaterial& material) {
  std::string name = material.relativeFileName.empty() ? material.fileName : material.relativeFileName;
  name = name.substr(0, kFbxImageNameLimit);
  const size_t slash = name.find_last_of("\\/");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

uint32_t FbxLocalIndex(int32_t faceIndex) { return uint32_t(faceIndex >= 0 ? faceIndex : -faceIndex - 1); }

// The texture extraction of one read, across its geometries.
struct FbxTextures {
  bool textured = false;  // texture coordinates are kept
  int layers = 0;         // layers handed out so far
  std::vector<std::string> images;
  FbxTextureFolder folder;
};

// Extracts material k of geometry i as the next layer; false (logged, the
// textures given up) when it has no usable embedded image.
bool ExtractFbxMaterial(const FbxMaterial& material, size_t i, size_t k, FbxTextures& textures) {
  const int layer = textures.layers++;
  if (!material.hasDiffuseTexture) {
    Log(0, "Texture image not embedded; Importing without textures.");
    return false;
  }
  if (material.embedded.size() < kFbxEmbeddedHeaderBytes) {
    Log(0, "Texture image corrupted (%d, %d); Importing without textures.", int(i), int(k));
    return false;
  }
  const std::string name = "layer" + std::to_string(layer) + FbxImageExtension(material);
  const std::string path = textures.folder.Write(name, material.embedded.data() + kFbxEmbeddedHeaderBytes,
                                                 material.embedded.size() - kFbxEmbeddedHeaderBytes);
  if (path.empty()) {
    Log(0, "Failed to extract texture image %s : %d; Importing without textures.", name.c_str(), textures.layers);
    return false;
  }
  textures.images.push_back(path);
  Log(0, "Texture image %d extracted to %s", textures.layers, name.c_str());
  return true;
}

// The layer of each material of geometry i that got one, -1 for the rest;
// clears `textured` when an image is missing.
std::vector<int> ExtractFbxMaterials(const std::string& meshName, const FbxGeometry& geometry, size_t i,
                                     FbxTextures& textures) {
  std::vector<int> layerOf(geometry.materials.size(), -1);
  for (size_t k = 0; k < geometry.materials.size() && k < FbxReader::kMaxMaterialsPerGeometry; ++k) {
    // Bit 7 of a vertex's material byte is the paint mark.
    if (textures.layers >= ObjReader::kMaxTextureLayers) {
      Log(1, "%s: the textures from material %d of geometry %d on are dropped; a mesh keeps %d texture layers",
          meshName.c_str(), int(k), int(i), ObjReader::kMaxTextureLayers);
      break;
    }
    layerOf[k] = textures.layers;
    if (!ExtractFbxMaterial(geometry.materials[k], i, k, textures)) {
      textures.textured = false;
      break;
    }
  }
  return layerOf;
}

// Each vertex of the geometry (from `base`) takes the layer of its own
// triangles' material; a material without a layer of its own takes the
// last layer the geometry handed out.
void AssignFbxLayers(const FbxGeometry& geometry, size_t base, const std::vector<int>& layerOf,
                     std::vector<uint8_t>& layers) {
  int fallback = 0;
  for (const int layer : layerOf) fallback = layer >= 0 ? layer : fallback;
  for (size_t t = 0; t < geometry.triangleMaterials.size() && 3 * t + 2 < geometry.faceIndices.size(); ++t) {
    const int32_t k = geometry.triangleMaterials[t];
    const bool own = k >= 0 && size_t(k) < layerOf.size() && layerOf[size_t(k)] >= 0;
    const uint8_t layer = uint8_t(own ? layerOf[size_t(k)] : fallback);
    for (size_t c = 0; c < 3; ++c) layers[base + FbxLocalIndex(geometry.faceIndices[3 * t + c])] = layer;
  }
}

}  // namespace

FbxReader::FbxReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool FbxReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  const NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  std::vector<char> bytes(file.Valid() ? file.GetSize() : 0);
  if (!file.Valid() || !file.Read(bytes.data(), bytes.size())) {
    return Refuse("Error reading FBX file: " + m_mesh.GetName());
  }
  FbxScene scene;
  std::string failure;
  if (!scene.LoadApart(bytes, m_mesh.GetName(), failure)) {
    if (failure.empty()) return Refuse("not an FBX file the parser reads");
    if (!scene.ParserError().empty()) return Refuse("Error reading FBX file: " + m_mesh.GetName() + " ; " + failure);
    return Refuse(failure);
  }
  bytes = {};
  size_t vertexCount = 0;
  size_t uvCount = 0;
  uint64_t leftOut = 0;
  for (const FbxGeometry& geometry : scene.Geometries()) {
    vertexCount += geometry.VertexCount();
    uvCount += geometry.uvs.size();
    leftOut += geometry.leftOut;
  }
  if (leftOut > 0) {
    Log(1, "%s: %llu lines and points left out (they are no surface)", m_mesh.GetName().c_str(),
        static_cast<unsigned long long>(leftOut));
  }
  FbxTextures textures;
  textures.textured = vertexCount > 0 && uvCount == 2 * vertexCount;
  if (textures.textured) Log(0, "Mesh materials found.");
  std::vector<uint32_t> indices;
  std::vector<glm::vec3> positions;
  std::vector<float> uvs;
  std::vector<uint8_t> layers(textures.textured ? vertexCount : 0, 0);
  for (size_t i = 0; i < scene.Geometries().size(); ++i) {
    const FbxGeometry& geometry = scene.Geometries()[i];
    const size_t base = positions.size();
    for (const int32_t f : geometry.faceIndices) indices.push_back(uint32_t(base) + FbxLocalIndex(f));
    for (size_t v = 0; v < geometry.VertexCount(); ++v) {
      positions.emplace_back(geometry.vertices[3 * v], geometry.vertices[3 * v + 1], geometry.vertices[3 * v + 2]);
      if (textures.textured) uvs.insert(uvs.end(), {float(geometry.uvs[2 * v]), float(geometry.uvs[2 * v + 1])});
    }
    if (!textures.textured) continue;
    AssignFbxLayers(geometry, base, ExtractFbxMaterials(m_mesh.GetName(), geometry, i, textures), layers);
  }
  if (indices.empty()) return Refuse("no triangles in the FBX scene");
  // A missing image gives up the texture coordinates already gathered.
  if (!textures.textured) uvs.clear();
  if (!StoreGeometry(positions, indices, {}, uvs, layers)) return false;
  if (textures.images.size() == size_t(textures.layers)) {
    MaterialTextureImages(m_mesh, m_db, m_meshFolder).Load(textures.images);
  }
  return true;
}
