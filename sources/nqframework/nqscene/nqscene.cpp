/*
 * Reads a binary scene file into lookup tables and builds a node tree from the XML text stored at
 * its end. Load fills the tables for names, effects, materials and geometries, then ParseNode
 * recurses through the chosen visual scene, creating one SceneNode per element. AddProxies
 * attaches the geometry an element refers to, and MaterialFor resolves each sub-mesh's symbol
 * through the bindings, materials and effects to a record for the material factory. The tables
 * must therefore be complete before any node is parsed, and the factory must be set for meshes to
 * appear.
 */
#include "nqframework/nqscene/nqscene.h"

#include <exception>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <pugixml.hpp>

#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqscene/decimaltext.h"
#include "nqframework/nqscene/nqmesh.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqrecords/nqserialisation.h"

namespace NQ {

namespace {

using namespace NQSerialisation;
using Record = MeshMaterialRecord;

// The channels as the file stores them: by name, alphabetically.
constexpr Record::Channel kFileChannelOrder[Record::CHANNEL_COUNT] = {
    Record::AMBIENT,    Record::DIFFUSE,      Record::EMISSION,  Record::INDEX_OF_REFRACTION,
    Record::REFLECTIVE, Record::REFLECTIVITY, Record::SHININESS, Record::SPECULAR,
    Record::TRANSPARENCY, Record::TRANSPARENT};
// Four colour floats and the factor, then 4 bytes counted for the texture string and 4 for `kind`:
// 28 in all.
constexpr uint64_t kChannelBytes = 5 * 4 + 4 + 4;
// Six attribute offsets, vertex count, index count and vertex size.
constexpr uint64_t kMeshRecordHeaderBytes = 9 * 4;
// Bytes per vertex of each attribute, in Mesh::Attribute order.
constexpr int32_t kAttributeBytes[Mesh::ATTRIBUTE_COUNT] = {12, 3, 12, 8, 8, 4};
// Blender's float epsilon: shorter axes give no rotation.
constexpr float kMinimumAxisLength = 1.1920929e-7f;

// Values arrive in file order but land in slots indexed by the enum. The record's loadFlag is not
// in the file; MaterialFor sets it.
void ReadRecord(Serialiser& s, Record& record) {
  for (Record::Channel channel : kFileChannelOrder) {
    Record::ChannelValue& value = record.channels[channel];
    for (int i = 0; i < 4; ++i) ReadFloat(s, value.color[i]);
    ReadFloat(s, value.factor);
    ReadString(s, value.texture);
    ReadInt(s, value.kind);
  }
  ReadInt(s, record.leading);
}

void ReadBytes(Serialiser& s, void* destination, uint64_t bytes) {
  // Empty arrays are valid and need no read. A failed read throws, which Load turns into a null
  // result.
  if (bytes == 0) return;
  if (!s.handle.Read(static_cast<char*>(destination), bytes)) ThrowIOError("Read", __LINE__);
}

[[noreturn]] void ThrowBadMesh(const char* what) { throw std::runtime_error(std::string("Bad mesh record: ") + what); }

// Index and vertex arrays are checked against what the file still holds
// before anything is allocated, and attributes must lie inside a vertex,
// so a damaged record cannot make the GPU read past its buffers.
std::shared_ptr<Mesh> ReadMesh(Serialiser& s) {
  auto mesh = std::make_shared<Mesh>();
  int32_t offsets[Mesh::ATTRIBUTE_COUNT];
  for (int32_t& offset : offsets) ReadInt(s, offset);
  // The file's order: position, alpha, colour, normal, uv, uv2.
  const int fileOrder[Mesh::ATTRIBUTE_COUNT] = {Mesh::POSITION, Mesh::ALPHA, Mesh::COLOR,
                                                Mesh::NORMAL,   Mesh::UV,    Mesh::UV2};
  // Offsets arrive in file order and are stored by attribute: the second one read goes to
  // m_offsets[Mesh::ALPHA].
  for (int i = 0; i < Mesh::ATTRIBUTE_COUNT; ++i) mesh->m_offsets[fileOrder[i]] = offsets[i];
  ReadInt(s, mesh->m_verticesCount);
  ReadInt(s, mesh->m_indicesCount);
  ReadInt(s, mesh->m_vertexSize);
  // Must precede the conversions to unsigned below, where -1 would become a huge size.
  if (mesh->m_verticesCount < 0 || mesh->m_indicesCount < 0 || mesh->m_vertexSize < 0) ThrowBadMesh("negative count");
  for (int attribute = 0; attribute < Mesh::ATTRIBUTE_COUNT; ++attribute) {
    const int32_t offset = mesh->m_offsets[attribute];
    if (offset == -1) continue;
    // Summed in 64 bits so that an offset near the 32-bit limit cannot wrap. A uv at offset 24
    // needs 8 bytes: a vertex size of 32 passes, 31 throws.
    if (offset < 0 || int64_t(offset) + kAttributeBytes[attribute] > mesh->m_vertexSize) {
      ThrowBadMesh("attribute outside the vertex");
    }
  }
  const size_t indexCount = static_cast<size_t>(mesh->m_indicesCount);
  // Little-endian in the file and in memory (see nqserialisation.h).
  if (mesh->m_indicesCount <= Scene::kMaxShortIndices) {
    RequireRemaining(s, indexCount * 2);
    mesh->m_rawShortIndices = std::make_unique<uint16_t[]>(indexCount);
    ReadBytes(s, mesh->m_rawShortIndices.get(), indexCount * 2);
  } else {
    RequireRemaining(s, indexCount * 4);
    mesh->m_rawIntIndices = std::make_unique<int32_t[]>(indexCount);
    ReadBytes(s, mesh->m_rawIntIndices.get(), indexCount * 4);
  }
  // Both factors are non-negative 32-bit values, so the 64-bit product cannot overflow.
  const uint64_t vertexBytes = uint64_t(mesh->m_verticesCount) * uint64_t(mesh->m_vertexSize);
  RequireRemaining(s, vertexBytes);
  mesh->m_vertexData = std::make_unique<uint8_t[]>(vertexBytes);
  ReadBytes(s, mesh->m_vertexData.get(), vertexBytes);
  return mesh;
}

void ReadSubMeshes(Serialiser& s, std::vector<Scene::SubMesh>& subMeshes) {
  // The added 4 bytes count for the symbol string that follows each mesh.
  const int32_t count = ReadCount(s, kMeshRecordHeaderBytes + 4);
  subMeshes.clear();
  for (int32_t i = 0; i < count; ++i) {
    Scene::SubMesh subMesh;
    subMesh.mesh = ReadMesh(s);
    ReadString(s, subMesh.symbol);
    subMeshes.push_back(std::move(subMesh));
  }
}

// Gives ReadMap a plain function for string keys and string values.
void ReadStringEntry(Serialiser& s, std::string& value) { ReadString(s, value); }

std::string WithoutHashes(const char* url) {
  std::string text = url;
  // "#Cube" becomes "Cube". For text that is empty or all hashes the search returns npos, which is
  // clamped to the size because substr would throw on it.
  return text.substr(std::min(text.find_first_not_of('#'), text.size()));
}

glm::mat4 ReadTransform(const pugi::xml_node& element) {
  if (const pugi::xml_node matrixNode = element.child("matrix")) {
    float values[16];
    ReadDecimals(matrixNode.text().get(), values, 16);
    glm::mat4 matrix;
    // Row-major text, column-major matrix.
    for (int i = 0; i < 16; ++i) matrix[i % 4][i / 4] = values[i];
    return matrix;
  }
  // Each glm call multiplies on the right, so a point is scaled first, then rotated, then moved.
  // The order of the elements in the XML plays no part, and only the first of each kind is read.
  glm::mat4 local(1.0f);
  if (const pugi::xml_node translate = element.child("translate")) {
    float t[3];
    ReadDecimals(translate.text().get(), t, 3);
    local = glm::translate(local, glm::vec3(t[0], t[1], t[2]));
  }
  if (const pugi::xml_node rotate = element.child("rotate")) {
    float r[4];
    ReadDecimals(rotate.text().get(), r, 4);
    const glm::vec3 axis(r[0], r[1], r[2]);
    if (glm::length(axis) > kMinimumAxisLength) {
      // The fourth number is an angle in degrees: 90 becomes about 1.5708 radians. The length
      // check above also keeps normalize from dividing by zero.
      local = glm::rotate(local, r[3] * 0.0055555557f * 3.1415927f, glm::normalize(axis));
    }
  }
  if (const pugi::xml_node scale = element.child("scale")) {
    float v[3];
    ReadDecimals(scale.text().get(), v, 3);
    local = glm::scale(local, glm::vec3(v[0], v[1], v[2]));
  }
  return local;
}

}  // namespace

Scene::Scene() = default;
Scene::~Scene() = default;

// Returns null when the file is missing or its binary part is damaged; tables read up to that
// point stay filled. The scene keeps no pointer to the root it returns, so its lifetime is up to
// the caller.
SceneNode* Scene::Load(const std::string& path, bool loadFlag) {
  m_path = path;
  const FileHandle file = FileSystem::OpenFile(path);
  if (!file.Valid()) {
    LOG_ERROR("Missing scene file: %s", path.c_str());
    return nullptr;
  }
  std::string sceneText;
  try {
    Serialiser s = Serialiser::ForReading(file);
    // The reads follow the file's layout one after the other, so their order cannot change.
    ReadMap(s, m_names, 8, ReadStringEntry, ReadStringEntry);
    ReadMap(s, m_effects, 4 + Record::CHANNEL_COUNT * kChannelBytes + 4, ReadStringEntry, ReadRecord);
    ReadMap(s, m_materials, 8, ReadStringEntry, ReadStringEntry);
    ReadMap(s, m_geometries, 8, ReadStringEntry, ReadSubMeshes);
    ReadString(s, sceneText);
  } catch (const std::exception& error) {
    LOG_ERROR("Scene file %s cannot be read: %s", path.c_str(), error.what());
    return nullptr;
  }
  pugi::xml_document document;
  // A text that does not parse gives an empty tree.
  document.load_buffer(sceneText.data(), sceneText.size());
  auto* root = new SceneNode("root", loadFlag);
  const pugi::xml_node top = document.document_element();
  // Missing elements give null pugixml handles whose lookups yield empty results, so the chain
  // needs no checks. The hashes are dropped because the reference "#Scene" names the id "Scene".
  const std::string url = WithoutHashes(top.child("scene").child("instance_visual_scene").attribute("url").as_string());
  for (const pugi::xml_node& visualScene : top.child("library_visual_scenes").children("visual_scene")) {
    if (url != visualScene.attribute("id").as_string()) continue;
    for (const pugi::xml_node& node : visualScene.children("node")) ParseNode(node, *root, 1);
  }
  return root;
}

void Scene::ParseNode(const pugi::xml_node& element, SceneNode& parent, int depth) {
  // Top-level nodes have depth 1, so exactly kMaxNodeDepth levels are built. A node beyond that is
  // dropped with its subtree, while shallower siblings are still parsed.
  if (depth > kMaxNodeDepth) {
    // Trees, their walks and their destruction recurse: a damaged or
    // hostile file must not exhaust the stack.
    LOG_WARNING("Scene %s: nodes nested deeper than %d levels under %s are left out", m_path.c_str(), kMaxNodeDepth,
                parent.GetName().c_str());
    return;
  }
  const pugi::xml_attribute nameAttribute = element.attribute("name");
  // An unnamed element is named before it is added: under "root" with two children it becomes
  // "root-2".
  const std::string name =
      nameAttribute ? nameAttribute.as_string() : parent.GetName() + "-" + std::to_string(parent.GetChildCount());
  auto* node = new SceneNode(name, parent.GetRoot());
  node->SetLoadFlag(parent.GetLoadFlag());
  parent.AddChild(node);
  AddProxies(element, *node);
  // The transform is written straight into the node's list, so MarkDirty has to follow.
  node->m_localTransforms.front() = ReadTransform(element);
  node->MarkDirty();
  for (const pugi::xml_node& child : element.children("node")) ParseNode(child, *node, depth + 1);
}

void Scene::AddProxies(const pugi::xml_node& element, SceneNode& node) {
  // Only the first instance_geometry of an element is used. Without one, or with an unknown
  // geometry, the node stays without proxies and its children are still parsed.
  const pugi::xml_node instance = element.child("instance_geometry");
  if (!instance) return;
  const auto geometry = m_geometries.find(WithoutHashes(instance.attribute("url").as_string()));
  if (geometry == m_geometries.end()) return;
  std::map<std::string, std::string> bindings;
  for (const pugi::xml_node& material :
       instance.child("bind_material").child("technique_common").children("instance_material")) {
    // Maps the symbol used by a sub-mesh to a material id; a repeated symbol keeps its last
    // target.
    bindings[material.attribute("symbol").as_string()] = WithoutHashes(material.attribute("target").as_string());
  }
  // Nodes that name the same geometry share its Mesh objects, while a material instance is
  // requested for each proxy.
  for (const SubMesh& subMesh : geometry->second) {
    std::shared_ptr<MaterialInstance> material = MaterialFor(subMesh.symbol, bindings, node);
    if (material == nullptr) {
      LOG_WARNING("Scene %s: a mesh of node %s has no material and is left out", m_path.c_str(),
                  node.GetName().c_str());
      continue;
    }
    RenderProxy proxy;
    proxy.SetMesh(subMesh.mesh);
    proxy.SetMaterial(std::move(material));
    node.m_renderProxies.push_back(std::move(proxy));
  }
}

std::shared_ptr<MaterialInstance> Scene::MaterialFor(const std::string& symbol,
                                                     const std::map<std::string, std::string>& bindings,
                                                     const SceneNode& node) {
  // Without a factory each sub-mesh is left out, with the warning in AddProxies.
  if (m_materialFactory == nullptr) return nullptr;
  Record record;
  const auto binding = bindings.find(symbol);
  if (binding != bindings.end()) {
    // Two steps: material id to effect id, effect id to record. operator[] inserts an empty entry
    // for an unknown key, so a dangling reference yields a default record instead of an error.
    record = m_effects[m_materials[binding->second]];
  } else {
    // The default record selects the plain lit colour.
    Log(1, "Scene %s: material %s of node %s has no binding; it gets the default material", m_path.c_str(),
        symbol.c_str(), node.GetName().c_str());
  }
  // `record` is a local copy, so the flag does not reach the shared effect table.
  record.loadFlag = node.GetLoadFlag() ? 1 : 0;
  return m_materialFactory->CreateMaterialInstance(record, symbol);
}

}  // namespace NQ
