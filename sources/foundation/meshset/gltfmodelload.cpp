#include "foundation/meshset/gltfmodelload.h"

#include <stb/stb_image.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/meshset/gltffileaccess.h"
#include "foundation/meshset/gltfmodelcheck.h"
#include "foundation/voxels/raster/picturebounds.h"
#include "misc/memorybudget.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "taskmanager/assemblythreads.h"

namespace {

// RGBA of 16-bit samples, the most a decoded image holds a pixel.
constexpr uint64_t kGlbLargestTexel = 8;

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


// The whole file; false with the reason when it cannot be read or is
// larger than the parser takes or the memory budget allows.
bool ReadGltfFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  std::ifstream in(NQ::FileSystem::GetNativePathString(path), std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? std::streamoff(in.tellg()) : std::streamoff(-1);
  if (size < 0) {
    error = "the file cannot be opened";
    return false;
  }
  if (uint64_t(size) > std::min<uint64_t>(UINT_MAX, MemoryBudget::Bytes())) {
    error = "the file is larger than the memory a model may take";
    return false;
  }
  bytes.resize(size_t(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  if (!in) error = "the file cannot be read whole";
  return bool(in);
}

// Whether the model requires an extension that changes how its geometry is
// stored (compressed or quantized), which the reader does not decode; the
// parser itself does not look.
bool GltfNeedsUnreadExtension(const tinygltf::Model& model, std::string& error) {
  for (const std::string& extension : model.extensionsRequired) {
    if (extension == "KHR_draco_mesh_compression" || extension == "EXT_meshopt_compression" ||
        extension == "KHR_mesh_quantization") {
      error = "the model needs the glTF extension " + extension + ", which is not read";
      return true;
    }
  }
  return false;
}

// The version word of a binary model's header, as text; empty when the
// file is too short to hold one (the parser refuses it then).
std::string GlbVersion(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 8) return {};
  uint32_t word = 0;
  std::memcpy(&word, bytes.data() + 4, sizeof word);  // little-endian, as the file is
  return std::to_string(word);
}

// glTF 1.0 models keep their scene in another layout, which the parser
// reads as an empty 2.0 model: refused by their version (a binary one's
// header word, a text one's asset version).
bool IsOtherGltfVersion(const std::string& version, std::string& error) {
  if (version.empty() || version[0] == '2') return false;
  error = "the model is glTF version " + version + "; only glTF 2.0 models are read";
  return true;
}

}  // namespace

bool LoadGltfModel(const std::string& path, tinygltf::Model& model, bool& binary, std::string& error) {
  std::vector<uint8_t> bytes;
  binary = false;
  if (!ReadGltfFile(path, bytes, error)) return false;
  binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
  if (binary && IsOtherGltfVersion(GlbVersion(bytes), error)) return false;
  GltfFileAccess files(path);
  if (!files.Admit(GltfFileAccess::JsonText(bytes), error)) return false;
  tinygltf::TinyGLTF loader;
  loader.SetFsCallbacks(files.Callbacks());
  std::vector<GlbPendingImage> pendingImages;
  loader.SetImageLoader(KeepGlbImageForLater, &pendingImages);
  std::string warning;
  const bool parsed =
      binary ? loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), unsigned(bytes.size()),
                                           files.BaseFolder(), tinygltf::REQUIRE_VERSION)
             : loader.LoadASCIIFromString(&model, &error, &warning, reinterpret_cast<const char*>(bytes.data()),
                                          unsigned(bytes.size()), files.BaseFolder(), tinygltf::REQUIRE_VERSION);
  if (!warning.empty()) Log(0, "Warn: %s\n", warning.c_str());
  // Checked whether or not the parse went through: the parser reads the
  // required extensions first and may then fail on the data they encode.
  if (GltfNeedsUnreadExtension(model, error) || IsOtherGltfVersion(model.asset.version, error))
    return false;
  return parsed && DecodeGlbImages(model, pendingImages, error) && CheckGltfModelData(model, error);
}
