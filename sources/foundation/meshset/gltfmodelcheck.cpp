/*
 * Refuses a parsed glTF model whose indices or byte ranges lead outside it, so later code can
 * follow them without testing again. The checks run from the storage upwards: views against
 * buffers, accessors against views, then meshes, nodes, the shape of the hierarchy, and textures.
 * Later checks index straight into what earlier ones have passed, so their order matters. Each
 * returns false at its first fault and leaves the reason in the shared error string.
 */
#include "foundation/meshset/gltfmodelcheck.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The largest stride glTF permits for a buffer view.
constexpr int kGltfMaxByteStride = 252;
constexpr size_t kGltfSparseOnlyElementBytes = 12;  // the buffer made for it holds vec3 floats

// The sign is tested before the cast, which would turn -1 into a huge count.
bool GltfInRange(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }
// -1 is the parser's mark for an absent reference; other negative values are still refused.
bool GltfOptionalInRange(int index, size_t count) { return index == -1 || GltfInRange(index, count); }

// Whether [offset, offset + length) lies inside `size` bytes, without
// overflowing.
bool GltfFits(size_t offset, size_t length, size_t size) {
  // The first test keeps the subtraction from wrapping below zero. With size 100 and offset 90,
  // length 10 fits and 11 does not; offset 100 fits only with length 0.
  return offset <= size && length <= size - offset;
}

// Bytes of one index, or 0 for a component type that cannot hold indices (signed or float), which
// callers take as a refusal.
size_t GltfIndexBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return 4;
    default: return 0;
  }
}

uint32_t GltfReadIndex(const uint8_t* at, size_t bytes) {
  // Zeroed first because the copy fills only the low bytes: the two bytes 34 12 (hex) give 0x1234.
  // Copying also spares the source any alignment; bytes may be at most 4.
  uint32_t value = 0;
  std::memcpy(&value, at, bytes);  // little-endian host
  return value;
}

bool CheckGltfViews(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.bufferViews.size(); ++i) {
    const tinygltf::BufferView& view = model.bufferViews[i];
    // The index test short-circuits, so the buffer is looked up only when it exists.
    if (!GltfInRange(view.buffer, model.buffers.size()) ||
        !GltfFits(view.byteOffset, view.byteLength, model.buffers[view.buffer].data.size())) {
      error = "buffer view " + std::to_string(i) + " outside its buffer";
      return false;
    }
    // Stride 0 means none was given: the elements are packed tightly, and CheckGltfAccessors uses
    // the element size instead.
    if (view.byteStride != 0 && (view.byteStride < 4 || view.byteStride > kGltfMaxByteStride)) {
      error = "buffer view " + std::to_string(i) + " with a stride out of range";
      return false;
    }
  }
  return true;
}

// Checks the replacement values of a sparse accessor: a list of element indices and a list of as
// many values, each in its own view. It relies on CheckGltfViews having passed, since it reads the
// indices out of the buffer.
bool CheckGltfSparse(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                 size_t elementBytes, std::string& error) {
  const auto& sparse = accessor.sparse;
  const size_t count = static_cast<size_t>(sparse.count);
  const size_t indexBytes = GltfIndexBytes(sparse.indices.componentType);
  // A negative count becomes huge in the cast above, but is refused here by its sign before any
  // size is computed from it.
  if (sparse.count <= 0 || count > accessor.count || indexBytes == 0 ||
      !GltfInRange(sparse.indices.bufferView, model.bufferViews.size()) ||
      !GltfInRange(sparse.values.bufferView, model.bufferViews.size())) {
    error = "sparse storage with a count, type or view out of range";
    return false;
  }
  const tinygltf::BufferView& indexView = model.bufferViews[sparse.indices.bufferView];
  const tinygltf::BufferView& valueView = model.bufferViews[sparse.values.bufferView];
  // Both lists are read tightly packed, so their lengths are plain products. Three short indices
  // for vec3 floats need 6 bytes in one view and 36 in the other.
  if (!GltfFits(sparse.indices.byteOffset, count * indexBytes, indexView.byteLength) ||
      !GltfFits(sparse.values.byteOffset, count * elementBytes, valueView.byteLength)) {
    error = "sparse indices or values outside their views";
    return false;
  }
  if (accessor.bufferView < 0 && elementBytes != kGltfSparseOnlyElementBytes) {
    error = "sparse accessor without a view whose elements are not three floats";
    return false;
  }
  // The view lies in its buffer and the indices lie in the view, so every read in the loop below
  // stays inside the buffer's data.
  const uint8_t* indices = model.buffers[indexView.buffer].data.data() + indexView.byteOffset +
                           sparse.indices.byteOffset;
  for (size_t k = 0; k < count; ++k) {
    // An index equal to the count is already one past the last element.
    if (GltfReadIndex(indices + k * indexBytes, indexBytes) >= accessor.count) {
      error = "sparse index beyond its accessor";
      return false;
    }
  }
  return true;
}

