#pragma once
// GltfMeshPlacements: where a glTF model places its meshes. Each node's
// matrix, or its translation x rotation x scale, is applied after its
// parent's, down the node hierarchy of the model's default scene; a model
// without a default scene places the meshes of every root node (a node no
// other node names as a child), and a model without nodes places each mesh
// once as it is. A mesh named by several nodes is placed once per node.
//
// The hierarchy must be a tree: a node reached twice (a cycle, a node with
// two parents, a scene naming a node twice) refuses the model, so no file
// can make the walk loop or multiply. Node, child and mesh indices are
// within the model (CheckGltfModel has run).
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
};

// The node's own transform (column-major matrix, or T x R x S).
glm::dmat4 GltfNodeMatrix(const tinygltf::Node& node);

// Every placed mesh in walk order; false with the reason in `error`.
bool GltfMeshPlacements(const tinygltf::Model& model, std::vector<GltfMeshPlacement>& placements,
                        std::string& error);
