#include "annotations.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "consolelog.h"
#include "frameoptions.h"
#include "hostapi.h"

namespace {

struct AnnotationsOptions {
  std::string file;
  FrameOptions frame;
};

int AnnotationsBadLine() {
  std::fputs(AnnotationsUsage(), stderr);
  return 2;
}

// What the messages call the annotations of each kind; empty for a name
// that is not a kind.
std::string KindNoun(const char* kind) {
  static const std::map<std::string, std::string> nouns = {{"counting", "counting points"},
                                                           {"measurement", "measurements"},
                                                           {"trace", "trace points"},
                                                           {"onion", "onion series points"},
                                                           {"label", "label texts"}};
  const auto found = nouns.find(kind);
  return found == nouns.end() ? std::string() : found->second;
}

// The options after the kind; `exporting` takes the file from --out, an
// import as the one plain argument.
bool ParseAnnotationsOptions(int argc, char** argv, bool exporting, AnnotationsOptions& options) {
  for (int i = 0; i < argc; ++i) {
    const FrameOption frame = TakeFrameOption(argc, argv, i, options.frame);
    if (frame == FrameOption::Bad) return false;
    if (frame == FrameOption::Taken) continue;
    const bool out = std::strcmp(argv[i], "--out") == 0 && i + 1 < argc;
    if (out != exporting || (!out && argv[i][0] == '-') || !options.file.empty()) return false;
    options.file = out ? argv[++i] : argv[i];
  }
  return !options.file.empty();
}

// The opened project, or null (reported) when it does not open.
void* OpenAnnotatedProject(const char* path) {
  void* project = CSharp_OpenStandardProject(path);
  if (project != nullptr && CSharp_Project_Valid(project) != 0) return project;
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor annotations: the project %s cannot be opened\n", path);
  if (project != nullptr) CSharp_delete_Project(project);
  return nullptr;
}

int AnnotationsExport(const char* path, const char* kind, const AnnotationsOptions& options) {
  void* project = OpenAnnotatedProject(path);
  if (project == nullptr) return 1;
  const char* file = options.file.c_str();
  const bool existed = ::access(file, F_OK) == 0;
  const int count =
      CSharp_Project_ExportAnnotations(project, kind, file, options.frame.origin, options.frame.units);
  CSharp_delete_Project(project);
  const std::string noun = KindNoun(kind);
  if (count < 0) {
    if (!ConsoleLogShowedError()) {
      std::fprintf(stderr, "velquor annotations: the %s of %s were not written to %s\n", noun.c_str(), path, file);
    }
    return 1;
  }
  if (count == 0) {
    std::fprintf(stderr, "velquor annotations: %s holds no %s; %s %s\n", path, noun.c_str(), file,
                 existed ? "was left as it was" : "holds none");
    return 1;
  }
  std::printf("velquor annotations: wrote %d %s to %s\n", count, noun.c_str(), file);
  return 0;
}

int AnnotationsImport(const char* path, const char* kind, const AnnotationsOptions& options) {
  void* project = OpenAnnotatedProject(path);
  if (project == nullptr) return 1;
  const char* file = options.file.c_str();
  const int count =
      CSharp_Project_ImportAnnotations(project, kind, file, options.frame.origin, options.frame.units);
  CSharp_delete_Project(project);
  const std::string noun = KindNoun(kind);
  if (count < 0) {
    std::fprintf(stderr, "velquor annotations: the %s of %s were left as they were\n", noun.c_str(), path);
    return 1;
  }
  std::printf("velquor annotations: imported %d %s from %s into %s\n", count, noun.c_str(), file, path);
  return 0;
}

}  // namespace

const char* AnnotationsUsage() {
  return "usage: velquor annotations export <project.vqg> KIND --out FILE [--frame voxels|physical] "
         "[--origin center|corner]\n"
         "usage: velquor annotations import <project.vqg> KIND FILE [--frame voxels|physical] "
         "[--origin center|corner]\n"
         "  KIND is counting, measurement, trace, onion or label; FILE ends in .csv, .json or .marker.\n"
         "  An import replaces the project's annotations of the kind (label texts are added).\n";
}

int AnnotationsCommand(int argc, char** argv) {
  if (argc < 4 || KindNoun(argv[2]).empty()) return AnnotationsBadLine();
  const bool exporting = std::strcmp(argv[0], "export") == 0;
  if (!exporting && std::strcmp(argv[0], "import") != 0) return AnnotationsBadLine();
  AnnotationsOptions options;
  if (!ParseAnnotationsOptions(argc - 3, argv + 3, exporting, options)) return AnnotationsBadLine();
  // The engine's error lines name the file and the cause: a failure that
  // showed one says nothing more.
  SetConsoleLog(false, true);
  return exporting ? AnnotationsExport(argv[1], argv[2], options) : AnnotationsImport(argv[1], argv[2], options);
}
