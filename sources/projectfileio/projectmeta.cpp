/*
 * Serves metadata calls on a project on disk. The constructor opens the database and reads the
 * file header once; the signed flag and the dimensions taken from it steer later calls and are not
 * read again. Mesh edits go through a record store made for the call, while mesh file jobs share
 * one runner that is made on first use and kept. A skeleton import or export first settles its
 * coordinate frame, then loads a manager that is gone when the call ends.
 */
#include "projectfileio/projectmeta.h"

#include <optional>

#include "foundation/roimanager/roirecordstore.h"
#include "nqframework/nqbase/nqassert.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqrecords/structurerecord.h"
#include "projectfileio/meshrecordstore.h"
#include "projectfileio/metadatabatch.h"
#include "projectfileio/projectfileformat.h"
#include "projectfileio/projectvoxelsize.h"
#include "swcmanager/swcmanager.h"

namespace {

// The project file's header; none when it cannot be read (a project
// without its data file has nothing signed to protect and no known size).
std::optional<ProjectIO::Format::FileHeader> ReadProjectFileHeader(const std::string& projectFile) {
  // A relative path is resolved against the working directory here.
  NQ::FileHandle file = NQ::FileSystem::OpenFile(boost::filesystem::path(projectFile), NQ::IFile::FILE_READ,
                                                 NQ::Location::WorkingDir);
  std::vector<uint8_t> bytes(ProjectIO::Format::kHeaderSize);
  size_t read = 0;
  // Read can succeed with fewer bytes than asked for, so the count is compared separately below: a
  // file shorter than the header yields none instead of a header decoded partly from the zeros the
  // buffer started with.
  if (!file.Valid() || !file.Read(reinterpret_cast<char*>(bytes.data()), bytes.size(), &read)) return std::nullopt;
  ProjectIO::Format::FileHeader header;
  if (read != bytes.size() || !header.Decode(bytes)) return std::nullopt;
  return header;
}

// Runs `call` on a skeleton manager loaded from the database for it alone;
// false without a database.
template <typename SkeletonCall>
bool WithSkeletonManager(const ProjectIO::DBAccessor& db, SkeletonCall call) {
  // The manager is destroyed when this function returns, so `call` must copy out what it needs and
  // keep no reference to it.
  if (!db.IsOpen()) return false;
  SWCManager manager;
  manager.InjectDB(db);
  return call(manager);
}

// As WithSkeletonManager, for a call that replaces the skeleton: what it
// stores goes in one atomic write, so that a disk too full for the new one
// keeps the old one whole. False (logged) when that write fails.
template <typename SkeletonCall>
bool WithSkeletonImport(const ProjectIO::DBAccessor& db, SkeletonCall call) {
  // The manager works on the same accessor the batch was made on, and it is already destroyed when
  // Commit runs. The call's own result counts only after a successful commit; a failed commit
  // turns even a successful import into false.
  ProjectIO::DBAccessor batched = db;
  ProjectIO::MetadataBatch batch(batched);
  const bool imported = WithSkeletonManager(batched, call);
  if (batch.Commit()) return imported;
  LOG_ERROR("The imported skeleton could not be written to the project's metadata; the old one stays");
  return false;
}

constexpr const char* kStructurePrefix = "pdb::";

// Reads the cache file's structure record and stores it under `key`; the
// record store encodes it whole before it replaces the key's value. False
// (logged) when the file does not hold a whole record.
bool EmbedCachedStructure(ProjectIO::DBAccessor& db, const std::string& cacheFile, const std::string& key) {
  NQ::FileHandle file = NQ::FileSystem::OpenFile(cacheFile, NQ::IFile::FILE_READ, NQ::Location::ProgramData);
  // A file that does not open is thrown as a runtime_error too, so that it shares the one log line
  // with a record that does not read. Other exception types are not caught here and reach the
  // caller. PutRecord comes after the whole read, so a structure read halfway never gets to the
  // database.
  try {
    if (!file.Valid()) throw std::runtime_error("it cannot be opened");
    PDBStructure structure;
    ReadStructureRecord(file, structure);
    db.PutRecord(key, structure);
    return true;
  } catch (const std::runtime_error& error) {
    Log(0, "The structure cache file %s is not embedded: %s\n", cacheFile.c_str(), error.what());
    return false;
  }
}

// A name with a folder in it differs from its own last component: "a/b.bin" has the filename
// "b.bin" and is refused, "b.bin" passes. "." and ".." equal their own filename, so they need
// tests of their own.
bool IsPlainFileName(const std::string& name) {
  const boost::filesystem::path path(name);
  return !name.empty() && path.filename() == path && name != "." && name != "..";
}

// The metadata of the project file; none (logged) when it cannot be had.
// A path where neither the file nor its metadata folder is (a mistyped
// name, or a folder's) names no project: opening it would start an empty database there,
// and every call would seem to succeed on a project that does not exist.
ProjectIO::DBAccessor OpenProjectMetadata(const std::string& projectFile) {
  const boost::filesystem::path file(projectFile);
  const NQ::Storage& storage = NQ::Storage::Current();
  // For "data/brain.x" the folder looked for is "data/brain_metadata". Either one is enough, so a
  // project whose data file is gone can still have its metadata opened.
  if (!storage.IsFile(file) && !storage.IsFolder(file.parent_path() / (file.stem().string() + "_metadata"))) {
    LOG_ERROR("There is no project %s: neither the file nor its metadata is there", projectFile.c_str());
    return {};
  }
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(file);
  if (!db.IsOpen()) LOG_ERROR("The metadata of project %s cannot be opened", projectFile.c_str());
  return db;
}

}  // namespace

