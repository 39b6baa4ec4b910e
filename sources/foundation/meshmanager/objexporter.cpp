#include "foundation/meshmanager/objexporter.h"

#include <lz4.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshset/materialtextureimages.h"
#include "foundation/meshset/surfacemesh.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqzipreader.h"
#include "pngencoder.h"
#include "projectfileio/meshrecordstore.h"

namespace {

// Bytes of OBJ text gathered before they are written.
constexpr size_t kObjExportFlushBytes = 1 << 16;

// Where an output file is written before it takes its name: beside it, so
// that the rename stays on one file system, and hidden.
boost::filesystem::path ScratchBeside(const boost::filesystem::path& path) {
  return path.parent_path() / ("." + path.filename().string() + ".exporting");
}

// Lines of one output file, written in chunks beside it and given its name
// by Keep once whole: an export that fails or is cancelled leaves a file
// already there as it was, and no part of the new one.
class ObjExportText {
 public:
  explicit ObjExportText(const boost::filesystem::path& path)
      : m_path(path),
        m_scratch(ScratchBeside(path)),
        m_file(NQ::FileSystem::OpenFile(m_scratch, NQ::IFile::FILE_WRITE, NQ::Location::WorkingDir)) {}
  ~ObjExportText() {
    if (m_kept) return;
    m_file.Close();
    NQ::FileSystem::Delete(m_scratch, NQ::Location::WorkingDir);
  }
  ObjExportText(const ObjExportText&) = delete;
  ObjExportText& operator=(const ObjExportText&) = delete;

  bool Valid() const { return m_file.Valid(); }
  // Lines longer than a vertex's (a long file name) are formatted again at
  // their own length rather than cut, which would lose their line end.
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[160];
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length >= int(sizeof(line))) {
      std::string longer(size_t(length) + 1, '\0');
      std::vsnprintf(longer.data(), longer.size(), format, again);
      m_text.append(longer.data(), size_t(length));
    } else if (length > 0) {
      m_text.append(line, size_t(length));
    }
    va_end(again);
    if (m_text.size() >= kObjExportFlushBytes) Flush();
  }
  // The file handle buffers too: its flush is where a full disk shows.
  bool Flush() {
    m_ok = m_ok && m_file.Valid() && m_file.Write(m_text.data(), m_text.size()) && m_file.Flush();
    m_text.clear();
    return m_ok;
  }
  // Writes what is left and gives the file its name; false when either
  // fails.
  bool Keep() {
    if (!Flush()) return false;
    m_file.Close();
    m_kept = NQ::FileSystem::Rename(m_scratch, m_path, NQ::Location::WorkingDir);
    return m_kept;
  }

 private:
  boost::filesystem::path m_path;
  boost::filesystem::path m_scratch;
  NQ::FileHandle m_file;
  std::string m_text;
  bool m_ok = true;
  bool m_kept = false;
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

// The layers side by side, as 8-bit RGB, written as a PNG beside `path` and
// given its name once stored whole: a failure leaves a picture already there
// as it was. "" when written, else why not.
std::string WriteExportPng(const Raster& texture, const boost::filesystem::path& path) {
  const glm::ivec3 size = texture.GetSize();
  Raster strip = Raster::ConstructEmpty(texture.GetDataType(), glm::ivec3(size.x * size.z, size.y, 1));
  for (int layer = 0; layer < size.z; ++layer) {
    strip.Place(texture.Crop(glm::ivec3(0, 0, layer), glm::ivec3(size.x, size.y, 1)), glm::ivec3(layer * size.x, 0, 0));
  }
  const Raster rgb = MaterialTextureImages::ConvertToType(strip, Raster::RGB8);
  if (rgb.GetDataType() != Raster::RGB8 || !rgb.Valid()) return "it has no 8-bit colour form";
  const std::string png = EncodePng(rgb.MirrorY());
  if (png.empty()) return "it cannot be encoded as PNG";
  if (NQ::Storage::Current().WriteBesideAndReplace(ScratchBeside(path), path, png)) return std::string();
  return NQ::Storage::LastFailureText();
}

// The texture layer of a vertex: its material byte but for bit 7 (the
// paint mark), within the texture's `layers`.
int ExportLayer(const float* vertex, int layers) {
  const uint8_t material = reinterpret_cast<const uint8_t*>(vertex + 3)[3];
  return std::min(int(material & 0x7f), std::max(layers - 1, 0));
}

// The engine samples texture layers with GL's default wrap, repeating each
// layer's image outside [0, 1]; an atlas of layers side by side cannot.
bool LeavesUnitSquare(const float* vertices, int32_t count, int stride) {
  const float* uv = vertices + (stride == 7 ? 5 : 4);
  for (int32_t v = 0; v < count; ++v, uv += stride) {
    if (!(uv[0] >= 0.0f && uv[0] <= 1.0f && uv[1] >= 0.0f && uv[1] <= 1.0f)) return true;
  }
  return false;
}

