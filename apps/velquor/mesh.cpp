#include "mesh.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "argumentlist.h"
#include "consolelog.h"
#include "hostapi.h"
#include "open.h"
#include "projectfile.h"
#include "stopsignal.h"

namespace {

// An extraction of a large level runs long on a software rasteriser.
constexpr double kMaxMeshSeconds = 600.0;
// How long an extraction's wait goes on between looks for Ctrl-C.
constexpr double kStopCheckSeconds = 0.25;
// The finest level: the extraction caps the level at the pyramid height.
constexpr int kFinestLevel = 1 << 20;
constexpr float kWholeVolumeCorner = 1.0e9f;

struct MeshOptions {
  std::string project;
  std::vector<unsigned> ids;
  int level = kFinestLevel;
  bool save = false;
  bool labels = false;
  bool verbose = false;
};

// "1,3,7": ids 1 to 65535.
bool ParseIds(const std::string& text, std::vector<unsigned>& ids) {
  const char* at = text.c_str();
  while (*at != '\0') {
    char* end = nullptr;
    const long id = std::strtol(at, &end, 10);
    if (end == at || id < 1 || id > 65535 || (*end != ',' && *end != '\0')) return false;
    ids.push_back(static_cast<unsigned>(id));
    at = *end == ',' ? end + 1 : end;
  }
  return !ids.empty();
}

bool ParseMeshOptions(ArgumentList& args, MeshOptions& options) {
  args.Project("mesh extract", options.project);
  std::string value;
  while (!args.Done()) {
    if (args.Option("--ids", "mask ids (1,3)", value)) {
      if (!ParseIds(value, options.ids)) args.Fail("--ids takes ids of 1 to 65535 with commas between, not " + value);
    } else if (args.Option("--level", "a pyramid level", value)) {
      char* end = nullptr;
      const long level = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || level < 0 || level > kFinestLevel) {
        args.Fail("--level takes a pyramid level of 0 or more, not " + value);
      }
      options.level = static_cast<int>(level);
    } else if (args.Flag("--labels")) {
      options.labels = true;
    } else if (args.Flag("--save")) {
      options.save = true;
    } else if (args.Flag("--verbose")) {
      options.verbose = true;
    } else {
      args.RefuseNext();
    }
  }
  if (options.ids.empty()) args.Fail("--ids is missing: the mask ids to extract (1,3)");
  return args.Problem().empty();
}

