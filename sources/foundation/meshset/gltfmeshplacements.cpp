/*
 * Flattens the node hierarchy of a checked glTF model into a list of meshes with world matrices,
 * and names what that list leaves out. The walk starts at the root nodes with identity parents,
 * multiplies each node's own matrix onto its parent's, and keeps unvisited nodes on an explicit
 * stack. The list it returns is then the input for the report of unplaced meshes and unreached
 * nodes. Indices are followed unchecked, so CheckGltfModelData must have passed first.
 */
#include "foundation/meshset/gltfmeshplacements.h"

#include <tiny_gltf.h>

#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/transform.hpp>

namespace {

// The scene's root nodes: the default scene's, or every node no node names
// as a child.
std::vector<int> GltfRootNodes(const tinygltf::Model& model) {
  if (model.defaultScene >= 0) return model.scenes[size_t(model.defaultScene)].nodes;
  std::vector<char> isChild(model.nodes.size(), 0);
  for (const tinygltf::Node& node : model.nodes) {
    for (const int child : node.children) isChild[size_t(child)] = 1;
  }
  std::vector<int> roots;
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    if (!isChild[i]) roots.push_back(int(i));
  }
  return roots;
}

}  // namespace

glm::dmat4 GltfNodeMatrix(const tinygltf::Node& node) {
  // A full matrix wins over translation, rotation and scale. Both are column-major, so the 16
  // numbers go over in file order.
  if (node.matrix.size() == 16) return glm::make_mat4(node.matrix.data());
  glm::dmat4 t(1.0);
  glm::dmat4 r(1.0);
  glm::dmat4 s(1.0);
  if (node.translation.size() == 3) t = glm::translate(glm::make_vec3(node.translation.data()));
  if (node.rotation.size() == 4) {
    const std::vector<double>& q = node.rotation;  // x, y, z, w
    // The file stores w last, but the quaternion constructor takes it first. Normalizing keeps a
    // rounded rotation from scaling the mesh.
    r = glm::mat4_cast(glm::normalize(glm::dquat(q[3], q[0], q[1], q[2])));
  }
  if (node.scale.size() == 3) s = glm::scale(glm::make_vec3(node.scale.data()));
  // Scale acts first: with scale 2 and translation 5, a point at 1 lands at 7.
  return t * r * s;
}

std::vector<GltfMeshPlacement> GltfMeshPlacements(const tinygltf::Model& model) {
  std::vector<GltfMeshPlacement> placements;
  if (model.nodes.empty()) {
    for (size_t m = 0; m < model.meshes.size(); ++m) placements.push_back({int(m), glm::dmat4(1.0)});
    return placements;
  }
  struct Pending {
    int node;
    glm::dmat4 parent;
  };
  std::vector<Pending> pending;
  const std::vector<int> roots = GltfRootNodes(model);
  // Pushed in reverse because the stack hands back the last entry first; roots 4, 7 are pushed as
  // 7, 4 and visited as 4, 7.
  for (auto root = roots.rbegin(); root != roots.rend(); ++root) pending.push_back({*root, glm::dmat4(1.0)});
  while (!pending.empty()) {
    // A copy, not a reference: the pop and the pushes below would leave a reference dangling.
    const Pending next = pending.back();
    pending.pop_back();
    const tinygltf::Node& node = model.nodes[size_t(next.node)];
    const glm::dmat4 world = next.parent * GltfNodeMatrix(node);
    if (node.mesh >= 0) placements.push_back({node.mesh, world, next.node});
    for (auto child = node.children.rbegin(); child != node.children.rend(); ++child) {
      pending.push_back({*child, world});
    }
  }
  return placements;
}

std::vector<std::string> GltfOutsideScene(const tinygltf::Model& model,
                                          const std::vector<GltfMeshPlacement>& placements) {
  std::vector<char> placedMesh(model.meshes.size(), 0);
  std::vector<char> reachedNode(model.nodes.size(), 0);
  for (const GltfMeshPlacement& placement : placements) {
    placedMesh[size_t(placement.mesh)] = 1;
    if (placement.node >= 0) reachedNode[size_t(placement.node)] = 1;
  }
  std::vector<std::string> outside;
  for (size_t m = 0; m < placedMesh.size(); ++m) {
    if (!placedMesh[m]) outside.push_back("mesh " + std::to_string(m));
  }
  for (size_t n = 0; n < reachedNode.size(); ++n) {
    const int mesh = model.nodes[n].mesh;
    // A mesh held only by an unreached node is reported twice, as the mesh and as the node.
    if (mesh < 0 || reachedNode[n]) continue;
    outside.push_back("node " + std::to_string(n) + " (mesh " + std::to_string(mesh) + ")");
  }
  return outside;
}
