#pragma once
// FbxScene: an FBX file held in memory, parsed and triangulated, presented
// geometry by geometry in the forms the FBX reader works with. The parser
// hands a geometry of several materials over as one part per material; the
// parts of one scene node are joined back into one geometry here, keeping
// each triangle's material, and the node hierarchy's transforms place every
// vertex in the scene; its lines and points are left out and counted. Vertices are not joined: every triangle corner
// the parser made is a vertex of its own.
//
// LoadApart runs the parser in a child process (MeshParserProcess) and
// takes the geometries back checked: every face index within its
// geometry's vertices, texture coordinates and triangle materials in the
// counts they describe.
//
// Threads: any one thread.
#include <cstdint>
#include <string>
#include <vector>

// One material of a geometry, with its diffuse texture.
struct FbxMaterial {
  bool hasDiffuseTexture = false;
  // The texture's embedded file behind a 4-byte length (little-endian), so
  // empty when nothing is embedded and exactly 4 bytes for an empty file.
  std::vector<char> embedded;
  std::string relativeFileName;
  std::string fileName;
};

// One geometry of the scene.
struct FbxGeometry {
  std::vector<double> vertices;  // x, y, z per vertex
  // Three indices per triangle, the last of each stored as -(index + 1).
  std::vector<int32_t> faceIndices;
  std::vector<double> uvs;  // u, v of set 0 per vertex; empty when absent
  std::vector<int32_t> triangleMaterials;  // per triangle, into `materials`
  std::vector<FbxMaterial> materials;
  uint64_t leftOut = 0;  // lines and points of the geometry, no surface
  size_t VertexCount() const { return vertices.size() / 3; }
};

class FbxScene {
 public:
  // False when the parser refuses the bytes; the geometries are then empty
  // and ParserError holds the parser's reason (empty for bytes that do not
  // start as an FBX file). In this process: the parser's faults are this
  // process's.
  bool Load(const char* bytes, size_t size);
  // Load in a child process; `name` names the file in the failure. False
  // when the parser refuses the bytes (`failure` is then its reason, empty
  // when it gave none) or the child fails (`failure` says how); the
  // geometries are then empty.
  bool LoadApart(const std::vector<char>& bytes, const std::string& name, std::string& failure);
  const std::vector<FbxGeometry>& Geometries() const { return m_geometries; }
  const std::string& ParserError() const { return m_parserError; }

 private:
  std::vector<FbxGeometry> m_geometries;
  std::string m_parserError;
};