// Neither a missing database nor a missing header makes construction fail. Without a header the
// members keep their defaults, unsigned and (0, 0, 0), while the database may still be open;
// callers have to ask IsOpen.
ProjectMeta::ProjectMeta(const std::string& path)
    : m_db(OpenProjectMetadata(path)),
      m_meshFolder(MeshRecordStore::FolderBeside(path)),
      m_projectName(boost::filesystem::path(path).stem().string()) {
  if (const auto header = ReadProjectFileHeader(path)) {
    m_isSigned = header->IsSigned();
    m_dimensions = glm::vec3(header->unpaddedSize);
  }
}

uint64_t ProjectMeta::GetTotalGrayLevelEstimate() const {
  uint64_t total = 0;
  // A channel without a stored estimate adds 0, so estimates of 100 for channel 1 and 50 for
  // channel 3 alone give 150.
  for (int channel = 1; channel <= 4; ++channel) {
    total += m_db.GetExperimentValue<uint64_t>("estimatedGrayLevelCh" + std::to_string(channel), 0);
  }
  return total;
}

// All checks come before PutValue, so a refused call leaves a mask stored earlier as it was. For
// region 7 the key is built from "roiMask::7".
bool ProjectMeta::SetMaskRaster(int roi, const Raster& raster) {
  std::string key;
  if (!m_db.IsOpen() || !raster.Valid() || !m_db.MakeExperimentKey("roiMask::" + std::to_string(roi), key)) {
    return false;
  }
  // Stored under an id no ROI has, the mask would be read by none.
  if (!RoiRecordStore(m_db).HasBox(roi)) {
    LOG_ERROR("The mask raster was not stored: ROI %d is not in the project's experiment \"%s\"", roi,
              m_db.GetCurrentExperiment().c_str());
    return false;
  }
  m_db.PutValue(key, raster);
  return true;
}

// The signed flag is the one read at construction. A refusal is silent here, unlike in
// DeleteMeshByName, which logs which of the two reasons applied.
bool ProjectMeta::DeleteAllMeshes() {
  if (!m_db.IsOpen() || m_isSigned) return false;
  MeshRecordStore(m_db, m_meshFolder).DeleteAll();
  return true;
}

bool ProjectMeta::DeleteMeshByName(const std::string& name) {
  if (!m_db.IsOpen() || m_isSigned) {
    LOG_ERROR("Cannot delete the mesh \"%s\": %s", name.c_str(),
              m_db.IsOpen() ? "the project is signed" : "no project");
    return false;
  }
  return MeshRecordStore(m_db, m_meshFolder).DeleteMesh(name);
}

