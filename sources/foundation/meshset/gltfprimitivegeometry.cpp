#include "foundation/meshset/gltfprimitivegeometry.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include <glm/vec2.hpp>

#include "foundation/meshset/gltfaccessordata.h"

namespace {

// The image index of the primitive's base-colour texture; -1 when none.
int GltfTextureImage(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  if (primitive.material < 0) return -1;
  const int texture = model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorTexture.index;
  return texture < 0 ? -1 : model.textures[size_t(texture)].source;
}

// The base-colour texture's transform (KHR_texture_transform); null when
// it has none.
const tinygltf::Value* GltfTextureTransform(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  if (primitive.material < 0) return nullptr;
  const tinygltf::ExtensionMap& extensions =
      model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorTexture.extensions;
  const auto found = extensions.find("KHR_texture_transform");
  return found == extensions.end() || !found->second.IsObject() ? nullptr : &found->second;
}

// The texture coordinate attribute the base-colour texture reads:
// "TEXCOORD_n" for its texCoord n, which its transform may override.
std::string GltfTextureCoordinateSet(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  int set = 0;
  if (primitive.material >= 0) {
    set = model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorTexture.texCoord;
  }
  const tinygltf::Value* transform = GltfTextureTransform(model, primitive);
  if (transform != nullptr && transform->Has("texCoord") && transform->Get("texCoord").IsInt()) {
    set = transform->Get("texCoord").GetNumberAsInt();
  }
  return "TEXCOORD_" + std::to_string(std::max(set, 0));
}

// The two numbers of `name` in a texture transform; `fallback` when it has
// no such pair of finite numbers.
glm::dvec2 GltfTransformPair(const tinygltf::Value& transform, const char* name, const glm::dvec2& fallback) {
  if (!transform.Has(name)) return fallback;
  const tinygltf::Value& pair = transform.Get(name);
  if (!pair.IsArray() || pair.ArrayLen() != 2 || !pair.Get(0).IsNumber() || !pair.Get(1).IsNumber()) return fallback;
  const glm::dvec2 value(pair.Get(0).GetNumberAsDouble(), pair.Get(1).GetNumberAsDouble());
  return std::isfinite(value.x) && std::isfinite(value.y) ? value : fallback;
}

// The base-colour texture's KHR_texture_transform (an atlas region, a
// repeat, a turn) applied to the texture coordinates, in the file's own
// coordinates: scale, then rotation, then offset. A positive rotation
// turns the coordinates as the extension's sample model and its readers
// take it (u' = u cos r + v sin r, v' = v cos r - u sin r): the matrix
// the extension's text gives turns the other way.
void ApplyGltfTextureTransform(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                               std::vector<float>& uvs) {
  const tinygltf::Value* found = GltfTextureTransform(model, primitive);
  if (found == nullptr || uvs.empty()) return;
  const tinygltf::Value& transform = *found;
  const glm::dvec2 offset = GltfTransformPair(transform, "offset", glm::dvec2(0.0));
  const glm::dvec2 scale = GltfTransformPair(transform, "scale", glm::dvec2(1.0));
  double rotation = 0.0;
  if (transform.Has("rotation") && transform.Get("rotation").IsNumber()) {
    rotation = transform.Get("rotation").GetNumberAsDouble();
  }
  if (!std::isfinite(rotation)) rotation = 0.0;
  const double c = std::cos(rotation);
  const double s = std::sin(rotation);
  for (size_t i = 0; i + 1 < uvs.size(); i += 2) {
    const double u = scale.x * uvs[i];
    const double v = scale.y * uvs[i + 1];
    uvs[i] = float(c * u + s * v + offset.x);
    uvs[i + 1] = float(c * v - s * u + offset.y);
  }
}

// The count the accessor claims, at most 2^40 (more than any memory
// holds, and small enough that the bytes of a primitive's claims cannot
// overflow); 0 for an index out of range.
uint64_t GltfClaimedCount(const tinygltf::Model& model, int accessor) {
  if (accessor < 0 || size_t(accessor) >= model.accessors.size()) return 0;
  return std::min<uint64_t>(model.accessors[size_t(accessor)].count, uint64_t{1} << 40);
}

uint64_t GltfClaimedAttributeCount(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                   const char* name) {
  const auto found = primitive.attributes.find(name);
  return found == primitive.attributes.end() ? 0 : GltfClaimedCount(model, found->second);
}

}  // namespace

