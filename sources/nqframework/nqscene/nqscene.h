#pragma once
// NQ::Scene: reads scene files (".bdae": the room, furniture, camera and
// menu models) into trees of scene nodes whose proxies hold the files'
// meshes and material instances from the material factory.
//
// File layout (little-endian, strings an int32 length and bytes):
//   1. name map: int32 count, then key and value strings
//   2. effect map: int32 count, then per effect its id, ten channels in
//      alphabetical name order (ambient, diffuse, emission, index of
//      refraction, reflective, reflectivity, shininess, specular,
//      transparency, transparent), each five floats (rgba, factor), the
//      texture file and an int32 kind, then the record's leading int32
//   3. material map: int32 count, then material id and effect id strings
//   4. geometry map: int32 count, then per geometry its id, an int32
//      sub-mesh count, and per sub-mesh a mesh record and its material
//      symbol string. Mesh record: int32 offsets of position, alpha,
//      colour, normal, uv, uv2 (-1 absent), vertex count, index count,
//      vertex size; the indices (uint16 when there are at most 65535 of
//      them, else int32); the vertices (count x size bytes)
//   5. the visual scene: one string of COLLADA-style XML placing geometry
//      instances ("node" trees under "visual_scene" elements, chosen by the
//      "url" of "scene"/"instance_visual_scene").
//
// A scene object is a loading context: its maps collect every file it
// loads (a later id replaces an earlier one) and go with it; the trees it
// returns keep their meshes and materials alive on their own.
//
// Thread: render thread only. Loading does no GL work; the caller uploads
// the meshes with SceneNode::UploadMeshes.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "nqframework/nqmaterials/nqimaterialfactory.h"

namespace pugi {
class xml_node;
}

namespace NQ {

class Mesh;
class SceneNode;

class Scene {
 public:
  struct SubMesh {
    std::shared_ptr<Mesh> mesh;
    std::string symbol;
  };
  // Index arrays of up to this many entries are stored as uint16.
  static constexpr int32_t kMaxShortIndices = 65535;
  // Nodes nested deeper are left out (with a warning).
  static constexpr int kMaxNodeDepth = 256;

  Scene();
  ~Scene();

  // Not owned; must outlive the loads.
  void SetMaterialFactory(IMaterialFactory* factory) { m_materialFactory = factory; }

  // A new tree (root "root", owned by the caller) from the file at `path`
  // in the resources, or null when the file cannot be opened or read
  // (logged; what was read before the failure stays in the maps).
  SceneNode* Load(const std::string& path, bool loadFlag);

  const std::map<std::string, std::vector<SubMesh>>& GetGeometries() const { return m_geometries; }
  const std::map<std::string, MeshMaterialRecord>& GetEffects() const { return m_effects; }
  const std::map<std::string, std::string>& GetMaterials() const { return m_materials; }

 private:
  // `depth`: 1 for the nodes of a visual scene.
  void ParseNode(const pugi::xml_node& element, SceneNode& parent, int depth);
  void AddProxies(const pugi::xml_node& element, SceneNode& node);
  std::shared_ptr<MaterialInstance> MaterialFor(const std::string& symbol,
                                                const std::map<std::string, std::string>& bindings,
                                                const SceneNode& node);

  std::map<std::string, std::vector<SubMesh>> m_geometries;
  std::map<std::string, MeshMaterialRecord> m_effects;
  std::map<std::string, std::string> m_names;
  std::map<std::string, std::string> m_materials;
  IMaterialFactory* m_materialFactory = nullptr;
  // The file being loaded, for reports.
  std::string m_path;
};

}  // namespace NQ