// The record store works in the accessor's current experiment, so a rename elsewhere switches m_db
// over for its duration. If the switch is refused, nothing is renamed.
bool ProjectMeta::RenameMesh(const std::string& oldName, const std::string& newName, const std::string& experiment) {
  if (!m_db.IsOpen()) return false;
  if (m_isSigned) {
    NotificationMessage("Cannot rename surfaces in a signed project");
    return false;
  }
  const std::string previous = m_db.GetCurrentExperiment();
  // An empty name, or the name of the current experiment, needs no switch and therefore no
  // switching back.
  const bool switched = !experiment.empty() && experiment != previous;
  if (switched && !m_db.SetCurrentExperiment(experiment)) return false;
  const bool renamed = MeshRecordStore(m_db, m_meshFolder).Rename(oldName, newName);
  // Runs whether or not the rename succeeded; otherwise later calls on this object would work on
  // the other experiment.
  if (switched) m_db.SetCurrentExperiment(previous);
  return renamed;
}

namespace {

std::vector<boost::filesystem::path> MeshFilePaths(const std::vector<std::string>& paths) {
  return std::vector<boost::filesystem::path>(paths.begin(), paths.end());
}

}  // namespace

// When Make gives no runner the pointer stays empty, so the next call tries again. The signed flag
// is handed over at that moment and the runner is then reused. Copies of the facade made
// afterwards share it through the shared_ptr.
ProjectMeshFiles* ProjectMeta::MeshFiles() {
  if (!m_meshFiles && m_db.IsOpen()) m_meshFiles = ProjectMeshFiles::Make(m_db, m_meshFolder, m_isSigned);
  if (!m_meshFiles) LOG_ERROR("Mesh files cannot be imported or exported: %s", m_db.IsOpen() ? "no mesh manager" : "no project");
  return m_meshFiles.get();
}

// Has no result to return, so a missing runner shows only in the log that MeshFiles writes; the
// Sync form returns false as well.
void ProjectMeta::ImportMeshOBJs(const std::vector<std::string>& paths) {
  if (ProjectMeshFiles* files = MeshFiles()) files->Import(MeshFilePaths(paths));
}

bool ProjectMeta::ImportMeshOBJsSync(const std::vector<std::string>& paths) {
  ProjectMeshFiles* files = MeshFiles();
  return files && files->ImportSync(MeshFilePaths(paths));
}

void ProjectMeta::ExportMeshOBJs(const std::vector<std::string>& names, const std::vector<std::string>& outputs) {
  if (ProjectMeshFiles* files = MeshFiles()) files->Export(names, MeshFilePaths(outputs));
}

bool ProjectMeta::ExportMeshOBJsSync(const std::vector<std::string>& names, const std::vector<std::string>& outputs) {
  ProjectMeshFiles* files = MeshFiles();
  return files && files->ExportSync(names, MeshFilePaths(outputs));
}

// The progress calls and CancelMeshIO look at the pointer directly instead of calling MeshFiles,
// so polling before the first job neither creates a runner nor logs an error. They then report 0,
// an empty name and {0, 0}.
float ProjectMeta::GetMeshIOPercentage() const { return m_meshFiles ? m_meshFiles->GetPercentage() : 0.0f; }

std::string ProjectMeta::GetMeshIOName() const { return m_meshFiles ? m_meshFiles->GetName() : std::string(); }

std::vector<int> ProjectMeta::GetMeshIOItemizedProgress() const {
  const std::pair<int, int> progress = m_meshFiles ? m_meshFiles->GetItemizedProgress() : std::pair<int, int>(0, 0);
  return {progress.first, progress.second};
}

void ProjectMeta::CancelMeshIO() {
  if (m_meshFiles) m_meshFiles->Cancel();
}

// The setters' results are ignored, so the caller gets a frame even for a refused origin or units.
// Where a wrong frame would misplace data, ChosenCoordinateFrame is used instead.
ProjectIO::CoordinateFrame ProjectMeta::GetCoordinateFrame(int origin, int units) const {
  ProjectIO::CoordinateFrame frame(ReadProjectVoxelSize(m_db, "the skeleton"), m_dimensions);
  frame.SetOrigin(origin);
  frame.SetUnits(units);
  return frame;
}

