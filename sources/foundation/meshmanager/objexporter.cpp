#include "foundation/meshmanager/objexporter.h"

#include <lz4.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "pngencoder.h"
#include "projectfileio/meshrecordstore.h"

namespace {

// Bytes of OBJ text gathered before they are written.
constexpr size_t kObjExportFlushBytes = 1 << 16;

// Lines of one output file, written in chunks.
class ObjExportText {
 public:
  explicit ObjExportText(const boost::filesystem::path& path)
      : m_file(NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir)) {}
  bool Valid() const { return m_file.Valid(); }
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[160];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    m_text.append(line, size_t(std::max(0, std::min(length, int(sizeof(line)) - 1))));
    if (m_text.size() >= kObjExportFlushBytes) Flush();
  }
  bool Flush() {
    m_ok = m_ok && m_file.Valid() && m_file.Write(m_text.data(), m_text.size());
    m_text.clear();
    return m_ok;
  }

 private:
  NQ::FileHandle m_file;
  std::string m_text;
  bool m_ok = true;
};

// The texture record's pixels; an empty raster when it does not unpack to
// its size.
Raster UnpackExportTexture(const MeshTextureRecord& record) {
  const Raster::DataType type = static_cast<Raster::DataType>(record.dataType);
  const uint64_t length = Raster::GetLengthFor(type, record.size);
  int32_t header[2] = {0, 0};
  if (record.packedData.size() < 8 || length == 0) return {};
  std::memcpy(header, record.packedData.data(), 8);
  const char* payload = reinterpret_cast<const char*>(record.packedData.data()) + 8;
  const size_t available = record.packedData.size() - 8;
  if (header[1] < 0 || uint64_t(header[1]) != length) return {};
  std::shared_ptr<uint8_t[]> data(new uint8_t[length]);
  const bool raw = header[0] == -1 && available >= length;
  if (raw) std::memcpy(data.get(), payload, length);
  const bool unpacked = raw || (header[0] > 0 && size_t(header[0]) <= available &&
                                LZ4_decompress_safe(payload, reinterpret_cast<char*>(data.get()), header[0],
                                                    header[1]) == header[1]);
  return unpacked ? Raster::ConstructFromData(type, record.size, data) : Raster();
}

// The layers side by side, as 8-bit RGB, written as a PNG and read back.
bool WriteExportPng(const Raster& texture, const boost::filesystem::path& path) {
  const glm::ivec3 size = texture.GetSize();
  Raster strip = Raster::ConstructEmpty(texture.GetDataType(), glm::ivec3(size.x * size.z, size.y, 1));
  for (int layer = 0; layer < size.z; ++layer) {
    strip.Place(texture.Crop(glm::ivec3(0, 0, layer), glm::ivec3(size.x, size.y, 1)), glm::ivec3(layer * size.x, 0, 0));
  }
  const Raster rgb = MaterialTextureImages::ConvertToType(strip, Raster::RGB8);
  if (rgb.GetDataType() != Raster::RGB8 || !rgb.Valid()) return false;
  const Raster bottomUp = rgb.MirrorY();
  const std::string png = EncodePng(bottomUp.GetData(), size.x * size.z, size.y);
  NQ::FileHandle file = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir);
  const bool written = !png.empty() && file.Valid() && file.Write(png.data(), png.size());
  file = NQ::FileHandle();
  const NQ::FileHandle check = NQ::FileSystem::OpenFile(path, NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  return written && check.Valid() && check.GetSize() == png.size();
}

}  // namespace

ObjExporter::OutputFiles ObjExporter::FilesFor(const boost::filesystem::path& output) {
  OutputFiles files;
  files.obj = output.has_extension() ? boost::filesystem::path(output).replace_extension(".obj") : output;
  files.mtl = boost::filesystem::path(files.obj).replace_extension(".mtl");
  files.png = files.mtl.parent_path() / boost::filesystem::path(files.mtl.stem()).replace_extension(".png");
  return files;
}

ObjExporter::ObjExporter(MeshManager& manager) : m_manager(manager) {}

bool ObjExporter::Step(bool counts) {
  if (counts) {
    ++m_stepsDone;
    m_manager.SetMeshIOProgress(float(m_stepsDone) / float(m_stepsTotal) * 100.0f);
  }
  if (!m_manager.TakeMeshIOCancel()) return true;
  m_manager.SetMeshIOProgress(100.0f);
  return false;
}

