// MeshManager's mesh files in and out: the import and export jobs on the
// manager's one IO thread, and the copy of material textures.
#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <new>

#include "foundation/meshmanager/meshmanager.h"
#include "foundation/meshmanager/objexporter.h"
#include "foundation/meshset/fbxreader.h"
#include "foundation/meshset/glbreader.h"
#include "foundation/meshset/ngmeshreader.h"
#include "foundation/meshset/objreader.h"
#include "foundation/meshset/stepreader.h"
#include "misc/textencodings.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "projectfileio/meshrecordstore.h"

namespace {

// kNone stands for a name the table below does not know; ReadMeshFile refuses it before a reader
// is made.
enum class MeshFileFormat { kNone, kObj, kGlb, kFbx, kStep, kNg };

// The reader table: the last component's extension from its last dot,
// lower-cased, compared exactly.
MeshFileFormat MeshFileFormatOf(const std::string& fileName) {
  // "part.v2.OBJ" gives ".obj" and so kObj; "part" has no dot and gives kNone.
  const size_t dot = fileName.rfind('.');
  if (dot == std::string::npos) return MeshFileFormat::kNone;
  std::string extension = fileName.substr(dot);
  // std::tolower is undefined for negative values other than EOF, so bytes above 127 must reach it
  // as unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".obj") return MeshFileFormat::kObj;
  if (extension == ".glb" || extension == ".gltf") return MeshFileFormat::kGlb;
  if (extension == ".fbx") return MeshFileFormat::kFbx;
  if (extension == ".stp" || extension == ".step") return MeshFileFormat::kStep;
  if (extension == ".ng") return MeshFileFormat::kNg;
  return MeshFileFormat::kNone;
}

// Another stored mesh (not `name` itself) already keeps its material file
// under the name `name` would use.
bool MeshMaterialFileTaken(ProjectIO::DBAccessor& db, const std::string& name) {
  // The derived file names are compared because two different mesh names may lead to the same one.
  const std::string material = MeshRecordStore::MaterialFileName(name);
  for (const auto& [key, meta] : db.GetDecodableExperimentRecords<glm::ivec2>("meshMeta::", "mesh metadata")) {
    // "meshMeta::" is 10 characters long, so a key ending in "meshMeta::part.obj" leaves
    // "part.obj". Skipping the mesh's own record lets a file of the same name be imported again.
    const std::string other = key.substr(key.rfind("meshMeta::") + 10);
    if (other != name && MeshRecordStore::MaterialFileName(other) == material) return true;
  }
  return false;
}

// Null comes back only for kNone, which ReadMeshFile has turned away by then, so it uses the
// reader without a check.
std::unique_ptr<MeshFileReader> MakeMeshFileReader(MeshFileFormat format, SurfaceMesh& mesh,
                                                   ProjectIO::DBAccessor& db,
                                                   const boost::filesystem::path& meshFolder) {
  switch (format) {
    case MeshFileFormat::kObj: return std::make_unique<ObjReader>(mesh, db, meshFolder);
    case MeshFileFormat::kGlb: return std::make_unique<GlbReader>(mesh, db, meshFolder);
    case MeshFileFormat::kFbx: return std::make_unique<FbxReader>(mesh, db, meshFolder);
    case MeshFileFormat::kStep: return std::make_unique<StepReader>(mesh, db, meshFolder);
    case MeshFileFormat::kNg: return std::make_unique<NgMeshReader>(mesh, db, meshFolder);
    case MeshFileFormat::kNone: break;
  }
  return nullptr;
}

// Reads one file into the project; "" when its mesh was stored, else why
// nothing was.
std::string ReadMeshFile(MeshFileFormat format, const std::string& name, const std::string& path,
                         ProjectIO::DBAccessor& db, const boost::filesystem::path& meshFolder) {
  if (format == MeshFileFormat::kNone) {
    return "not a mesh file the import reads (.obj, .glb, .gltf, .fbx, .stp, .step or .ng)";
  }
  if (MeshMaterialFileTaken(db, name)) {
    return "another stored mesh keeps its material file as " + MeshRecordStore::MaterialFileName(name);
  }
  // Declared before the reader, which is given a reference to it, so that the mesh is destroyed
  // last.
  SurfaceMesh mesh(name);
  const std::unique_ptr<MeshFileReader> reader = MakeMeshFileReader(format, mesh, db, meshFolder);
  // A file that claims more than memory holds fails here, not the engine.
  try {
    if (reader->Read(path)) return "";
  } catch (const std::bad_alloc&) {
    // Must stand before the std::exception handler: that is the base class and would take this
    // case with its less helpful what().
    return "more data than memory holds";
  } catch (const std::exception& error) {
    return error.what();
  }
  // An empty refusal cannot be passed on as it is, because "" tells the import that the mesh was
  // stored.
  return reader->Refusal().empty() ? "nothing could be read" : reader->Refusal();
}

}  // namespace

// Returns a copy made under the lock, so the name can be polled while the IO thread replaces it.
std::string MeshManager::GetMeshIOName() const {
  std::lock_guard<std::mutex> lock(m_ioNameMutex);
  return m_ioName;
}

void MeshManager::SetMeshIOName(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_ioNameMutex);
  m_ioName = name;
}

