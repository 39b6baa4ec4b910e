/*
 * Runs mesh import and export jobs on a project's metadata without creating an execution driver,
 * and passes "extract" on to MeshExtractCommand. The arguments become one MeshFileJob, the project
 * is checked and opened, and the blocking Sync call then runs on a second thread while the calling
 * thread polls the same metadata handle for progress. That handle and the host lists are raw
 * pointers released by hand, and only after the job thread has been joined.
 */
#include "meshfiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "argumentlist.h"
#include "consolelog.h"
#include "hostapi.h"
#include "mesh.h"
#include "projectfile.h"

namespace {

// The caller owns the returned list and releases it with CSharp_delete_StringList.
void* MakeMeshHostList(const std::vector<std::string>& items) {
  void* list = CSharp_new_StringList__SWIG_0();
  for (const std::string& item : items) CSharp_StringList_Add(list, item.c_str());
  return list;
}

// The item's name as the job names it: the last path component.
std::string MeshHostItemName(const std::string& item) {
  const size_t slash = item.find_last_of('/');
  return slash == std::string::npos ? item : item.substr(slash + 1);
}

// Prints a line for every file started since `printed`, with the share of
// the job done.
void PrintStartedMeshItems(void* meta, const char* verb, const std::vector<std::string>& items, int& printed) {
  // The progress list is released after each poll; only its first number, the count of files
  // started, is used.
  void* progress = CSharp_ProjectMeta_GetMeshIOItemizedProgress(meta);
  const int started = CSharp_IntList_getitem(progress, 0);
  CSharp_delete_IntList(progress);
  // `printed` lives in the caller, so an item is printed once even when several start between two
  // polls: with printed 1 and started 3, the lines for items 2 and 3 come out now. The size check
  // keeps the index inside `items`.
  for (; printed < started && printed < int(items.size()); ++printed) {
    std::printf("%s %d/%zu %s (%.1f%% done)\n", verb, printed + 1, items.size(),
                MeshHostItemName(items[size_t(printed)]).c_str(), CSharp_ProjectMeta_GetMeshIOPercentage(meta));
  }
  std::fflush(stdout);
}

// What `mesh import` or `mesh export` is asked to do.
struct MeshFileJob {
  bool exporting = false;
  std::string project;
  std::vector<std::string> items;  // files to import, or stored names to export
  std::string out;                 // the folder an export writes into
};

bool ParseMeshFileJob(ArgumentList& args, MeshFileJob& job) {
  // "extract" is mesh.h's.
  std::string verb;
  // The project is read only after the verb was accepted, since its message is built from `verb`.
  if (!args.Subcommand("mesh", {"import", "export", "extract"}, verb) || !args.Project("mesh " + verb, job.project)) {
    return false;
  }
  job.exporting = verb == "export";
  std::string item;
  while (!args.Done()) {
    if (args.Plain(item)) {
      // Plain words gather as items, and --out is tried only for an export, so an import refuses
      // it like an unknown option.
      job.items.push_back(item);
    } else if (!job.exporting || !args.Option("--out", "a folder", job.out)) {
      args.RefuseNext();
    }
  }
  if (job.items.empty()) args.Fail(job.exporting ? "no mesh name to export" : "no mesh file to import");
  if (job.exporting && job.out.empty()) args.Fail("--out DIR is missing: the folder the meshes go into");
  return args.Problem().empty();
}

int RunMeshJob(void* meta, const char* verb, const std::vector<std::string>& first,
               const std::vector<std::string>& outputs) {
  void* firstList = MakeMeshHostList(first);
  void* outputList = MakeMeshHostList(outputs);
  // `ok` needs no atomic: the job thread writes it, and this thread reads it only after the join.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread job([&] {
    // Empty `outputs` selects the import. An export has one output per item, and ParseMeshFileJob
    // refuses an empty item list.
    ok = outputs.empty() ? CSharp_ProjectMeta_ImportMeshOBJsSync(meta, firstList) != 0
                         : CSharp_ProjectMeta_ExportMeshOBJsSync(meta, firstList, outputList) != 0;
    done = true;
  });
  int printed = 0;
  while (!done) {
    PrintStartedMeshItems(meta, verb, first, printed);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  job.join();
  // Prints files that started after the loop's last poll, which a short job may leave unreported.
  PrintStartedMeshItems(meta, verb, first, printed);
  std::printf("%s %s: %.1f%%\n", verb, ok ? "done" : "failed", CSharp_ProjectMeta_GetMeshIOPercentage(meta));
  CSharp_delete_StringList(firstList);
  CSharp_delete_StringList(outputList);
  return ok ? 0 : 1;
}

}  // namespace

const char* MeshCommandUsage() {
  return "usage: velquor mesh import <project.vqg> FILE...\n"
         "       velquor mesh export <project.vqg> NAME... --out DIR\n"
         "  Imports .obj, .glb, .gltf, .fbx, .stp, .step and .ng files as the project's\n"
         "  meshes, or writes stored meshes as DIR/NAME.obj with their .mtl and .png\n"
         "  files.\n";
}

const char* MeshUsages() {
  // Static, so that the returned pointer stays valid after the call.
  static const std::string every = std::string(MeshCommandUsage()) + "\n" + MeshExtractUsage();
  return every.c_str();
}

int MeshCommand(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "extract") == 0) return MeshExtractCommand(argc - 1, argv + 1);
  MeshFileJob job;
  ArgumentList args(argc, argv);
  if (!ParseMeshFileJob(args, job)) return args.Refuse(MeshUsages());
  if (!CheckProjectMetadata(job.project)) return 1;
  SetConsoleLog(false, true);
  void* meta = CSharp_new_ProjectMeta__SWIG_1(job.project.c_str());
  if (CSharp_ProjectMeta_IsOpen(meta) == 0) {
    std::fprintf(stderr, "velquor: %s cannot be opened\n", job.project.c_str());
    CSharp_delete_ProjectMeta(meta);
    return 1;
  }
  std::vector<std::string> outputs;
  // The loop does not run for an import, which leaves `outputs` empty as RunMeshJob expects.
  for (size_t i = 0; job.exporting && i < job.items.size(); ++i) {
    const std::string& name = job.items[i];
    // Only the last extension is replaced: "cow.stp" with --out "m" gives "m/cow.obj", and a plain
    // "cow" gives the same.
    const size_t dot = name.rfind('.');
    outputs.push_back(job.out + "/" + (dot == std::string::npos ? name : name.substr(0, dot)) + ".obj");
  }
  const int code = RunMeshJob(meta, job.exporting ? "export" : "import", job.items, outputs);
  CSharp_delete_ProjectMeta(meta);
  return code;
}
