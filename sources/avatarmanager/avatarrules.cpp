// The avatar manager's rules that need no GL and no Core: cache names,
// versions, the emotion table, the blink, and ValidateModel. A downloaded
// model comes from outside, and the upload and the drawing follow its
// indices and byte ranges straight into GL buffers: every one of them is
// checked first.
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "avatarmanager/avatarmanager.h"

namespace {

constexpr int kMaxByteStride = 252;
constexpr size_t kSparseOnlyElementBytes = 12;  // the buffer made for it holds vec3 floats

bool InRange(int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; }
bool OptionalInRange(int index, size_t count) { return index == -1 || InRange(index, count); }

// Whether [offset, offset + length) lies inside `size` bytes, without
// overflowing.
bool Fits(size_t offset, size_t length, size_t size) {
  return offset <= size && length <= size - offset;
}

size_t IndexBytes(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return 4;
    default: return 0;
  }
}

uint32_t ReadIndex(const uint8_t* at, size_t bytes) {
  uint32_t value = 0;
  std::memcpy(&value, at, bytes);  // little-endian host
  return value;
}

bool CheckViews(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.bufferViews.size(); ++i) {
    const tinygltf::BufferView& view = model.bufferViews[i];
    if (!InRange(view.buffer, model.buffers.size()) ||
        !Fits(view.byteOffset, view.byteLength, model.buffers[view.buffer].data.size())) {
      error = "buffer view " + std::to_string(i) + " outside its buffer";
      return false;
    }
    if (view.byteStride != 0 && (view.byteStride < 4 || view.byteStride > kMaxByteStride)) {
      error = "buffer view " + std::to_string(i) + " with a stride out of range";
      return false;
    }
  }
  return true;
}

bool CheckSparse(const tinygltf::Model& model, const tinygltf::Accessor& accessor,
                 size_t elementBytes, std::string& error) {
  const auto& sparse = accessor.sparse;
  const size_t count = static_cast<size_t>(sparse.count);
  const size_t indexBytes = IndexBytes(sparse.indices.componentType);
  if (sparse.count <= 0 || count > accessor.count || indexBytes == 0 ||
      !InRange(sparse.indices.bufferView, model.bufferViews.size()) ||
      !InRange(sparse.values.bufferView, model.bufferViews.size())) {
    error = "sparse storage with a count, type or view out of range";
    return false;
  }
  const tinygltf::BufferView& indexView = model.bufferViews[sparse.indices.bufferView];
  const tinygltf::BufferView& valueView = model.bufferViews[sparse.values.bufferView];
  if (!Fits(sparse.indices.byteOffset, count * indexBytes, indexView.byteLength) ||
      !Fits(sparse.values.byteOffset, count * elementBytes, valueView.byteLength)) {
    error = "sparse indices or values outside their views";
    return false;
  }
  if (accessor.bufferView < 0 && elementBytes != kSparseOnlyElementBytes) {
    error = "sparse accessor without a view whose elements are not three floats";
    return false;
  }
  const uint8_t* indices = model.buffers[indexView.buffer].data.data() + indexView.byteOffset +
                           sparse.indices.byteOffset;
  for (size_t k = 0; k < count; ++k) {
    if (ReadIndex(indices + k * indexBytes, indexBytes) >= accessor.count) {
      error = "sparse index beyond its accessor";
      return false;
    }
  }
  return true;
}

bool CheckAccessors(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.accessors.size(); ++i) {
    const tinygltf::Accessor& accessor = model.accessors[i];
    const int components = tinygltf::GetNumComponentsInType(accessor.type);
    const int componentBytes = tinygltf::GetComponentSizeInBytes(accessor.componentType);
    if (components <= 0 || componentBytes <= 0) {
      error = "accessor " + std::to_string(i) + " of an unknown type";
      return false;
    }
    const size_t elementBytes = static_cast<size_t>(components) * componentBytes;
    if (accessor.bufferView >= 0) {
      if (!InRange(accessor.bufferView, model.bufferViews.size())) {
        error = "accessor " + std::to_string(i) + " names no buffer view";
        return false;
      }
      const tinygltf::BufferView& view = model.bufferViews[accessor.bufferView];
      const size_t stride = view.byteStride != 0 ? view.byteStride : elementBytes;
      if (accessor.count > 0 &&
          (accessor.count - 1 > (SIZE_MAX - elementBytes) / stride ||
           !Fits(accessor.byteOffset, (accessor.count - 1) * stride + elementBytes,
                 view.byteLength))) {
        error = "accessor " + std::to_string(i) + " outside its buffer view";
        return false;
      }
    } else if (!accessor.sparse.isSparse) {
      error = "accessor " + std::to_string(i) + " without data";
      return false;
    }
    if (accessor.sparse.isSparse && !CheckSparse(model, accessor, elementBytes, error)) {
      error = "accessor " + std::to_string(i) + ": " + error;
      return false;
    }
  }
  return true;
}