// A stored vertex colour as the reals from 0 to 1 that OBJ readers take
// after a "v" line's position. Each byte c is written as (c + 0.25) / 255,
// at most 1, so that a reader truncating x 255 to a byte, as the import
// does, gets c back through the six decimals; other readers see a colour a
// thousandth brighter at most.
glm::vec3 ExportVertexColour(const float* vertex) {
  uint8_t rgb[4];
  std::memcpy(rgb, vertex + 4, sizeof rgb);
  glm::vec3 colour;
  for (int c = 0; c < 3; ++c) colour[c] = std::min(1.0f, (float(rgb[c]) + 0.25f) / 255.0f);
  return colour;
}

// A position as "%f" writes it when that reads back as the same float,
// as most do, else in the nine significant digits that always do: six
// decimals turned a mesh measured in metres (a cell some 1e-5 across) into
// a few points.
struct ObjReal {
  char text[64];  // the longest "%f" of a float is 47 bytes
};
ObjReal FormatObjReal(float value) {
  ObjReal real;
  std::snprintf(real.text, sizeof real.text, "%f", value);
  if (std::isfinite(value) && std::strtof(real.text, nullptr) != value) {
    std::snprintf(real.text, sizeof real.text, "%.9g", value);
  }
  return real;
}

// The PNG of layer `layer` when each layer has its own: "my.png" gives
// "my_2.png".
boost::filesystem::path LayerPng(const boost::filesystem::path& png, int layer) {
  return png.parent_path() / (png.stem().string() + "_" + std::to_string(layer) + ".png");
}

// The texture's PNG files and their materials in the MTL: one of all the
// layers side by side ("mtl0"), or one a layer ("mtl<L>") when `perLayer`.
// False when a PNG cannot be written (logged).
bool WriteExportTextures(const std::string& name, const Raster& texture, const boost::filesystem::path& png,
                         bool perLayer, ObjExportText& mtl) {
  const glm::ivec3 size = texture.GetSize();
  for (int layer = 0; layer < (perLayer ? size.z : 1); ++layer) {
    const boost::filesystem::path path = perLayer ? LayerPng(png, layer) : png;
    const Raster image = perLayer ? texture.Crop(glm::ivec3(0, 0, layer), glm::ivec3(size.x, size.y, 1)) : texture;
    const std::string failure = WriteExportPng(image, path);
    if (!failure.empty()) {
      Log(1, "The texture of mesh %s cannot be written to %s: %s", name.c_str(), path.string().c_str(),
          failure.c_str());
      return false;
    }
    mtl.Add("newmtl mtl%d\nmap_Kd %s\n", layer, path.filename().string().c_str());
  }
  return true;
}

// The OBJ file's folder, made with its missing parents; false (logged) when
// it cannot be.
bool MakeOutputFolder(const std::string& name, const boost::filesystem::path& folder) {
  if (folder.empty() || NQ::FileSystem::IsDirectory(folder, NQ::Location::WorkingDir)) return true;
  if (NQ::Storage::Current().CreateFolders(folder)) return true;
  Log(2, "Mesh %s cannot be exported: the folder %s cannot be made (%s)", name.c_str(), folder.string().c_str(),
      NQ::Storage::LastFailureText().c_str());
  return false;
}

// A file name the OBJ and MTL lines naming it carry whole: readers split an
// mtllib line at its blanks (it may name several files) or take a
// map_Kd's last word, and a line break would end the line.
std::string LineSafeFileName(std::string name) {
  for (char& c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ' || byte < 0x20 || byte == 0x7f) c = '_';
  }
  return name;
}

}  // namespace

ObjExporter::OutputFiles ObjExporter::FilesFor(const boost::filesystem::path& output) {
  OutputFiles files;
  files.obj = output.has_extension() ? boost::filesystem::path(output).replace_extension(".obj") : output;
  const boost::filesystem::path mtl = boost::filesystem::path(files.obj.filename()).replace_extension(".mtl");
  files.mtl = files.obj.parent_path() / LineSafeFileName(mtl.string());
  files.png = boost::filesystem::path(files.mtl).replace_extension(".png");
  return files;
}

std::string ObjExporter::FindSharedMaterialFile(const std::vector<std::string>& names,
                                                const std::vector<boost::filesystem::path>& outputs) {
  std::map<boost::filesystem::path, size_t> firstWriter;
  for (size_t i = 0; i < names.size() && i < outputs.size(); ++i) {
    const auto [first, added] = firstWriter.emplace(FilesFor(outputs[i]).mtl, i);
    if (!added && names[first->second] != names[i]) {
      return names[first->second] + " and " + names[i] + " would both write " + first->first.string();
    }
  }
  return std::string();
}

ObjExporter::ObjExporter(MeshManager& manager) : m_manager(manager) {}

bool ObjExporter::Step(bool counts) {
  if (counts) {
    ++m_stepsDone;
    // A mesh stored without its counts (an imported one) adds no steps to
    // the total: the share stays where it is rather than passing 100.
    if (m_stepsDone <= m_stepsTotal) m_manager.SetMeshIOProgress(float(m_stepsDone) / float(m_stepsTotal) * 100.0f);
  }
  if (!m_manager.TakeMeshIOCancel()) return true;
  m_manager.SetMeshIOProgress(100.0f);
  return false;
}