// The opened project's handles; the mesh set handle is the binding's own
// and freed with the object.
class OpenedMeshes {
 public:
  explicit OpenedMeshes(void* driver) {
    void* core = CSharp_vqApplication_GetCore(CSharp_ExecutionDriver_GetApp(driver));
    m_project = core != nullptr ? CSharp_Core_GetCurrentProject(core) : nullptr;
    if (m_project == nullptr) return;
    m_manager = CSharp_BaseProject_GetMeshManager(CSharp_VoxelProject_SWIGUpcast(m_project));
    m_set = CSharp_VoxelProject_GetMeshSetPtr(m_project);
  }
  ~OpenedMeshes() {
    if (m_set != nullptr) CSharp_delete_MeshSet(m_set);
  }
  OpenedMeshes(const OpenedMeshes&) = delete;
  OpenedMeshes& operator=(const OpenedMeshes&) = delete;
  bool Valid() const { return m_project != nullptr && m_manager != nullptr && m_set != nullptr; }
  void Extract(const MeshOptions& options) const {
    // The whole volume: the ROI clamps its corners into the project's box.
    void* low = CSharp_new_Vec3__SWIG_1(-kWholeVolumeCorner, -kWholeVolumeCorner, -kWholeVolumeCorner);
    void* high = CSharp_new_Vec3__SWIG_1(kWholeVolumeCorner, kWholeVolumeCorner, kWholeVolumeCorner);
    CSharp_ROIManager_SetRoiBB__SWIG_0(CSharp_BaseProject_GetROIManager(CSharp_VoxelProject_SWIGUpcast(m_project)),
                                       low, high, 0);
    CSharp_delete_Vec3(low);
    CSharp_delete_Vec3(high);
    CSharp_MeshManager_SetExtractionLevel(m_manager, options.level);
    CSharp_MeshManager_SetSegmentationMode(m_manager, options.labels ? 1 : 0);
    void* ids = CSharp_new_UInt16List__SWIG_0();
    for (unsigned id : options.ids) CSharp_UInt16List_Add(ids, static_cast<unsigned short>(id));
    CSharp_VoxelProject_CreateMeshOfIds(m_project, ids);
    CSharp_delete_UInt16List(ids);
  }
  void Save() const { CSharp_MeshManager_SaveNewMeshes(m_manager, m_set); }
  int SaveFailures() const { return CSharp_MeshManager_GetLastSaveFailureCount(m_manager); }
  // The extraction or save to its end without drawing frames: the command
  // shows none, and on a software rasteriser drawing them took most of the
  // time. Only the mesh manager's render-thread steps run. False when the
  // work is not done within kMaxMeshSeconds.
  bool RunUntilIdle() const { return CSharp_MeshManager_RunUntilIdle(m_manager, kMaxMeshSeconds) != 0; }
  // RunUntilIdle, false at once after Ctrl-C too (StopSignal::Requested).
  bool RunUntilIdleOrStopped() const {
    const auto start = std::chrono::steady_clock::now();
    while (!StopSignal::Requested() &&
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < kMaxMeshSeconds) {
      if (CSharp_MeshManager_RunUntilIdle(m_manager, kStopCheckSeconds) != 0) return true;
    }
    return false;
  }
  unsigned long long NewMeshes() const { return CSharp_MeshSet_GetNewMeshCount(m_set); }
  // The ids of the extraction that gave no surface, comma-separated.
  std::string IdsWithoutSurface() const {
    void* list = CSharp_MeshManager_GetIdsWithoutSurface(m_manager);
    std::string ids;
    for (int i = 0; i < CSharp_UInt16List_size(list); ++i) {
      if (i > 0) ids += ',';
      ids += std::to_string(CSharp_UInt16List_getitem(list, i));
    }
    CSharp_delete_UInt16List(list);
    return ids;
  }
  int Level() const { return CSharp_MeshManager_GetExtractionLevel(m_manager); }
  int UnreadBlocks() const { return CSharp_MeshManager_GetUnreadBlockCount(m_manager); }
  bool Failed() const { return CSharp_MeshManager_LastExtractionFailed(m_manager) != 0; }

 private:
  void* m_project = nullptr;
  void* m_manager = nullptr;
  void* m_set = nullptr;
};

// A level the project lacks is refused before the engine starts (the
// extraction would take the finest instead); the default always fits. A
// project its reader refuses is left to the engine's open to report, in
// its one line.
bool LevelFits(const MeshOptions& options) {
  if (options.level == kFinestLevel) return true;
  void* project = CSharp_OpenStandardProject(options.project.c_str());
  if (project == nullptr) return true;
  const bool valid = CSharp_Project_Valid(project) != 0;
  const int height = valid ? CSharp_Project_GetPyramidHeight(project) : 0;
  CSharp_delete_Project(project);
  if (!valid || options.level <= height) return true;
  std::fprintf(stderr, "velquor: %s has pyramid levels 0 to %d; --level %d is not one of them\n",
               options.project.c_str(), height, options.level);
  return false;
}

int FailMesh(void* driver, const char* message) {
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: %s\n", message);
  QuietConsoleLog();
  CSharp_delete_ExecutionDriver(driver);
  return 1;
}

