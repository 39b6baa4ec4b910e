/*
 * Parses FBX bytes with Assimp and flattens the result into FbxGeometry records, in this process
 * or in a child. Load checks the header, imports, then walks the node tree and copies vertices,
 * indices and embedded images out, so that the Assimp scene can be released before it returns.
 * LoadApart sends the bytes to a child, where ServeFbxFile runs the same Load and replies with a
 * flag, the parser's error and the geometries. The write and read functions must name the same
 * fields in the same order, since the two sides share nothing else. Geometries coming back are
 * checked one by one before they are kept.
 */
#include "foundation/meshset/fbxscene.h"

#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "foundation/meshset/meshparserprocess.h"
#include "nqframework/nqrecords/recordarchive.h"

namespace {

constexpr unsigned kFbxTriangleCorners = 3;
// Binary files name FBX in their magic, text files in their first comment
// or header block.
constexpr size_t kFbxHeaderSearchBytes = 256;

// The parser falls back on every other format it knows when the FBX one
// refuses; a file named .fbx is read only when it is one.
bool LooksLikeFbx(const char* bytes, size_t size) {
  // The copy stops at the file's end, so a short or empty file is searched as far as it goes.
  // Lower-casing lets "FBX" and "fbx" both match; the lambda takes unsigned char because tolower
  // is undefined for negative values.
  std::string head(bytes, std::min(size, kFbxHeaderSearchBytes));
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return head.find("fbx") != std::string::npos;
}

// A 5000-byte image gives 5004 bytes, the first four holding 5000 in the machine's own byte order.
std::vector<char> FbxEmbeddedBytes(const aiTexture* texture) {
  // Only compressed files (height 0, width the byte count) are files that
  // can be extracted; raw texel arrays have no file form.
  if (texture == nullptr || texture->mHeight != 0 || texture->pcData == nullptr) return {};
  const uint32_t length = texture->mWidth;
  std::vector<char> bytes(4 + size_t(length));
  std::memcpy(bytes.data(), &length, 4);
  std::memcpy(bytes.data() + 4, texture->pcData, length);
  return bytes;
}

// The outcome has three grades: no diffuse texture (all fields at their defaults), a texture named
// but not embedded (hasDiffuseTexture set, `embedded` empty), and an embedded one.
// ExtractFbxMaterial logs a different message for the first two.
FbxMaterial FbxMaterialOf(const aiScene& scene, const aiMaterial& material) {
  FbxMaterial out;
  aiString path;
  if (aiGetMaterialTexture(&material, aiTextureType_DIFFUSE, 0, &path, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr) != aiReturn_SUCCESS) {
    return out;
  }
  out.hasDiffuseTexture = true;
  // Resolves "*N" references as well as plain file names, and gives null when the scene embeds no
  // such texture.
  const aiTexture* texture = scene.GetEmbeddedTexture(path.C_Str());
  out.embedded = FbxEmbeddedBytes(texture);
  if (texture != nullptr) out.relativeFileName = texture->mFilename.C_Str();
  // "*N" names the parser's N-th embedded texture, not a file.
  if (path.length > 0 && path.data[0] != '*') out.fileName = path.C_Str();
  return out;
}

void AppendFbxPart(const aiScene& scene, const aiMesh& part, const aiMatrix4x4& placement, FbxGeometry& geometry) {
  // Both numbers are taken before anything is appended. For a second part joining a geometry of 30
  // vertices, base is 30 and material is 1, so its corner 0 becomes index 30. A part with a bad
  // material index still pushes an empty material, which keeps material numbers in step with the
  // parts.
  const int32_t base = int32_t(geometry.VertexCount());
  const int32_t material = int32_t(geometry.materials.size());
  geometry.materials.push_back(part.mMaterialIndex < scene.mNumMaterials
                                   ? FbxMaterialOf(scene, *scene.mMaterials[part.mMaterialIndex])
                                   : FbxMaterial{});
  for (unsigned v = 0; v < part.mNumVertices; ++v) {
    const aiVector3D p = placement * part.mVertices[v];
    geometry.vertices.insert(geometry.vertices.end(), {double(p.x), double(p.y), double(p.z)});
    // A part without set 0 adds nothing, which leaves uvs shorter than two per vertex;
    // CollectFbxGeometries then clears the list.
    if (part.HasTextureCoords(0)) {
      const aiVector3D& uv = part.mTextureCoords[0][v];
      geometry.uvs.insert(geometry.uvs.end(), {double(uv.x), double(uv.y)});
    }
  }
  // Points and lines the triangulation leaves are no surface.
  for (unsigned f = 0; f < part.mNumFaces; ++f) {
    const aiFace& face = part.mFaces[f];
    if (face.mNumIndices != kFbxTriangleCorners) {
      ++geometry.leftOut;
      continue;
    }
    geometry.faceIndices.push_back(base + int32_t(face.mIndices[0]));
    geometry.faceIndices.push_back(base + int32_t(face.mIndices[1]));
    // The negative value marks a polygon's last corner: index 7 is stored as -8, and index 0 as
    // -1, which keeps it apart from a plain 0. FbxLocalIndex undoes this.
    geometry.faceIndices.push_back(-(base + int32_t(face.mIndices[2])) - 1);
    geometry.triangleMaterials.push_back(material);
  }
}

// `parent` places the node's parent in the scene; each node's own
// transform applies to its geometry and its children's.
void CollectFbxGeometries(const aiScene& scene, const aiNode& node, const aiMatrix4x4& parent,
                          std::vector<FbxGeometry>& out) {
  // The parent's matrix stands on the left because Assimp's matrices apply to column vectors: a
  // point goes through the node's own transform first.
  const aiMatrix4x4 placement = parent * node.mTransformation;
  if (node.mNumMeshes > 0) {
    FbxGeometry geometry;
    bool allUvs = true;
    for (unsigned m = 0; m < node.mNumMeshes; ++m) {
      // A part index out of range is skipped, but the geometry is still pushed below, possibly
      // with no vertices.
      if (node.mMeshes[m] >= scene.mNumMeshes) continue;
      const aiMesh& part = *scene.mMeshes[node.mMeshes[m]];
      allUvs = allUvs && part.HasTextureCoords(0);
      AppendFbxPart(scene, part, placement, geometry);
    }
    // Texture coordinates count only when they cover every vertex.
    if (!allUvs) geometry.uvs.clear();
    out.push_back(std::move(geometry));
  }
  // Children follow their parent in `out`. A mesh referenced by two nodes is appended once for
  // each, with that node's placement.
  for (unsigned c = 0; c < node.mNumChildren; ++c) CollectFbxGeometries(scene, *node.mChildren[c], placement, out);
}

using NQSerialisation::Serialiser;

// Any change to the fields or their order here has to be made in ReadFbxGeometries too.
void WriteFbxGeometries(Serialiser& s, const std::vector<FbxGeometry>& geometries) {
  NQSerialisation::WriteList(s, geometries, [](Serialiser& s, const FbxGeometry& geometry) {
    NQSerialisation::WriteFields(s, geometry.vertices);
    NQSerialisation::WriteFields(s, geometry.faceIndices);
    NQSerialisation::WriteFields(s, geometry.uvs);
    NQSerialisation::WriteFields(s, geometry.triangleMaterials);
    NQSerialisation::WriteUInt64(s, geometry.leftOut);
    NQSerialisation::WriteList(s, geometry.materials, [](Serialiser& s, const FbxMaterial& material) {
      NQSerialisation::WriteBool(s, material.hasDiffuseTexture);
      NQSerialisation::WriteCharList(s, material.embedded);
      NQSerialisation::WriteString(s, material.relativeFileName);
      NQSerialisation::WriteString(s, material.fileName);
    });
  });
}

// Throws unless the geometry's arrays agree with each other, so that the
// reader may index them as Load leaves them.
void CheckFbxGeometry(const FbxGeometry& geometry) {
  // With 12 vertices and 4 triangles, the arrays must hold 36 coordinates, 12 face indices, 4
  // triangle materials and either 24 or 0 texture values. The material numbers' range is left to
  // AssignFbxLayers, which tests it.
  const size_t count = geometry.VertexCount();
  const bool indexed = std::all_of(geometry.faceIndices.begin(), geometry.faceIndices.end(), [count](int32_t f) {
    // Widening before the negation keeps INT32_MIN defined: it decodes to 2147483647, which then
    // has to pass the range test like any other index.
    return size_t(f >= 0 ? int64_t(f) : -int64_t(f) - 1) < count;
  });
  if (geometry.vertices.size() % 3 != 0 || geometry.faceIndices.size() % kFbxTriangleCorners != 0 || !indexed ||
      (!geometry.uvs.empty() && geometry.uvs.size() != 2 * count) ||
      geometry.triangleMaterials.size() != geometry.faceIndices.size() / kFbxTriangleCorners) {
    throw std::runtime_error("a geometry whose arrays do not agree");
  }
}

std::vector<FbxGeometry> ReadFbxGeometries(Serialiser& s) {
  std::vector<FbxGeometry> geometries;
  // 5 x 4 + 8 = 28: four bytes for each of the five lists of a geometry, and the eight of leftOut.
  // The 13 for a material below counts its flag and three lists in the same way.
  constexpr uint64_t kLeastGeometryBytes = 5 * sizeof(int32_t) + sizeof(uint64_t);
  NQSerialisation::ReadList(s, geometries, kLeastGeometryBytes, [](Serialiser& s, FbxGeometry& geometry) {
    NQSerialisation::ReadFields(s, geometry.vertices);
    NQSerialisation::ReadFields(s, geometry.faceIndices);
    NQSerialisation::ReadFields(s, geometry.uvs);
    NQSerialisation::ReadFields(s, geometry.triangleMaterials);
    NQSerialisation::ReadUInt64(s, geometry.leftOut);
    NQSerialisation::ReadList(s, geometry.materials, 1 + 3 * sizeof(int32_t), [](Serialiser& s, FbxMaterial& material) {
      NQSerialisation::ReadBool(s, material.hasDiffuseTexture);
      NQSerialisation::ReadCharList(s, material.embedded);
      NQSerialisation::ReadString(s, material.relativeFileName);
      NQSerialisation::ReadString(s, material.fileName);
    });
    // Runs as each geometry arrives, so a bad one throws before the list is returned and
    // LoadApart's m_geometries is not assigned.
    CheckFbxGeometry(geometry);
  });
  return geometries;
}

// The child's side: the file's bytes in; whether the parser took them and
// the geometries out.
void ServeFbxFile(Serialiser& request, Serialiser& reply) {
  // The reply has the same three parts whether or not the parser took the file; after a refusal
  // the list is simply empty. LoadApart reads them in this order.
  std::vector<char> bytes;
  NQSerialisation::ReadCharList(request, bytes);
  FbxScene scene;
  const bool loaded = scene.Load(bytes.data(), bytes.size());
  NQSerialisation::WriteBool(reply, loaded);
  NQSerialisation::WriteString(reply, scene.ParserError());
  WriteFbxGeometries(reply, scene.Geometries());
}

}  // namespace

