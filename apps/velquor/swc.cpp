#include "swc.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "consolelog.h"
#include "frameoptions.h"
#include "hostapi.h"

namespace {

// The frame the imports take: physical units about the volume centre.
constexpr int kSwcOriginCenter = 0;
constexpr int kSwcUnitsPhysical = 1;

struct SwcExportOptions {
  std::string out;
  FrameOptions frame;
  bool hoc = false;
};

int SwcBadLine() {
  std::fputs(SwcUsage(), stderr);
  return 2;
}

bool EndsWithHoc(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".hoc") == 0; }

bool ParseExportOptions(int argc, char** argv, SwcExportOptions& options) {
  for (int i = 0; i < argc; ++i) {
    const FrameOption frame = TakeFrameOption(argc, argv, i, options.frame);
    if (frame == FrameOption::Bad) return false;
    if (frame == FrameOption::Taken) continue;
    if (std::strcmp(argv[i], "--hoc") == 0) {
      options.hoc = true;
    } else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      options.out = argv[++i];
    } else {
      return false;
    }
  }
  return !options.out.empty();
}

// The project's metadata, or null (reported) when it does not open. A
// path that names no project file is refused first: the metadata would
// otherwise be made afresh beside it and the skeleton go there.
void* OpenProjectMeta(const char* project) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(project, error)) {
    std::fprintf(stderr, "velquor swc: there is no project file %s\n", project);
    return nullptr;
  }
  void* meta = CSharp_new_ProjectMeta__SWIG_1(project);
  if (CSharp_ProjectMeta_IsOpen(meta) != 0) return meta;
  std::fprintf(stderr, "velquor swc: the project %s cannot be opened\n", project);
  CSharp_delete_ProjectMeta(meta);
  return nullptr;
}

int SwcImport(const char* project, int count, char** files) {
  void* meta = OpenProjectMeta(project);
  if (meta == nullptr) return 1;
  void* list = CSharp_new_StringList__SWIG_0();
  bool allHoc = true;
  for (int i = 0; i < count; ++i) {
    CSharp_StringList_Add(list, files[i]);
    allHoc = allHoc && EndsWithHoc(files[i]);
  }
  const bool imported = allHoc ? CSharp_ProjectMeta_ImportHOCs(meta, list, kSwcOriginCenter, kSwcUnitsPhysical) != 0
                               : CSharp_ProjectMeta_ImportSWCs(meta, list, kSwcOriginCenter, kSwcUnitsPhysical) != 0;
  CSharp_delete_StringList(list);
  CSharp_delete_ProjectMeta(meta);
  if (!imported)
    std::fprintf(stderr, "velquor swc: the skeleton of %s was left as it was\n", project);
  else
    std::printf("velquor swc: imported %d file%s into %s\n", count, count == 1 ? "" : "s", project);
  return imported ? 0 : 1;
}

// A folder named with a closing "/" is made when it is missing; false
// (reported) when it cannot be.
bool MakeOutFolder(const std::string& out) {
  if (out.back() != '/') return true;
  std::error_code error;
  std::filesystem::create_directories(out, error);
  if (!error) return true;
  std::fprintf(stderr, "velquor swc: the folder %s cannot be made: %s\n", out.c_str(), error.message().c_str());
  return false;
}

int SwcExport(const char* project, const SwcExportOptions& options) {
  void* meta = OpenProjectMeta(project);
  if (meta == nullptr) return 1;
  if (!MakeOutFolder(options.out)) {
    CSharp_delete_ProjectMeta(meta);
    return 1;
  }
  const char* out = options.out.c_str();
  const FrameOptions& frame = options.frame;
  const bool exported = options.hoc ? CSharp_ProjectMeta_ExportHOC(meta, out, frame.origin, frame.units) != 0
                                    : CSharp_ProjectMeta_ExportSWCs(meta, out, frame.origin, frame.units) != 0;
  CSharp_delete_ProjectMeta(meta);
  if (!exported) std::fprintf(stderr, "velquor swc: the skeleton of %s could not be written to %s\n", project, out);
  return exported ? 0 : 1;
}

}  // namespace

const char* SwcUsage() {
  return "usage: velquor swc import <project.vqg> FILE...\n"
         "  Replaces the project's skeleton with the files' (SWC, or NEURON hoc when all end in .hoc).\n"
         "usage: velquor swc export <project.vqg> --out PATH [--frame voxels|physical] [--origin center|corner] "
         "[--hoc]\n"
         "  Writes one SWC file per component, or one NEURON hoc file with --hoc.\n";
}

int SwcCommand(int argc, char** argv) {
  if (argc < 3) return SwcBadLine();
  SetConsoleLog(false, true);
  if (std::strcmp(argv[0], "import") == 0 && argc >= 3) return SwcImport(argv[1], argc - 2, argv + 2);
  SwcExportOptions options;
  if (std::strcmp(argv[0], "export") == 0 && ParseExportOptions(argc - 2, argv + 2, options))
    return SwcExport(argv[1], options);
  return SwcBadLine();
}