bool CheckMeshes(const tinygltf::Model& model, std::string& error) {
  const size_t accessors = model.accessors.size();
  for (size_t i = 0; i < model.meshes.size(); ++i) {
    for (const tinygltf::Primitive& primitive : model.meshes[i].primitives) {
      bool ok = OptionalInRange(primitive.material, model.materials.size()) &&
                primitive.mode >= TINYGLTF_MODE_POINTS && primitive.mode <= TINYGLTF_MODE_TRIANGLE_FAN &&
                OptionalInRange(primitive.indices, accessors);
      if (ok && primitive.indices >= 0) {
        const tinygltf::Accessor& indices = model.accessors[primitive.indices];
        ok = indices.bufferView >= 0 && !indices.sparse.isSparse &&
             IndexBytes(indices.componentType) != 0 && indices.type == TINYGLTF_TYPE_SCALAR;
      }
      for (const auto& [name, accessor] : primitive.attributes) ok = ok && InRange(accessor, accessors);
      for (const auto& target : primitive.targets) {
        for (const auto& [name, accessor] : target) ok = ok && InRange(accessor, accessors);
      }
      if (!ok) {
        error = "mesh " + std::to_string(i) + " with an index out of range";
        return false;
      }
    }
  }
  return true;
}

bool CheckScene(const tinygltf::Model& model, std::string& error) {
  for (size_t i = 0; i < model.nodes.size(); ++i) {
    const tinygltf::Node& node = model.nodes[i];
    bool ok = OptionalInRange(node.mesh, model.meshes.size());
    for (int child : node.children) ok = ok && InRange(child, model.nodes.size());
    if (!ok) {
      error = "node " + std::to_string(i) + " with an index out of range";
      return false;
    }
  }
  for (const tinygltf::Scene& scene : model.scenes) {
    for (int node : scene.nodes) {
      if (!InRange(node, model.nodes.size())) {
        error = "scene naming a node out of range";
        return false;
      }
    }
  }
  if (model.scenes.empty() || !OptionalInRange(model.defaultScene, model.scenes.size())) {
    error = "no scene to draw";
    return false;
  }
  return true;
}

bool CheckTextures(const tinygltf::Model& model, std::string& error) {
  for (const tinygltf::Texture& texture : model.textures) {
    if (!InRange(texture.source, model.images.size())) {
      error = "texture naming an image out of range";
      return false;
    }
  }
  for (const tinygltf::Image& image : model.images) {
    const size_t texel = static_cast<size_t>(std::max(image.component, 0)) *
                         static_cast<size_t>(std::max(image.bits, 0) / 8);
    if (image.width <= 0 || image.height <= 0 || texel == 0 ||
        image.image.size() / texel / static_cast<size_t>(image.width) <
            static_cast<size_t>(image.height)) {
      error = "image whose pixels do not match its size";
      return false;
    }
  }
  for (const tinygltf::Material& material : model.materials) {
    if (!OptionalInRange(material.normalTexture.index, model.textures.size()) ||
        !OptionalInRange(material.pbrMetallicRoughness.baseColorTexture.index,
                         model.textures.size())) {
      error = "material naming a texture out of range";
      return false;
    }
  }
  return true;
}

}  // namespace

bool AvatarManager::ValidateModel(const tinygltf::Model& model, std::string& error) {
  return CheckViews(model, error) && CheckAccessors(model, error) && CheckMeshes(model, error) &&
         CheckScene(model, error) && CheckTextures(model, error);
}

std::string AvatarManager::CacheName(const std::string& url, int version) {
  const size_t slash = url.find_last_of("/\\");
  std::string last = slash == std::string::npos ? url : url.substr(slash + 1);
  const size_t query = last.find_first_of("?#");
  if (query != std::string::npos) last.resize(query);
  const size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  const std::string stem = last.substr(0, dot + 1);
  for (char c : stem) {
    const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '.';
    if (!safe) return {};
  }
  if (stem.find("..") != std::string::npos) return {};
  return stem + std::to_string(version) + ".glb";
}

int AvatarManager::NextVersion(int stored, int requested) {
  return requested == -1 ? stored : (stored + 1) % 256;
}

AvatarManager::EmotionTargets AvatarManager::TargetsFor(Avatar::Emotion emotion, bool tagged20) {
  switch (emotion) {
    case Avatar::Happy:
    case Avatar::Party:
      return {tagged20 ? std::array<int, 4>{0, 6, 1, 0} : std::array<int, 4>{0, 2, 1, 0},
              {2.0f, 0.0f, 0.45f, 0.0f}, true};
    case Avatar::Sad:
      return {tagged20 ? std::array<int, 4>{0, 6, 5, 2} : std::array<int, 4>{0, 2, 30, 40},
              {2.0f, 0.0f, 0.5f, 0.5f}, true};
    case Avatar::Angry:
      return {tagged20 ? std::array<int, 4>{0, 5, 3, 4} : std::array<int, 4>{0, 30, 41, 42},
              {2.0f, 0.75f, 0.5f, 0.5f}, false};
    case Avatar::EyesClosed:
      return {tagged20 ? std::array<int, 4>{0, 6, 0, 0} : std::array<int, 4>{0, 2, 0, 0},
              {2.0f, 1.0f, 0.0f, 0.0f}, false};
    default:
      return {tagged20 ? std::array<int, 4>{0, 6, 0, 0} : std::array<int, 4>{0, 2, 0, 0},
              {2.0f, 0.0f, 0.0f, 0.0f}, true};
  }
}

float AvatarManager::BlinkWeight(float seconds) {
  return 1.0f - std::min(std::fabs(1.0f - 5.0f * seconds), 1.0f);
}