bool FbxScene::Load(const char* bytes, size_t size) {
  m_geometries.clear();
  m_parserError.clear();
  // The import call takes an unsigned length, so a larger size would be cut to a wrong one.
  // Refusals here leave ParserError empty, which is how callers tell them from the parser's own.
  if (size > UINT_MAX || !LooksLikeFbx(bytes, size)) return false;
  // Without triangulation, faces of four or more corners would be counted in leftOut and lost from
  // the surface.
  const aiScene* scene = aiImportFileFromMemory(bytes, unsigned(size), aiProcess_Triangulate, "fbx");
  if (scene == nullptr) {
    m_parserError = aiGetErrorString();
    return false;
  }
  if (scene->mRootNode != nullptr) CollectFbxGeometries(*scene, *scene->mRootNode, aiMatrix4x4(), m_geometries);
  // Has to come after the collection, which reads the scene's arrays; the geometries hold copies
  // and outlive it.
  aiReleaseImport(scene);
  return true;
}

bool FbxScene::LoadApart(const std::vector<char>& bytes, const std::string& name, std::string& failure) {
  m_geometries.clear();
  m_parserError.clear();
  failure.clear();
  bool loaded = false;
  const bool served = MeshParserProcess::Run(
      "FBX reader for " + name, bytes.size(),
      [&](Serialiser& request) { NQSerialisation::WriteCharList(request, bytes); }, ServeFbxFile,
      [&](Serialiser& reply) {
        NQSerialisation::ReadBool(reply, loaded);
        NQSerialisation::ReadString(reply, m_parserError);
        m_geometries = ReadFbxGeometries(reply);
      },
      failure);
  // When the child itself failed, the text Run put in `failure` stays. A parser refusal replaces
  // it with the parser's reason, which may be empty.
  if (served && !loaded) failure = m_parserError;
  if (!served || !loaded) m_geometries.clear();
  return served && loaded;
}