// Says on stderr what kept the extraction from giving every mesh whole:
// 1 then, else 0.
int ReportEnding(const OpenedMeshes& meshes, unsigned long long made) {
  if (meshes.Failed()) {
    // The error above names the step; the ids it left without a mesh did
    // not turn out empty.
    std::fprintf(stderr, "velquor: the extraction failed; %s\n",
                 made > 0 ? "not every mesh asked for was made" : "no mesh was made");
    return 1;
  }
  int code = 0;
  if (const int unread = meshes.UnreadBlocks(); unread > 0) {
    // Counted as empty, so the meshes came without their parts.
    std::fprintf(stderr, "velquor: %d blocks were not read in time; the meshes lack their parts\n", unread);
    code = 1;
  }
  if (const std::string empty = meshes.IdsWithoutSurface(); !empty.empty()) {
    std::fprintf(stderr, "velquor: no surface for ids %s\n", empty.c_str());
    code = 1;
  } else if (made == 0) {
    std::fputs("velquor: no surface was found\n", stderr);
    code = 1;
  }
  return code;
}

}  // namespace

const char* MeshExtractUsage() {
  return "usage: velquor mesh extract <project.vqg> --ids 1,3 [--level L] [--labels] [--save] [--verbose]\n"
         "  Opens the project (a GL context is needed: a display or Xvfb), extracts\n"
         "  one surface mesh per mask id (labels in segmentation mode) at pyramid\n"
         "  level L (default: the finest) and waits until every new mesh has\n"
         "  arrived; --labels reads the volume's values as the labels to extract;\n"
         "  --save stores the meshes in the project's mesh folder.\n";
}

int MeshExtractCommand(int argc, char** argv) {
  MeshOptions options;
  ArgumentList args(argc, argv);
  if (!ParseMeshOptions(args, options)) return args.Refuse(MeshExtractUsage());
  if (!CheckProjectMetadata(options.project)) return 1;
  SetConsoleLog(options.verbose, true);
  if (!LevelFits(options)) return 1;
  StopSignal::Catch();
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) return FailMesh(driver, "the engine failed to start");
  CSharp_ExecutionDriver_BringForeground(driver);
  void* app = CSharp_ExecutionDriver_GetApp(driver);
  if (CSharp_vqApplication_OpenProjectByPath__SWIG_1(app, options.project.c_str(), "") == 0) {
    return FailMesh(driver, "not a project file");
  }
  int frames = 0;
  int code = 0;
  if (!RunUntilOpened(driver, frames)) {
    if (StopSignal::Requested()) return StopInterruptedEngine(driver);
    return FailMesh(driver, "the project did not open within two minutes");
  }
  {
    const OpenedMeshes meshes(driver);
    if (!meshes.Valid()) return FailMesh(driver, "the project has no mesh manager");
    const auto start = std::chrono::steady_clock::now();
    meshes.Extract(options);
    // Ctrl-C stops the extraction, before anything is saved; a save, once
    // begun, runs to its end.
    if (!meshes.RunUntilIdleOrStopped()) {
      if (StopSignal::Requested()) return StopInterruptedEngine(driver);
      return FailMesh(driver, "the extraction did not end within ten minutes");
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const unsigned long long made = meshes.NewMeshes();
    std::printf("velquor: %llu new meshes at level %d in %.3f s\n", made, meshes.Level(), seconds);
    int unsaved = 0;
    if (options.save && made > 0) {
      meshes.Save();
      if (!meshes.RunUntilIdle()) return FailMesh(driver, "saving did not end within ten minutes");
      unsaved = meshes.SaveFailures();
      if (unsaved == 0) std::printf("velquor: saved %llu meshes\n", made);
    }
    code = ReportEnding(meshes, made);
    if (unsaved > 0) {
      // Each failure is logged above with its cause.
      std::fprintf(stderr, "velquor: %d of the %llu new meshes could not be saved\n", unsaved, made);
      code = 1;
    }
  }
  CSharp_delete_ExecutionDriver(driver);
  return code;
}
