#pragma once
// LoadGltfModel: a glTF 2.0 file, binary (.glb, told by its magic) or text
// (.gltf), parsed and checked. The buffers and images it names outside
// itself are read only when GltfFileAccess admits them (files of the
// model's own folder; data: URIs need none); its embedded images are
// decoded several at once after parsing, each header's size checked
// against PictureBounds first; then CheckGltfModelData checks every index
// and byte range. A file larger than the memory budget is not read, nor one
// that requires compressed or quantized geometry (Draco, meshopt,
// KHR_mesh_quantization).
//
// Threads: the caller's; the image decoding uses threads of its own.
#include <string>

namespace tinygltf {
class Model;
}

// False with the reason in `error` (the parser's own text, or the check's);
// `binary` tells which kind of file it was, as far as it could be read.
bool LoadGltfModel(const std::string& path, tinygltf::Model& model, bool& binary, std::string& error);
