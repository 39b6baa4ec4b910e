#include "foundation/meshset/glbreader.h"

#include <stb/stb_image.h>
#include <tiny_gltf.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "foundation/meshset/gltfmodelcheck.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/surfacemesh.h"
#include "taskmanager/assemblythreads.h"
#include "foundation/voxels/raster/picturebounds.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"

namespace {

// RGBA of 16-bit samples, the most a decoded image holds a pixel.
constexpr uint64_t kGlbLargestTexel = 8;

// An accessor's elements as checked byte positions.
struct GlbElements {
  const uint8_t* first = nullptr;
  size_t stride = 0;
  size_t count = 0;
  int componentType = 0;
  const uint8_t* At(size_t i) const { return first + i * stride; }
};

// Whether `accessor` holds `components` x componentType per element within
// its buffer; fills `out`. The reason goes to `error`.
bool CheckGlbAccessor(const tinygltf::Model& model, int index, int type, const std::vector<int>& componentTypes,
                      GlbElements& out, std::string& error) {
  if (index < 0 || size_t(index) >= model.accessors.size()) {
    error = "accessor index out of range";
    return false;
  }
  const tinygltf::Accessor& accessor = model.accessors[size_t(index)];
  const bool typeOk = accessor.type == type;
  bool componentOk = false;
  for (const int c : componentTypes) componentOk = componentOk || accessor.componentType == c;
  if (!typeOk || !componentOk) {
    error = "accessor " + std::to_string(index) + " of an unsupported component type or type";
    return false;
  }
  if (accessor.sparse.isSparse || accessor.bufferView < 0 || size_t(accessor.bufferView) >= model.bufferViews.size()) {
    error = "accessor " + std::to_string(index) + " without a plain buffer view";
    return false;
  }
  const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
  if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
    error = "buffer view of accessor " + std::to_string(index) + " names no buffer";
    return false;
  }
  const size_t elementBytes = size_t(tinygltf::GetNumComponentsInType(uint32_t(type))) *
                              size_t(tinygltf::GetComponentSizeInBytes(uint32_t(accessor.componentType)));
  const size_t stride = view.byteStride != 0 ? view.byteStride : elementBytes;
  const size_t bufferSize = model.buffers[size_t(view.buffer)].data.size();
  const size_t start = view.byteOffset + accessor.byteOffset;
  const size_t span = accessor.count == 0 ? 0 : (accessor.count - 1) * stride + elementBytes;
  if (stride < elementBytes || view.byteOffset > bufferSize || accessor.byteOffset > view.byteLength ||
      span > view.byteLength - accessor.byteOffset || view.byteLength > bufferSize - view.byteOffset ||
      (accessor.count > 0 && (accessor.count - 1) > (SIZE_MAX - elementBytes) / stride) || start > bufferSize) {
    error = "accessor " + std::to_string(index) + " outside its buffer";
    return false;
  }
  out = {model.buffers[size_t(view.buffer)].data.data() + start, stride, accessor.count, accessor.componentType};
  return true;
}

uint32_t ReadGlbIndex(const GlbElements& indices, size_t i) {
  const uint8_t* at = indices.At(i);
  if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) return *at;
  if (indices.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
    uint16_t value = 0;
    std::memcpy(&value, at, 2);
    return value;
  }
  uint32_t value = 0;
  std::memcpy(&value, at, 4);
  return value;
}

// The image index of the primitive's base-colour texture; -1 when none.
int GlbTextureImage(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
  if (primitive.material < 0 || size_t(primitive.material) >= model.materials.size()) return -1;
  const int texture = model.materials[size_t(primitive.material)].pbrMetallicRoughness.baseColorTexture.index;
  if (texture < 0 || size_t(texture) >= model.textures.size()) return -1;
  return model.textures[size_t(texture)].source;
}

// The checked accessors of one mesh's first primitive.
struct GlbPrimitive {
  GlbElements indices;
  GlbElements positions;
  GlbElements uvs;
  GlbElements colours;
  bool hasUvs = false;
  bool hasColours = false;
  int image = -1;
};

