#pragma once
// CheckGltfModel: whether every index and byte range of a parsed glTF model
// stays inside the model (buffer views in their buffers, accessors and
// their sparse parts in their views with the views' strides, mesh, node,
// scene, material, texture and image references in range, images holding
// their pixels, the nodes forming trees under the scenes), so that readers,
// uploads and walks down the hierarchy may follow them. A model
// comes from outside (downloaded avatars, imported mesh files). `error`
// names the first fault. CheckGltfModel also wants a scene to draw (the
// avatars draw scene 0 when none is the default); CheckGltfModelData does
// not (the mesh import places the root nodes then). Plain functions; any
// thread.
#include <string>

namespace tinygltf {
class Model;
}

bool CheckGltfModel(const tinygltf::Model& model, std::string& error);
bool CheckGltfModelData(const tinygltf::Model& model, std::string& error);
