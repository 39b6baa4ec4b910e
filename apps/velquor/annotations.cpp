/*
 * Carries one kind of annotation between a project and an exchange file, in either direction.
 * AnnotationsCommand parses the whole command line into an AnnotationsJob before it touches the
 * project, then hands the job's strings to the export or the import. Both open the project through
 * OpenAnnotatedProject, make one engine call that returns a count, delete the handle, and turn the
 * count into a message and an exit code. The console log must be set up before the project is
 * opened, since the failure paths ask it whether an error line was already shown.
 */
#include "annotations.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "argumentlist.h"
#include "consolelog.h"
#include "frameoptions.h"
#include "hostapi.h"
#include "projectfile.h"

namespace {

struct AnnotationsOptions {
  std::string file;
  FrameOptions frame;
};

// What the messages call the annotations of each kind; empty for a name
// that is not a kind.
std::string KindNoun(const char* kind) {
  // The keys double as the list of accepted kinds: ParseAnnotationsJob refuses a name whose noun
  // is empty. A new kind also has to go into the lists spelled out in the parser's messages and
  // the usage.
  static const std::map<std::string, std::string> nouns = {{"counting", "counting points"},
                                                           {"measurement", "measurements"},
                                                           {"trace", "trace points"},
                                                           {"onion", "onion series points"},
                                                           {"label", "label texts"}};
  const auto found = nouns.find(kind);
  return found == nouns.end() ? std::string() : found->second;
}

// What `annotations import` or `annotations export` is asked to do.
struct AnnotationsJob {
  bool exporting = false;
  std::string project;
  std::string kind;
  AnnotationsOptions options;
};

// The options after the kind; an export takes the file from --out, an
// import as the one plain argument.
void TakeAnnotationsOptions(ArgumentList& args, bool exporting, AnnotationsOptions& options) {
  // A recorded problem makes Done() true, so the loop stops at the first bad argument.
  while (!args.Done()) {
    if (TakeFrameOption(args, options.frame)) continue;
    if (exporting && args.Option("--out", "a file name", options.file)) continue;
    // The empty() test lets an import take one file name; a second plain argument falls through to
    // RefuseNext as one too many.
    if (!exporting && options.file.empty() && args.Plain(options.file)) continue;
    args.RefuseNext();
  }
  if (options.file.empty()) {
    args.Fail(exporting ? "--out FILE is missing: the file to write" : "the file to import is missing");
  }
}

bool ParseAnnotationsJob(ArgumentList& args, AnnotationsJob& job) {
  std::string verb;
  if (!args.Subcommand("annotations", {"import", "export"}, verb)) return false;
  job.exporting = verb == "export";
  if (!args.Project("annotations " + verb, job.project)) return false;
  if (!args.Plain(job.kind)) {
    // Plain also fails on an option, so Done() tells the two cases apart: nothing left, or
    // something like --out standing where KIND belongs.
    args.Fail(std::string(args.Done() ? "KIND is missing" : "KIND comes before the options") +
              ": counting, measurement, trace, onion or label");
  } else if (KindNoun(job.kind.c_str()).empty()) {
    args.Fail(job.kind + " is no kind of annotation: counting, measurement, trace, onion or label");
  }
  // Runs even after a bad KIND: Done() is then true, so no option is taken and the first problem
  // stays the one reported.
  TakeAnnotationsOptions(args, job.exporting, job.options);
  return args.Problem().empty();
}

// The opened project, or null (reported) when it does not open.
void* OpenAnnotatedProject(const char* path) {
  if (!CheckProjectMetadata(path, "velquor annotations")) return nullptr;
  void* project = CSharp_OpenStandardProject(path);
  if (project != nullptr && CSharp_Project_Valid(project) != 0) return project;
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor annotations: the project %s cannot be opened\n", path);
  // A handle can be non-null and still not valid; it is deleted here because the caller gets null
  // and has nothing to release.
  if (project != nullptr) CSharp_delete_Project(project);
  return nullptr;
}

int AnnotationsExport(const char* path, const char* kind, const AnnotationsOptions& options) {
  void* project = OpenAnnotatedProject(path);
  if (project == nullptr) return 1;
  const char* file = options.file.c_str();
  // Asked before the engine call, while the answer still describes the file as the user left it;
  // the message for a count of 0 depends on it.
  const bool existed = ::access(file, F_OK) == 0;
  const int count =
      CSharp_Project_ExportAnnotations(project, kind, file, options.frame.origin, options.frame.units);
  // The result is already in count, so the handle goes before the branches and no return below has
  // to release it.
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
    if (!ConsoleLogShowedError()) {
      std::fprintf(stderr, "velquor annotations: the %s of %s were left as they were\n", noun.c_str(), path);
    }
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
         "  KIND is counting, measurement, trace, onion or label; FILE ends in .csv, .json or .marker\n"
         "  (an import also takes .tsv and .tab: a CSV file separated by tabs).\n"
         "  An import replaces the project's annotations of the kind (label texts are added).\n";
}

int AnnotationsCommand(int argc, char** argv) {
  AnnotationsJob job;
  ArgumentList args(argc, argv);
  if (!ParseAnnotationsJob(args, job)) return args.Refuse(AnnotationsUsage());
  // The engine's error lines name the file and the cause: a failure that
  // showed one says nothing more.
  SetConsoleLog(false, true);
  // Both pointers lead into job's strings, so job has to outlive the call below.
  const char* project = job.project.c_str();
  const char* kind = job.kind.c_str();
  return job.exporting ? AnnotationsExport(project, kind, job.options) : AnnotationsImport(project, kind, job.options);
}