bool ObjExporter::Run(const std::vector<std::string>& names, const std::vector<boost::filesystem::path>& outputs) {
  const std::string shared = FindSharedMaterialFile(names, outputs);
  if (!shared.empty()) {
    Log(2, "Exporting meshes: %s, the second over the first's material; nothing is exported", shared.c_str());
    m_manager.SetMeshIOProgress(100.0f);
    return false;
  }
  const size_t pairs = std::min(names.size(), outputs.size());
  for (size_t i = 0; i < pairs; ++i) {
    const glm::ivec2 meta =
        m_manager.GetDB().GetDecodableExperimentValue("meshMeta::" + names[i], glm::ivec2(0), "mesh metadata");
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
    // Imported meshes keep their file's extension in their names, which a
    // user naming the mesh to export easily leaves out.
    Log(1,
        "No mesh named %s has stored geometry (an imported mesh's name keeps its file's extension, as "
        "\"bunny.glb\"); it is not exported",
        name.c_str());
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
  if (!MakeOutputFolder(name, files.obj.parent_path())) return MeshResult::kFailed;
  ObjExportText obj(files.obj);
  if (!obj.Valid()) {
    Log(2, "Mesh %s cannot be exported: %s cannot be opened for writing", name.c_str(), files.obj.string().c_str());
    return MeshResult::kFailed;
  }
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
  const float* vertices = mesh.GetVertices();
  const int32_t count = mesh.GetVertexCount();
  const int layers = std::max(texture.GetSize().z, 1);
  const bool perLayer = textured && layers > 1 && LeavesUnitSquare(vertices, count, stride);
  if (textured) {
    if (!WriteExportTextures(name, texture, files.png, perLayer, mtl)) return MeshResult::kFailed;
  } else {
    const glm::vec3 stored =
        m_manager.GetDB().GetDecodableExperimentValue("meshColors::" + name, glm::vec3(255.0f), "mesh colour");
    const glm::vec3 colour = stored / 255.0f;
    mtl.Add("newmtl mtl0\nKd %.3f %.3f %.3f\n", colour.x, colour.y, colour.z);
  }
  mtl.Flush();
  // Strides 5 and 7 carry the vertex's colour after its normal.
  const bool coloured = stride % 2 == 1;
  for (int32_t v = 0; v < count; ++v) {
    const float* at = vertices + size_t(v) * stride;
    if (coloured) {
      const glm::vec3 rgb = ExportVertexColour(at);
      obj.Add("v %s %s %s %f %f %f\n", FormatObjReal(at[0]).text, FormatObjReal(at[1]).text,
              FormatObjReal(at[2]).text, rgb.r, rgb.g, rgb.b);
    } else {
      obj.Add("v %s %s %s\n", FormatObjReal(at[0]).text, FormatObjReal(at[1]).text, FormatObjReal(at[2]).text);
    }
    if (!Step(!textured)) return MeshResult::kCancelled;
  }
  for (int32_t v = 0; textured && v < count; ++v) {
    const float* at = vertices + size_t(v) * stride;
    const float* uv = at + (stride == 7 ? 5 : 4);
    const bool atlas = layers > 1 && !perLayer;
    const float u = atlas ? (float(ExportLayer(at, layers)) + uv[0]) / float(layers) : uv[0];
    // v as stored: counted from the image's bottom row, as OBJ counts it.
    // Six decimals place a coordinate within a hundredth of a texel of
    // the largest textures.
    obj.Add("vt %f %f\n", u, uv[1]);
    if (!Step(true)) return MeshResult::kCancelled;
  }
  if (!perLayer) obj.Add("usemtl mtl0\n");
  int shownLayer = -1;
  const int32_t indexCount = mesh.GetIndexCount();
  for (int32_t i = 0; i + 2 < indexCount; i += 3) {
    uint32_t c[3];
    for (int k = 0; k < 3; ++k) c[k] = 1 + (mesh.GetIndices16() ? mesh.GetIndices16()[i + k] : mesh.GetIndices32()[i + k]);
    // A triangle shows the layer of its first corner.
    const int layer = perLayer ? ExportLayer(vertices + size_t(c[0] - 1) * stride, layers) : shownLayer;
    if (layer != shownLayer) obj.Add("usemtl mtl%d\n", shownLayer = layer);
    if (textured) {
      obj.Add("f %u/%u %u/%u %u/%u\n", c[0], c[0], c[1], c[1], c[2], c[2]);
    } else {
      obj.Add("f %u %u %u\n", c[0], c[1], c[2]);
    }
    if (!Step(true)) return MeshResult::kCancelled;
  }
  // Both whole before either takes its name.
  const bool objWhole = obj.Flush();
  if (objWhole && mtl.Flush() && obj.Keep() && mtl.Keep()) return MeshResult::kWritten;
  Log(2, "Mesh %s is not exported whole: writing %s failed (is the disk full?)", name.c_str(),
      (objWhole ? files.mtl : files.obj).string().c_str());
  return MeshResult::kFailed;
}
