#pragma once
// CheckGltfModel: whether every index and byte range of a parsed glTF model
// stays inside the model (buffer views in their buffers, accessors and
// their sparse parts in their views with the views' strides, mesh, node,
// scene, material, texture and image references in range, images holding
// their pixels), so that readers and uploads may follow them. A model
// comes from outside (downloaded avatars, imported mesh files). `error`
// names the first fault. Plain function; any thread.
#include <string>

namespace tinygltf {
class Model;
}

bool CheckGltfModel(const tinygltf::Model& model, std::string& error);