std::optional<ProjectIO::CoordinateFrame> ProjectMeta::ChosenCoordinateFrame(int origin, int units) const {
  ProjectIO::CoordinateFrame frame(ReadProjectVoxelSize(m_db, "the skeleton"), m_dimensions);
  // The first result is kept and not returned on at once, so that SetUnits also runs and a call
  // with two bad values has both of them refused.
  const bool origined = frame.SetOrigin(origin);
  if (!frame.SetUnits(units) || !origined) return std::nullopt;
  return frame;
}

// The frame is tested before WithSkeletonImport runs, so a bad origin or units ends the call
// before a batch or a manager exists. ImportHOCs follows the same path and differs only in the
// manager call.
bool ProjectMeta::ImportSWCs(const std::vector<std::string>& files, int origin, int units) {
  const std::optional<ProjectIO::CoordinateFrame> frame = ChosenCoordinateFrame(origin, units);
  return frame && WithSkeletonImport(m_db, [&](SWCManager& manager) {
           return manager.IngestSWCs(files, m_projectName, *frame);
         });
}

bool ProjectMeta::ImportHOCs(const std::vector<std::string>& files, int origin, int units) {
  const std::optional<ProjectIO::CoordinateFrame> frame = ChosenCoordinateFrame(origin, units);
  return frame && WithSkeletonImport(m_db, [&](SWCManager& manager) {
           return manager.IngestHOCs(files, m_projectName, *frame);
         });
}

// Goes through WithSkeletonManager without a batch, as an export has no stored skeleton to
// replace; ExportHOC does the same.
bool ProjectMeta::ExportSWCs(const std::string& path, int origin, int units) const {
  const std::optional<ProjectIO::CoordinateFrame> frame = ChosenCoordinateFrame(origin, units);
  return frame && WithSkeletonManager(m_db, [&](SWCManager& manager) {
           return manager.DumpSWC(path, *frame, m_projectName);
         });
}

int64_t ProjectMeta::GetSkeletonComponentCount() const {
  int64_t components = 0;
  // The count leaves through the captured variable, because the helper returns only a bool.
  // Without a database the lambda never runs and the count stays 0.
  WithSkeletonManager(m_db, [&](SWCManager& manager) {
    components = manager.GetComponentCount();
    return true;
  });
  return components;
}

bool ProjectMeta::ExportHOC(const std::string& path, int origin, int units) const {
  const std::optional<ProjectIO::CoordinateFrame> frame = ChosenCoordinateFrame(origin, units);
  return frame && WithSkeletonManager(m_db, [&](SWCManager& manager) {
           return manager.DumpHOC(path, *frame, m_projectName);
         });
}

std::vector<std::string> ProjectMeta::GetPDBs() const {
  std::vector<std::string> names;
  std::string prefix;
  if (!m_db.IsOpen() || !m_db.MakeExperimentKey(kStructurePrefix, prefix)) return names;
  // The iterator yields full keys, so the prefix is cut off: in an experiment "A" the key
  // "A::pdb::x1" loses the 8 characters of "A::pdb::" and gives "x1".
  for (ProjectIO::DBIterator it(m_db, prefix.c_str()); it.IsValid(); it.Next()) {
    names.push_back(it.GetKey().substr(prefix.size()));
  }
  return names;
}

// Works on a facade of its own for the path, so the structures come from the experiment that is
// current in that freshly opened database. 0 means the project opened but nothing was embedded,
// which differs from -1.
int ProjectMeta::EmbedPDBs(const std::string& projectPath) {
  ProjectMeta meta(projectPath);
  if (!meta.IsOpen()) return -1;
  int embedded = 0;
  for (const std::string& name : meta.GetPDBs()) {
    const std::string cacheFile = name + ".bin";
    std::string key;
    // The name comes from a database key and becomes part of a path, so it is checked before the
    // file system is asked. A structure without a cache file is skipped without a log line and the
    // loop goes on.
    if (!IsPlainFileName(cacheFile) || !NQ::FileSystem::IsFile(cacheFile, NQ::Location::ProgramData) ||
        !meta.m_db.MakeExperimentKey("embeddedPDBs::" + name, key)) {
      continue;
    }
    if (EmbedCachedStructure(meta.m_db, cacheFile, key)) ++embedded;
  }
  return embedded;
}