bool ObjExporter::Run(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs) {
  const size_t pairs = std::min(names.size(), outputs.size());
  for (size_t i = 0; i < pairs; ++i) {
    const glm::ivec2 meta = m_manager.GetDB().GetExperimentValue("meshMeta::" + names[i], glm::ivec2(0));
    m_stepsTotal += uint64_t(std::max(meta.x, 0)) + uint64_t(std::max(meta.y, 0));
  }
  std::unique_ptr<NQ::ZipReader> archive = m_manager.OpenMeshArchive();
  bool complete = true;
  for (size_t i = 0; i < pairs; ++i) {
    m_manager.AdvanceMeshIO(names[i]);
    const MeshResult result = ExportOne(names[i], FilesFor(outputs[i]), archive.get());
    if (result == MeshResult::kFailed || result == MeshResult::kCancelled) return false;
    complete = complete && result == MeshResult::kWritten;
  }
  if (m_stepsDone >= m_stepsTotal) m_manager.SetMeshIOProgress(100.0f);
  return complete;
}

ObjExporter::MeshResult ObjExporter::ExportOne(const std::string& name, const OutputFiles& files,
                                               NQ::ZipReader* archive) {
  const MeshRecordStore store(m_manager.GetDB(), m_manager.GetMeshFolder());
  MeshDataRecord record;
  if (!MeshRecordStore::IsValidMeshName(name, "Exporting a mesh") ||
      store.FindGeometry(archive, name, record) == MeshRecordStore::Source::kNone) {
    Log(1, "The mesh %s has no stored geometry; it is not exported", name.c_str());
    return MeshResult::kSkipped;
  }
  const bool noCancel = false;
  // The export never picks the mesh: no collision mesh.
  const bool collision = false;
  SurfaceMesh mesh(record, name, noCancel, collision);
  if (!mesh.IsLoaded()) {
    Log(1, "The stored geometry of mesh %s does not read; it is not exported", name.c_str());
    return MeshResult::kSkipped;
  }
  const boost::filesystem::path folder = files.obj.parent_path();
  if (!folder.empty() && !NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) NQ::FileSystem::MkDir(folder);
  ObjExportText obj(files.obj);
  if (!obj.Valid()) return MeshResult::kFailed;
  ObjExportText mtl(files.mtl);
  obj.Add("mtllib %s\n", files.mtl.filename().string().c_str());
  MeshTextureRecord material;
  Raster texture;
  const int stride = mesh.GetStride();
  if (stride > 5 && store.FindMaterial(archive, name, material) != MeshRecordStore::Source::kNone &&
      material.size.z > 0) {
    texture = UnpackExportTexture(material);
  }
  const bool textured = texture.Valid() && texture.GetLength() > 0;
  if (textured) {
    if (!WriteExportPng(texture, files.png)) {
      Log(1, "The texture of mesh %s cannot be written to %s", name.c_str(), files.png.string().c_str());
      return MeshResult::kFailed;
    }
    mtl.Add("newmtl mtl0\nmap_Kd %s\n", files.png.filename().string().c_str());
  } else {
    const glm::vec3 colour = m_manager.GetDB().GetExperimentValue("meshColors::" + name, glm::vec3(255.0f)) / 255.0f;
    mtl.Add("newmtl mtl0\nKd %.3f %.3f %.3f\n", colour.x, colour.y, colour.z);
  }
  mtl.Flush();
  const float* vertices = mesh.GetVertices();
  const int32_t count = mesh.GetVertexCount();
  for (int32_t v = 0; v < count; ++v) {
    const float* at = vertices + size_t(v) * stride;
    obj.Add("v %f %f %f\n", at[0], at[1], at[2]);
    if (!Step(!textured)) return obj.Flush(), MeshResult::kCancelled;
  }
  const float layers = float(std::max(texture.GetSize().z, 1));
  for (int32_t v = 0; textured && v < count; ++v) {
    const float* at = vertices + size_t(v) * stride;
    const float* uv = at + (stride == 7 ? 5 : 4);
    const int8_t layer = reinterpret_cast<const int8_t*>(at + 3)[3];
    const float u = layers > 1.0f ? (float(layer) + uv[0]) / layers : uv[0];
    obj.Add("vt %f %f\n", u, 1.0f - uv[1]);
    if (!Step(true)) return obj.Flush(), MeshResult::kCancelled;
  }
  obj.Add("usemtl mtl0\n");
  const int32_t indexCount = mesh.GetIndexCount();
  for (int32_t i = 0; i + 2 < indexCount; i += 3) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = 1 + (mesh.GetIndices16() ? mesh.GetIndices16()[i + k] : mesh.GetIndices32()[i + k]);
    if (textured) {
      obj.Add("f %u/%u %u/%u %u/%u\n", c[0], c[0], c[1], c[1], c[2], c[2]);
    } else {
      obj.Add("f %u %u %u\n", c[0], c[1], c[2]);
    }
    if (!Step(true)) return obj.Flush(), MeshResult::kCancelled;
  }
  return obj.Flush() ? MeshResult::kWritten : MeshResult::kFailed;
}