bool CheckGltfAccessors(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.accessors.size(); ++i) {
    const tinygltf::Accessor& accessor = model.accessors[i];
    const int components = tinygltf::GetNumComponentsInType(accessor.type);
    const int componentBytes = tinygltf::GetComponentSizeInBytes(accessor.componentType);
    // The parser's size helpers return -1 for types they do not know; stopping here keeps that out
    // of the unsigned product below.
    if (components <= 0 || componentBytes <= 0) {
      error = "accessor " + std::to_string(i) + " of an unknown type";
      return false;
    }
    const size_t elementBytes = static_cast<size_t>(components) * componentBytes;
    if (accessor.bufferView >= 0) {
      if (!GltfInRange(accessor.bufferView, model.bufferViews.size())) {
        error = "accessor " + std::to_string(i) + " names no buffer view";
        return false;
      }
      const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
      // The distance from one element to the next; never 0 from here on, since elementBytes is
      // positive and a shorter stride is refused. The division below depends on that.
      const size_t stride = view.byteStride != 0 ? view.byteStride : elementBytes;
      if (stride < elementBytes) {
        error = "accessor " + std::to_string(i) + " of elements longer than its view's stride";
        return false;
      }
      // The last element needs only its own bytes, not a whole stride: 10 elements of 12 bytes at
      // stride 16 take 9 * 16 + 12 = 156 bytes. The division refuses counts whose product would
      // overflow, and an empty accessor is skipped because count - 1 would wrap.
      if (accessor.count > 0 &&
          (accessor.count - 1 > (SIZE_MAX - elementBytes) / stride ||
           !GltfFits(accessor.byteOffset, (accessor.count - 1) * stride + elementBytes,
                 view.byteLength))) {
        error = "accessor " + std::to_string(i) + " outside its buffer view";
        return false;
      }
    } else if (!accessor.sparse.isSparse) {
      // Without a view, only sparse values can supply the elements.
      error = "accessor " + std::to_string(i) + " without data";
      return false;
    }
    // Sparse values come on top of a view or stand alone, so this runs in both cases.
    if (accessor.sparse.isSparse && !CheckGltfSparse(model, accessor, elementBytes, error)) {
      error = "accessor " + std::to_string(i) + ": " + error;
      return false;
    }
  }
  return true;
}

bool CheckGltfMeshes(const tinygltf::Model& model, std::string& error) {
  const size_t accessors = model.accessors.size();
  for (size_t i = 0; i < model.meshes.size(); ++i) {
    for (const tinygltf::Primitive& primitive : model.meshes[i].primitives) {
      // All seven modes from points to triangle fan pass; whether a primitive is a surface is left
      // to its reader.
      bool ok = GltfOptionalInRange(primitive.material, model.materials.size()) &&
                primitive.mode >= TINYGLTF_MODE_POINTS && primitive.mode <= TINYGLTF_MODE_TRIANGLE_FAN &&
                GltfOptionalInRange(primitive.indices, accessors);
      if (ok && primitive.indices >= 0) {
        const tinygltf::Accessor& indices = model.accessors[primitive.indices];
        // Stricter than for attributes: indices must be unsigned scalars stored in a view, with no
        // sparse part.
        ok = indices.bufferView >= 0 && !indices.sparse.isSparse &&
             GltfIndexBytes(indices.componentType) != 0 && indices.type == TINYGLTF_TYPE_SCALAR;
      }
      // An attribute that is present must name an accessor, so -1 is refused here, as it is for
      // the morph targets below.
      for (const auto& [name, accessor] : primitive.attributes) ok = ok && GltfInRange(accessor, accessors);
      for (const auto& target : primitive.targets) {
        for (const auto& [name, accessor] : target) ok = ok && GltfInRange(accessor, accessors);
      }
      if (!ok) {
        error = "mesh " + std::to_string(i) + " with an index out of range";
        return false;
      }
    }
  }
  return true;
}

bool CheckGltfNodes(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const tinygltf::Node& node = model.nodes[i];
    bool ok = GltfOptionalInRange(node.mesh, model.meshes.size());
    // CheckGltfTrees uses these children as indices without testing them, so this check has to
    // come first.
    for (int child : node.children) ok = ok && GltfInRange(child, model.nodes.size());
    if (!ok) {
      error = "node " + std::to_string(i) + " with an index out of range";
      return false;
    }
  }
  for (const tinygltf::Scene& scene : model.scenes) {
    for (int node : scene.nodes) {
      if (!GltfInRange(node, model.nodes.size())) {
        error = "scene naming a node out of range";
        return false;
      }
    }
  }
  // -1 passes: a model need not name a default scene.
  if (!GltfOptionalInRange(model.defaultScene, model.scenes.size())) {
    error = "the default scene is out of range";
    return false;
  }
  return true;
}