bool CheckGlbPrimitive(const tinygltf::Model& model, const tinygltf::Mesh& mesh, GlbPrimitive& out,
                       std::string& error) {
  if (mesh.primitives.empty()) {
    error = "a mesh without primitives";
    return false;
  }
  const tinygltf::Primitive& primitive = mesh.primitives.front();
  const auto position = primitive.attributes.find("POSITION");
  if (position == primitive.attributes.end()) {
    error = "a primitive without positions";
    return false;
  }
  for (const auto& [name, accessor] : primitive.attributes) {
    if (accessor < 0) {
      error = "attribute " + name + " with a negative accessor";
      return false;
    }
  }
  if (!CheckGlbAccessor(model, primitive.indices, TINYGLTF_TYPE_SCALAR,
                        {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                         TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                        out.indices, error) ||
      !CheckGlbAccessor(model, position->second, TINYGLTF_TYPE_VEC3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, out.positions,
                        error)) {
    return false;
  }
  const auto uv = primitive.attributes.find("TEXCOORD_0");
  out.hasUvs = uv != primitive.attributes.end();
  if (out.hasUvs && !CheckGlbAccessor(model, uv->second, TINYGLTF_TYPE_VEC2, {TINYGLTF_COMPONENT_TYPE_FLOAT},
                                      out.uvs, error)) {
    return false;
  }
  const auto colour = primitive.attributes.find("COLOR_0");
  out.hasColours = colour != primitive.attributes.end() && size_t(colour->second) < model.accessors.size() &&
                   model.accessors[size_t(colour->second)].type == TINYGLTF_TYPE_VEC3;
  if (out.hasColours &&
      !CheckGlbAccessor(model, colour->second, TINYGLTF_TYPE_VEC3,
                        {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_FLOAT}, out.colours, error)) {
    return false;
  }
  if ((out.hasUvs && out.uvs.count != out.positions.count) ||
      (out.hasColours && out.colours.count != out.positions.count)) {
    error = "attributes of different counts";
    return false;
  }
  for (size_t i = 0; i < out.indices.count; ++i) {
    if (ReadGlbIndex(out.indices, i) >= out.positions.count) {
      error = "an index beyond its primitive's positions";
      return false;
    }
  }
  out.image = GlbTextureImage(model, primitive);
  if (out.image >= ObjReader::kMaxTextureLayers) {
    error = "an image index beyond the texture layers";
    return false;
  }
  return true;
}

Raster GlbImageRaster(const tinygltf::Image& image) {
  const int channels = image.component >= 1 && image.component <= 3 ? image.component : 4;
  static const Raster::DataType kGlbTypes8[] = {Raster::R8, Raster::RG8, Raster::RGB8, Raster::RGBA8};
  static const Raster::DataType kGlbTypes16[] = {Raster::R16, Raster::RG16, Raster::RGB16, Raster::RGBA16};
  const Raster::DataType type = image.bits == 16 ? kGlbTypes16[channels - 1] : kGlbTypes8[channels - 1];
  const glm::ivec3 size(image.width, image.height, 1);
  const uint64_t length = Raster::GetLengthFor(type, size);
  if (image.width <= 0 || image.height <= 0 || length == 0 || image.image.size() < length) return {};
  std::shared_ptr<uint8_t[]> data(new uint8_t[length]);
  std::memcpy(data.get(), image.image.data(), length);
  return Raster::ConstructFromData(type, size, data);
}

// An image in a buffer view that the parser was told to leave undecoded:
// its index and the size the file gives for it (0 when none).
struct GlbPendingImage {
  int index = 0;
  int width = 0;
  int height = 0;
};

// Whether the picture's header claims a size that may be decoded (the
// decoder allocates it whole); false with the reason in `error`.
bool GlbImageSizeAllowed(const unsigned char* bytes, int size, int index, std::string& error) {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::string reason;
  if (stbi_info_from_memory(bytes, size, &width, &height, &channels) == 0 ||
      PictureBounds::Allowed(width, height, kGlbLargestTexel, reason)) {
    return true;
  }
  error = "image " + std::to_string(index) + ": " + reason;
  return false;
}

// The parser's image callback: images in buffer views are kept for
// DecodeGlbImages, the others (data URIs, files) decoded at once as the
// parser's own callback would.
bool KeepGlbImageForLater(tinygltf::Image* image, const int index, std::string* error, std::string* warning, int width,
                          int height, const unsigned char* bytes, int size, void* pending) {
  if (image->bufferView < 0) {
    return GlbImageSizeAllowed(bytes, size, index, *error) &&
           tinygltf::LoadImageData(image, index, error, warning, width, height, bytes, size, nullptr);
  }
  static_cast<std::vector<GlbPendingImage>*>(pending)->push_back({index, width, height});
  return true;
}

// Decodes one kept image into the model; false with the reason in `error`.
bool DecodeGlbImage(tinygltf::Model& model, const GlbPendingImage& pending, std::string& error) {
  tinygltf::Image& image = model.images[size_t(pending.index)];
  const tinygltf::BufferView& view = model.bufferViews[size_t(image.bufferView)];
  const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
  if (view.byteOffset > data.size() || view.byteLength > data.size() - view.byteOffset ||
      view.byteLength > size_t(INT_MAX)) {
    error = "image " + std::to_string(pending.index) + " outside its buffer";
    return false;
  }
  if (!GlbImageSizeAllowed(data.data() + view.byteOffset, int(view.byteLength), pending.index, error)) return false;
  std::string warning;
  return tinygltf::LoadImageData(&image, pending.index, &error, &warning, pending.width, pending.height,
                                 data.data() + view.byteOffset, int(view.byteLength), nullptr);
}

// Decodes the kept images, several at once (the parser decodes one after
// the other, a good part of a small file's import); false with the first
// failing image's reason in `error`, as the parser would have stopped.
bool DecodeGlbImages(tinygltf::Model& model, const std::vector<GlbPendingImage>& pending, std::string& error) {
  std::vector<std::string> errors(pending.size());
  std::vector<char> decoded(pending.size(), 0);
  AssemblyThreads::Run(pending.size(), AssemblyThreads::Count(0, pending.size(), 2),
                       [&](size_t i) { decoded[i] = DecodeGlbImage(model, pending[i], errors[i]); });
  for (size_t i = 0; i < pending.size(); ++i) {
    if (decoded[i]) continue;
    error = errors[i];
    return false;
  }
  return true;
}

}  // namespace