// Reads and clears the request in one atomic step, so one request ends one job and does not also
// stop the next.
bool MeshManager::TakeMeshIOCancel() { return m_cancelRequest.exchange(false); }

// The import calls this before it reads a file, so m_ioDone counts the file in progress: it is 1
// while the first is still being read.
void MeshManager::AdvanceMeshIO(const std::string& name) {
  SetMeshIOName(name);
  ++m_ioDone;
}

void MeshManager::ImportMeshFiles(std::vector<boost::filesystem::path> paths) {
  // Waits for the job before, which keeps to one IO job at a time. Destroying a std::thread that
  // is still joinable would end the process. The new thread owns its list but uses `this`, so the
  // manager must outlive it.
  if (m_ioThread && m_ioThread->joinable()) m_ioThread->join();
  m_ioThread = std::make_shared<std::thread>([this, list = std::move(paths)] { ImportMeshFilesSync(list); });
}

bool MeshManager::ImportMeshFilesSync(const std::vector<boost::filesystem::path>& paths) {
  if (m_isSigned) {
    // The early exits set 100 as well, so that whoever polls the percentage does not wait for a
    // job that has ended.
    m_ioPercentage = 100.0f;
    NotificationMessage("Cannot import surfaces into a signed project");
    return false;
  }
  SetMeshIOName("");
  m_ioPercentage = 0.0f;
  m_ioTotal = static_cast<int32_t>(paths.size());
  m_ioDone = 0;
  if (paths.empty()) {
    m_ioPercentage = 100.0f;
    LOG_ERROR("No mesh file was given to import; nothing is imported");
    return false;
  }
  std::string refused;
  size_t refusedCount = 0;
  // The path each name was stored from in this import: a second file of
  // that name would be stored over the first.
  std::map<std::string, std::string> storedFrom;
  for (size_t i = 0; i < paths.size(); ++i) {
    // This loop looks for a cancel only between files. Meshes stored before it stay in the
    // project, though the result is false.
    if (TakeMeshIOCancel()) {
      m_ioPercentage = 100.0f;
      return false;
    }
    // The mesh name is the file name with its extension but without its folder, so "a/part.obj"
    // and "b/part.obj" both become "part.obj" and the second is refused.
    const std::string name = WStringToString(paths[i].filename().wstring());
    const std::string path = WStringToString(paths[i].wstring());
    AdvanceMeshIO(name);
    Log(0, "%s", path.c_str());
    const auto earlier = storedFrom.find(name);
    const std::string refusal = earlier == storedFrom.end()
                                    ? ReadMeshFile(MeshFileFormatOf(name), name, path, m_db, m_meshFolder)
                                    : earlier->second + " of this import is stored under the name " + name;
    if (refusal.empty()) {
      // Only stored files are noted: if the first "part.obj" was refused, a later one from another
      // folder still gets its try.
      storedFrom.emplace(name, path);
    } else {
      Log(1, "%s is not imported: %s", path.c_str(), refusal.c_str());
      refused += (refused.empty() ? "" : ", ") + name;
      ++refusedCount;
    }
    // Refused files count too: after the first of four this is 25, and after the last it is 100.
    m_ioPercentage = static_cast<float>(i + 1) / static_cast<float>(paths.size()) * 100.0f;
  }
  // One refused file's own line says it all.
  if (refusedCount > 1) Log(1, "Files not imported: %s", refused.c_str());
  // False if even one file was refused; the others are stored all the same.
  return refusedCount == 0;
}

void MeshManager::ExportMeshOBJs(std::vector<std::string> names, std::vector<boost::filesystem::path> outputs) {
  // Imports and exports share m_ioThread, so an export also waits here for a running import.
  if (m_ioThread && m_ioThread->joinable()) m_ioThread->join();
  m_ioThread = std::make_shared<std::thread>(
      [this, nameList = std::move(names), outputList = std::move(outputs)] { ExportMeshOBJsSync(nameList, outputList); });
}

bool MeshManager::ExportMeshOBJsSync(const std::vector<std::string>& names,
                                     const std::vector<boost::filesystem::path>& outputs) {
  SetMeshIOName("");
  m_ioPercentage = 0.0f;
  m_ioTotal = static_cast<int32_t>(outputs.size());
  m_ioDone = 0;
  // Pairs are made by position: lists of other lengths pair nothing reliably.
  if (names.empty() || names.size() != outputs.size()) {
    m_ioPercentage = 100.0f;
    LOG_ERROR("Exporting meshes: %zu mesh names and %zu output files were given, %s; nothing is exported",
              names.size(), outputs.size(), names.empty() ? "no mesh to export" : "one output is needed for each");
    return false;
  }
  // The counters are reset and the lists known to match by now; the exporter's result is the
  // result of the job.
  return ObjExporter(*this).Run(names, outputs);
}

void MeshManager::SaveMeshMaterials(const std::string& name, const std::vector<std::string>& targets) {
  if (m_isSigned || m_stopFlag) return;
  const MeshRecordStore store(m_db, m_meshFolder);
  MeshTextureRecord record;
  // The stop flag is read again after the record has been fetched, so that a manager being stopped
  // starts no file writes. A material without packed data writes nothing.
  if (!store.ReadMaterial(name, record) || record.packedData.empty() || m_stopFlag) return;
  for (const std::string& target : targets) store.WriteMaterialFile(target, record);
}