// Whether the nodes form trees: no node is a child twice over (of two
// nodes, or twice of one), and a scene names only roots, each once. A walk
// down from the scenes then meets every node at most once, so no file can
// make it loop or multiply its draws.
bool CheckGltfTrees(const tinygltf::Model& model, std::string& error) {
  // The parent found so far for each node, -1 while none is known. Keeping the index rather than a
  // flag lets the error name both parents.
  std::vector<int> parents(model.nodes.size(), -1);
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    for (const int child : model.nodes[i].children) {
      // Also catches a node listing the same child twice, as the first mention has already
      // recorded it. Nodes closed into a ring each have a parent, so no scene can name them and a
      // walk from the roots never enters the ring.
      if (parents[size_t(child)] >= 0) {
        error = "node " + std::to_string(child) + " is a child of node " + std::to_string(parents[size_t(child)]) +
                " and of node " + std::to_string(i) + ": the node hierarchy is no tree";
        return false;
      }
      parents[size_t(child)] = int(i);
    }
  }
  for (size_t s = 0; s < model.scenes.size(); ++s) {
    // Started afresh for each scene: two scenes may share a root, but one scene may not name it
    // twice.
    std::vector<char> named(model.nodes.size(), 0);
    for (const int node : model.scenes[s].nodes) {
      if (parents[size_t(node)] >= 0 || named[size_t(node)]) {
        error = "scene " + std::to_string(s) + " names node " + std::to_string(node) +
                (named[size_t(node)] ? " twice" : ", a child of node " + std::to_string(parents[size_t(node)])) +
                ": the node hierarchy is no tree";
        return false;
      }
      named[size_t(node)] = 1;
    }
  }
  return true;
}

bool CheckGltfTextures(const tinygltf::Model& model, std::string& error) {
  for (const tinygltf::Texture& texture : model.textures) {
    // Unlike a material's texture, a texture's image is not optional, so -1 is refused.
    if (!GltfInRange(texture.source, model.images.size())) {
      error = "texture naming an image out of range";
      return false;
    }
  }
  for (size_t i = 0; i < model.images.size(); ++i) {
    const tinygltf::Image& image = model.images[i];
    // The parser only warns of an image file it does not find, and goes on
    // without its pixels.
    if (image.image.empty() && !image.uri.empty() && image.uri.rfind("data:", 0) != 0) {
      error = "image " + std::to_string(i) + ": the file " + image.uri + " is not found beside the model";
      return false;
    }
    // Bytes per pixel: 4 components of 16 bits make 8. Negative values are raised to 0 so that the
    // cast cannot make them huge.
    const size_t texel = static_cast<size_t>(std::max(image.component, 0)) *
                         static_cast<size_t>(std::max(image.bits, 0) / 8);
    // The zero tests come before the divisions they protect, and dividing avoids an overflowing
    // width * height * texel. An image of 4 x 2 pixels at 4 bytes needs 32: 32 / 4 / 4 gives 2
    // rows and passes, 31 gives 1 and is refused.
    if (image.width <= 0 || image.height <= 0 || texel == 0 ||
        image.image.size() / texel / static_cast<size_t>(image.width) <
            static_cast<size_t>(image.height)) {
      error = "image whose pixels do not match its size";
      return false;
    }
  }
  for (const tinygltf::Material& material : model.materials) {
    // A material may go without either texture, so -1 passes. A texture it does name leads on to
    // an image already found in range above.
    if (!GltfOptionalInRange(material.normalTexture.index, model.textures.size()) ||
        !GltfOptionalInRange(material.pbrMetallicRoughness.baseColorTexture.index,
                         model.textures.size())) {
      error = "material naming a texture out of range";
      return false;
    }
  }
  return true;
}

}  // namespace

bool CheckGltfModelData(const tinygltf::Model& model, std::string& error) {
  // The chain stops at the first failure, which both keeps that fault's text in the error and
  // spares later checks from indexing with values that did not pass.
  return CheckGltfViews(model, error) && CheckGltfAccessors(model, error) && CheckGltfMeshes(model, error) &&
         CheckGltfNodes(model, error) && CheckGltfTrees(model, error) && CheckGltfTextures(model, error);
}

bool CheckGltfModel(const tinygltf::Model& model, std::string& error) {
  if (!CheckGltfModelData(model, error)) return false;
  // Asked last, so a damaged model reports its damage rather than a lacking scene.
  if (model.scenes.empty()) {
    error = "no scene to draw";
    return false;
  }
  return true;
}
