#include "meshfiles.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "consolelog.h"
#include "hostapi.h"
#include "mesh.h"

namespace {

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
  void* progress = CSharp_ProjectMeta_GetMeshIOItemizedProgress(meta);
  const int started = CSharp_IntList_getitem(progress, 0);
  CSharp_delete_IntList(progress);
  for (; printed < started && printed < int(items.size()); ++printed) {
    std::printf("%s %d/%zu %s (%.1f%% done)\n", verb, printed + 1, items.size(),
                MeshHostItemName(items[size_t(printed)]).c_str(), CSharp_ProjectMeta_GetMeshIOPercentage(meta));
  }
  std::fflush(stdout);
}

int RunMeshJob(void* meta, const char* verb, const std::vector<std::string>& first,
               const std::vector<std::string>& outputs) {
  void* firstList = MakeMeshHostList(first);
  void* outputList = MakeMeshHostList(outputs);
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread job([&] {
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
         "  meshes, or writes stored\n"
         "  meshes as DIR/NAME.obj with their .mtl and .png files.\n";
}

int MeshCommand(int argc, char** argv) {
  if (argc >= 1 && std::strcmp(argv[0], "extract") == 0) return MeshExtractCommand(argc, argv);
  const bool import = argc >= 3 && std::strcmp(argv[0], "import") == 0;
  const bool exporting = argc >= 5 && std::strcmp(argv[0], "export") == 0 &&
                         std::strcmp(argv[argc - 2], "--out") == 0;
  if (!import && !exporting) {
    std::fprintf(stderr, "%s%s", MeshCommandUsage(), MeshExtractUsage());
    return 2;
  }
  SetConsoleLog(false, true);
  void* meta = CSharp_new_ProjectMeta__SWIG_1(argv[1]);
  if (CSharp_ProjectMeta_IsOpen(meta) == 0) {
    std::fprintf(stderr, "velquor: %s cannot be opened\n", argv[1]);
    CSharp_delete_ProjectMeta(meta);
    return 1;
  }
  std::vector<std::string> items(argv + 2, argv + (import ? argc : argc - 2));
  std::vector<std::string> outputs;
  for (size_t i = 0; exporting && i < items.size(); ++i) {
    std::string name = items[i];
    const size_t dot = name.rfind('.');
    outputs.push_back(std::string(argv[argc - 1]) + "/" + (dot == std::string::npos ? name : name.substr(0, dot)) +
                      ".obj");
  }
  const int code = RunMeshJob(meta, import ? "import" : "export", items, outputs);
  CSharp_delete_ProjectMeta(meta);
  return code;
}
