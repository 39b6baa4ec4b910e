/*
 * Turns the raw bytes behind a glTF accessor into flat vectors of floats or indices. GltfSourceOf
 * first works out where element 0 lies and how far apart the elements are; the loops in Floats and
 * Indices then step through them, decoding each component as a double. Floats lays the sparse
 * replacements over the dense values as a second pass, so that order matters. Positions in the
 * model are used unchecked here, so the model must have been validated before either function
 * runs.
 */
#include "foundation/meshset/gltfaccessordata.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>

#include "misc/memorybudget.h"

namespace {

// Copies the bytes rather than casting the pointer, because an accessor's offset and stride need
// not leave `at` aligned for T.
template <typename T>
T GltfLoad(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));  // little-endian host
  return value;
}

// One component as a number; integers as stored (the caller scales).
double GltfComponent(const uint8_t* at, int componentType) {
  // A double holds each 8, 16 and 32 bit integer exactly, so Indices can pass 32-bit vertex
  // numbers through here without rounding. Any type not listed is read as eight bytes of double.
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return GltfLoad<int8_t>(at);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return GltfLoad<uint8_t>(at);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return GltfLoad<int16_t>(at);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return GltfLoad<uint16_t>(at);
    case TINYGLTF_COMPONENT_TYPE_INT: return GltfLoad<int32_t>(at);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return GltfLoad<uint32_t>(at);
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return GltfLoad<float>(at);
    default: return GltfLoad<double>(at);
  }
}

// What a normalized integer component's largest value stands for as 1.
double GltfNormalizedScale(int componentType) {
  switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return 127.0;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 255.0;
    case TINYGLTF_COMPONENT_TYPE_SHORT: return 32767.0;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 65535.0;
    default: return 1.0;
  }
}

bool GltfIsFloating(int componentType) {
  return componentType == TINYGLTF_COMPONENT_TYPE_FLOAT || componentType == TINYGLTF_COMPONENT_TYPE_DOUBLE;
}

// The element size of the accessor, and where its element i starts in its
// view (nullptr for an accessor without a view).
struct GltfSource {
  // Null tells Floats to leave its zeros in place.
  const uint8_t* first = nullptr;
  size_t stride = 0;
  size_t elementBytes = 0;
};

// For an interleaved view with byteStride 32 and a VEC3 of floats, elementBytes is 3 x 4 = 12 and
// stride is 32, so element 2 starts 64 bytes after `first`. A byteStride of 0 means the elements
// are packed, and the stride stays at elementBytes.
GltfSource GltfSourceOf(const tinygltf::Model& model, const tinygltf::Accessor& accessor) {
  GltfSource source;
  source.elementBytes = size_t(tinygltf::GetNumComponentsInType(uint32_t(accessor.type))) *
                        size_t(tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType)));
  source.stride = source.elementBytes;
  if (accessor.bufferView < 0) return source;
  const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
  if (view.byteStride != 0) source.stride = view.byteStride;
  source.first = model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
  return source;
}

// Serves the two sparse parts, which carry their own view and offset; the accessor's byteOffset
// does not apply to them.
const uint8_t* GltfViewBytes(const tinygltf::Model& model, int view, size_t offset) {
  const tinygltf::BufferView& v = model.bufferViews[size_t(view)];
  return model.buffers[size_t(v.buffer)].data.data() + v.byteOffset + offset;
}

std::string GltfAccessorName(int accessor) { return "accessor " + std::to_string(accessor); }

// Writes element `element` (at `at`) into `out` as `components` floats.
void GltfPutElement(const uint8_t* at, const tinygltf::Accessor& accessor, int components, size_t element,
                    std::vector<float>& out) {
  const size_t componentBytes = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType)));
  const double scale = GltfNormalizedScale(accessor.componentType);
  // Only the first `components` of the element are read, so a fourth value of a VEC4 is skipped
  // when three are asked for. A normalized unsigned byte of 51 becomes 51 / 255 = 0.2; floats pass
  // unscaled.
  for (int c = 0; c < components; ++c) {
    const double value = GltfComponent(at + size_t(c) * componentBytes, accessor.componentType);
    out[element * size_t(components) + size_t(c)] =
        float(GltfIsFloating(accessor.componentType) ? value : std::max(value / scale, -1.0));
  }
}

}  // namespace

namespace GltfAccessorData {

bool Floats(const tinygltf::Model& model, int index, const std::vector<int>& types, bool integers, int components,
            std::vector<float>& out, std::string& error) {
  const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
  // The type must be listed and also wide enough, or GltfPutElement would read past the end of an
  // element.
  const bool typeAllowed = std::find(types.begin(), types.end(), accessor.type) != types.end() &&
                           tinygltf::GetNumComponentsInType(uint32_t(accessor.type)) >= components;
  const bool floating = accessor.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT;
  const bool normalized = integers && accessor.normalized &&
                          (accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                           accessor.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT);
  if (!typeAllowed || !(floating || normalized)) {
    error = GltfAccessorName(index) + " of an unsupported component type or type (quantized data is not read)";
    return false;
  }
  // Dividing the budget instead of multiplying the count keeps a huge count from overflowing. With
  // a budget of 1200 bytes and 3 components, 1200 / 4 / 3 = 100 elements are the most accepted.
  if (accessor.count > MemoryBudget::Bytes() / sizeof(float) / size_t(components)) {
    error = GltfAccessorName(index) + " of " + std::to_string(accessor.count) +
            " elements, more than the memory budget holds";
    return false;
  }
  const GltfSource source = GltfSourceOf(model, accessor);
  // Replaces whatever `out` held. The zeros matter for an accessor without a view, whose elements
  // are all zero until the sparse part fills some in.
  out.assign(accessor.count * size_t(components), 0.0f);
  for (size_t i = 0; source.first != nullptr && i < accessor.count; ++i) {
    GltfPutElement(source.first + i * source.stride, accessor, components, i, out);
  }
  if (!accessor.sparse.isSparse) return true;
  const auto& sparse = accessor.sparse;
  const uint8_t* sparseIndices = GltfViewBytes(model, sparse.indices.bufferView, sparse.indices.byteOffset);
  const uint8_t* sparseValues = GltfViewBytes(model, sparse.values.bufferView, sparse.values.byteOffset);
  const size_t indexBytes = size_t(tinygltf::GetComponentSizeInBytes(uint32_t(sparse.indices.componentType)));
  for (size_t k = 0; k < size_t(sparse.count); ++k) {
    // The stored index picks the element to overwrite and must be below accessor.count, since it
    // goes straight into a position in `out`.
    const auto element = size_t(GltfComponent(sparseIndices + k * indexBytes, sparse.indices.componentType));
    // Sparse values lie packed, so they advance by elementBytes and not by the stride of the dense
    // view.
    GltfPutElement(sparseValues + k * source.elementBytes, accessor, components, element, out);
  }
  return true;
}

// Expects an accessor with a view, as each index is read from it. `out` is left as it was when the
// count is refused.
bool Indices(const tinygltf::Model& model, int index, std::vector<uint32_t>& out, std::string& error) {
  const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
  if (accessor.count > MemoryBudget::Bytes() / sizeof(uint32_t)) {
    error = GltfAccessorName(index) + " of more indices than the memory budget holds";
    return false;
  }
  const GltfSource source = GltfSourceOf(model, accessor);
  out.resize(accessor.count);
  for (size_t i = 0; i < accessor.count; ++i) {
    out[i] = uint32_t(GltfComponent(source.first + i * source.stride, accessor.componentType));
  }
  return true;
}

}  // namespace GltfAccessorData