uint64_t GltfPrimitiveGeometry::ClaimedBytes(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  const uint64_t vertices = GltfClaimedAttributeCount(model, primitive, "POSITION");
  const uint64_t corners = primitive.indices >= 0 ? GltfClaimedCount(model, primitive.indices) : vertices;
  // The corners, then the triangles made of them: as many for a list,
  // three a corner for a strip or a fan.
  const uint64_t triangleCorners = primitive.mode == TINYGLTF_MODE_TRIANGLES ? corners : 3 * corners;
  const std::string uvSet = GltfTextureCoordinateSet(model, primitive);
  const uint64_t floats = 3 * vertices + 2 * GltfClaimedAttributeCount(model, primitive, uvSet.c_str()) +
                          3 * GltfClaimedAttributeCount(model, primitive, "COLOR_0");
  return sizeof(float) * floats + sizeof(uint32_t) * (corners + triangleCorners);
}

bool GltfPrimitiveGeometry::IsSurface(const tinygltf::Primitive& primitive) {
  return primitive.mode == TINYGLTF_MODE_TRIANGLES || primitive.mode == TINYGLTF_MODE_TRIANGLE_STRIP ||
         primitive.mode == TINYGLTF_MODE_TRIANGLE_FAN;
}

const char* GltfPrimitiveGeometry::ModeName(int mode) {
  switch (mode) {
    case TINYGLTF_MODE_POINTS: return "points";
    case TINYGLTF_MODE_LINE: return "lines";
    case TINYGLTF_MODE_LINE_LOOP: return "line loop";
    case TINYGLTF_MODE_LINE_STRIP: return "line strip";
    case TINYGLTF_MODE_TRIANGLES: return "triangles";
    case TINYGLTF_MODE_TRIANGLE_STRIP: return "triangle strip";
    case TINYGLTF_MODE_TRIANGLE_FAN: return "triangle fan";
    default: return "unknown mode";
  }
}

bool GltfPrimitiveGeometry::Read(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                 std::string& error) {
  if (!IsSurface(primitive)) {
    error = std::string("a primitive of ") + ModeName(primitive.mode) + ", no surface";
    return false;
  }
  if (!ReadAttributes(model, primitive, error)) return false;
  std::vector<uint32_t> corners;
  if (primitive.indices >= 0) {
    if (!GltfAccessorData::Indices(model, primitive.indices, corners, error)) return false;
    const size_t count = VertexCount();
    const auto beyond = std::find_if(corners.begin(), corners.end(), [count](uint32_t i) { return i >= count; });
    if (beyond != corners.end()) {
      error = "index " + std::to_string(*beyond) + " beyond its primitive's " + std::to_string(count) + " vertices";
      return false;
    }
  } else {
    corners.resize(VertexCount());
    std::iota(corners.begin(), corners.end(), 0u);
  }
  Triangulate(primitive.mode, corners);
  image = GltfTextureImage(model, primitive);
  ApplyGltfTextureTransform(model, primitive, uvs);
  return true;
}

bool GltfPrimitiveGeometry::ReadAttributes(const tinygltf::Model& model, const tinygltf::Primitive& primitive,
                                           std::string& error) {
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) {
    error = "a primitive without positions";
    return false;
  }
  if (!GltfAccessorData::Floats(model, position->second, {TINYGLTF_TYPE_VEC3}, false, 3, positions, error)) {
    return false;
  }
  const auto uv = primitive.attributes.find(GltfTextureCoordinateSet(model, primitive));
  if (uv != primitive.attributes.end() &&
      !GltfAccessorData::Floats(model, uv->second, {TINYGLTF_TYPE_VEC2}, true, 2, uvs, error)) {
    return false;
  }
  const auto colour = primitive.attributes.find("COLOR_0");
  if (colour != primitive.attributes.end() &&
      !GltfAccessorData::Floats(model, colour->second, {TINYGLTF_TYPE_VEC3, TINYGLTF_TYPE_VEC4}, true, 3, colours,
                                error)) {
    return false;
  }
  if ((!uvs.empty() && uvs.size() / 2 != VertexCount()) || (!colours.empty() && colours.size() / 3 != VertexCount())) {
    error = "attributes of different counts";
    return false;
  }
  return true;
}

void GltfPrimitiveGeometry::Triangulate(int mode, const std::vector<uint32_t>& corners) {
  triangles.clear();
  leftOver = 0;
  const size_t n = corners.size();
  if (mode == TINYGLTF_MODE_TRIANGLES) {
    triangles.assign(corners.begin(), corners.begin() + std::ptrdiff_t(n - n % 3));
    leftOver = n % 3;
    return;
  }
  if (n < 3) {
    leftOver = n;
    return;
  }
  triangles.reserve(3 * (n - 2));
  for (size_t i = 0; i + 2 < n; ++i) {
    if (mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
      triangles.insert(triangles.end(), {corners[i], corners[i + 1 + i % 2], corners[i + 2 - i % 2]});
    } else {
      triangles.insert(triangles.end(), {corners[i + 1], corners[i + 2], corners[0]});
    }
  }
}