GlbReader::GlbReader(SurfaceMesh& mesh, ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder)
    : MeshFileReader(mesh, db, meshFolder) {}

bool GlbReader::Read(const std::string& path) {
  m_mesh.PrepareImport(0, 0, false, false);
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string error;
  std::string warning;
  std::vector<GlbPendingImage> pendingImages;
  loader.SetImageLoader(KeepGlbImageForLater, &pendingImages);
  const std::string file = NQ::FileSystem::GetNativePathString(path);
  bool ok = loader.LoadBinaryFromFile(&model, &error, &warning, file, tinygltf::REQUIRE_VERSION);
  if (!warning.empty()) Log(0, "Warn: %s\n", warning.c_str());
  ok = ok && DecodeGlbImages(model, pendingImages, error) && CheckGltfModel(model, error);
  std::vector<GlbPrimitive> primitives(model.meshes.size());
  size_t vertexCount = 0;
  size_t indexCount = 0;
  bool allTextured = !model.meshes.empty();
  bool allColoured = !model.meshes.empty();
  bool allUvs = !model.meshes.empty();
  for (size_t m = 0; ok && m < model.meshes.size(); ++m) {
    ok = CheckGlbPrimitive(model, model.meshes[m], primitives[m], error);
    vertexCount += primitives[m].positions.count;
    indexCount += primitives[m].indices.count;
    allTextured = allTextured && primitives[m].image >= 0;
    allColoured = allColoured && primitives[m].hasColours;
    allUvs = allUvs && primitives[m].hasUvs;
  }
  if (ok && !model.textures.empty() && model.textures.front().source >= 0 &&
      size_t(model.textures.front().source) >= model.images.size()) {
    ok = false;
    error = "texture 0 names no image";
  }
  if (!ok) return Refuse("Failed reading GLB file: " + m_mesh.GetName() + " ; " + error);
  if (vertexCount == 0 || indexCount == 0) return Refuse("no triangles");
  const bool hasUvs = allUvs && !model.textures.empty();
  std::vector<glm::vec3> positions(vertexCount);
  std::vector<uint32_t> indices(indexCount);
  std::vector<float> uvs(hasUvs ? 2 * vertexCount : 0);
  std::vector<uint8_t> colours(allColoured ? 3 * vertexCount : 0, 255);
  std::vector<uint8_t> layers(allTextured ? vertexCount : 0, 0);
  size_t base = 0;
  size_t indexBase = 0;
  for (const GlbPrimitive& primitive : primitives) {
    for (size_t i = 0; i < primitive.indices.count; ++i) {
      const uint32_t index = uint32_t(base + ReadGlbIndex(primitive.indices, i));
      indices[indexBase + i] = index;
      if (allTextured) layers[index] = uint8_t(primitive.image);
    }
    for (size_t v = 0; v < primitive.positions.count; ++v) {
      std::memcpy(&positions[base + v], primitive.positions.At(v), 12);
      if (hasUvs) {
        float uv[2];
        std::memcpy(uv, primitive.uvs.At(v), 8);
        uvs[2 * (base + v)] = uv[0];
        uvs[2 * (base + v) + 1] = 1.0f - uv[1];
      }
      for (int c = 0; allColoured && c < 3; ++c) {
        float value = 0.0f;
        if (primitive.colours.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT) {
          std::memcpy(&value, primitive.colours.At(v) + 4 * c, 4);
          colours[3 * (base + v) + c] = static_cast<uint8_t>(value * 255.0f);
        } else {
          colours[3 * (base + v) + c] = primitive.colours.At(v)[c];
        }
      }
    }
    base += primitive.positions.count;
    indexBase += primitive.indices.count;
  }
  if (!StoreGeometry(positions, indices, colours, uvs, layers)) return false;
  if (!hasUvs || model.textures.front().source < 0) return true;
  const Raster first = GlbImageRaster(model.images[size_t(model.textures.front().source)]);
  if (!first.Valid()) return true;
  Raster texture = first;
  if (allTextured) {
    std::vector<Raster> images;
    for (const tinygltf::Image& image : model.images) images.push_back(GlbImageRaster(image));
    texture = MaterialTextureImages::Stack(images, first.GetDataType());
    if (!texture.Valid()) return true;
    Log(0, "material texture images combined");
  }
  m_mesh.SaveMaterials(texture, m_db, m_meshFolder);
  return true;
}
