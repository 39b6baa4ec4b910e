#pragma once
// GltfMeshPlacements: where a glTF model places its meshes. Each node's
// matrix, or its translation x rotation x scale, is applied after its
// parent's, down the node hierarchy of the model's default scene; a model
// without a default scene places the meshes of every root node (a node no
// other node names as a child), and a model without nodes places each mesh
// once as it is. A mesh named by several nodes is placed once per node.
//
// The model has passed CheckGltfModelData: its indices are within it and
// its nodes form trees, so the walk meets every node at most once.
//
// Plain functions; any thread.
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

namespace tinygltf {
class Model;
class Node;
}  // namespace tinygltf

struct GltfMeshPlacement {
  int mesh = 0;
  glm::dmat4 world{1.0};
  int node = -1;  // the node that places the mesh; -1 in a model without nodes
};

// The node's own transform (column-major matrix, or T x R x S).
glm::dmat4 GltfNodeMatrix(const tinygltf::Node& node);

// Every placed mesh in walk order.
std::vector<GltfMeshPlacement> GltfMeshPlacements(const tinygltf::Model& model);

// What the placements leave out, in index order: each mesh they never
// place ("mesh 1"), then each node holding a mesh that they do not reach,
// outside the default scene ("node 3 (mesh 0)").
std::vector<std::string> GltfOutsideScene(const tinygltf::Model& model,
                                          const std::vector<GltfMeshPlacement>& placements);
