#include "swc.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "argumentlist.h"
#include "consolelog.h"
#include "frameoptions.h"
#include "hostapi.h"
#include "projectfile.h"

namespace {

struct SwcExportOptions {
  std::string out;
  FrameOptions frame;
  bool hoc = false;
};

bool EndsWithHoc(const std::string& path) { return path.size() >= 4 && path.compare(path.size() - 4, 4, ".hoc") == 0; }

// What `swc import` or `swc export` is asked to do.
struct SwcJob {
  bool exporting = false;
  std::string project;
  std::vector<std::string> files;  // the files an import reads
  FrameOptions importFrame;        // the frame the files' positions are in
  SwcExportOptions exportOptions;
};

// The options after an export's project.
void TakeExportOptions(ArgumentList& args, SwcExportOptions& options) {
  while (!args.Done()) {
    if (TakeFrameOption(args, options.frame)) continue;
    if (args.Flag("--hoc")) {
      options.hoc = true;
    } else if (!args.Option("--out", "a file or folder", options.out)) {
      args.RefuseNext();
    }
  }
  if (options.out.empty()) args.Fail("--out PATH is missing: the file or folder to write");
}

bool ParseSwcJob(ArgumentList& args, SwcJob& job) {
  std::string verb;
  if (!args.Subcommand("swc", {"import", "export"}, verb) || !args.Project("swc " + verb, job.project)) return false;
  job.exporting = verb == "export";
  if (job.exporting) {
    TakeExportOptions(args, job.exportOptions);
    return args.Problem().empty();
  }
  std::string file;
  while (!args.Done()) {
    if (TakeFrameOption(args, job.importFrame)) continue;
    if (args.Plain(file)) job.files.push_back(file);
    else args.RefuseNext();
  }
  if (job.files.empty()) args.Fail("no skeleton file to import");
  // Read as SWC, a hoc file among SWC files would be refused as a broken one.
  const auto hoc = std::find_if(job.files.begin(), job.files.end(), EndsWithHoc);
  if (hoc != job.files.end() && !std::all_of(job.files.begin(), job.files.end(), EndsWithHoc)) {
    args.Fail(*hoc + " is a NEURON hoc file: hoc and SWC files are imported apart");
  }
  return args.Problem().empty();
}

// The project's metadata, or null (reported) when it does not open. A
// path that names no project file is refused first: the metadata would
// otherwise be made afresh beside it and the skeleton go there.
void* OpenProjectMeta(const char* project) {
  if (!CheckProjectMetadata(project, "velquor swc")) return nullptr;
  void* meta = CSharp_new_ProjectMeta__SWIG_1(project);
  if (CSharp_ProjectMeta_IsOpen(meta) != 0) return meta;
  std::fprintf(stderr, "velquor swc: the project %s cannot be opened\n", project);
  CSharp_delete_ProjectMeta(meta);
  return nullptr;
}

int SwcImport(const char* project, const std::vector<std::string>& files, const FrameOptions& frame) {
  void* meta = OpenProjectMeta(project);
  if (meta == nullptr) return 1;
  void* list = CSharp_new_StringList__SWIG_0();
  bool allHoc = true;
  for (const std::string& file : files) {
    CSharp_StringList_Add(list, file.c_str());
    allHoc = allHoc && EndsWithHoc(file);
  }
  const size_t count = files.size();
  const bool imported = allHoc ? CSharp_ProjectMeta_ImportHOCs(meta, list, frame.origin, frame.units) != 0
                               : CSharp_ProjectMeta_ImportSWCs(meta, list, frame.origin, frame.units) != 0;
  CSharp_delete_StringList(list);
  CSharp_delete_ProjectMeta(meta);
  if (imported) {
    std::printf("velquor swc: imported %zu file%s into %s\n", count, count == 1 ? "" : "s", project);
    return 0;
  }
  // The engine's error line names the file and the cause; a second line
  // would only repeat that the import failed.
  if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor swc: the skeleton of %s was left as it was\n", project);
  return 1;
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
  // An export of no skeleton would write no file, or a hoc file of none.
  if (CSharp_ProjectMeta_GetSkeletonComponentCount(meta) == 0) {
    CSharp_delete_ProjectMeta(meta);
    std::fprintf(stderr, "velquor swc: %s holds no skeleton; nothing was written to %s\n", project, out);
    return 1;
  }
  const FrameOptions& frame = options.frame;
  const bool exported = options.hoc ? CSharp_ProjectMeta_ExportHOC(meta, out, frame.origin, frame.units) != 0
                                    : CSharp_ProjectMeta_ExportSWCs(meta, out, frame.origin, frame.units) != 0;
  CSharp_delete_ProjectMeta(meta);
  if (!exported) {
    std::fprintf(stderr, "velquor swc: the skeleton of %s could not be written to %s\n", project, out);
    return 1;
  }
  std::printf("velquor swc: exported the skeleton of %s to %s\n", project, out);
  return 0;
}

}  // namespace

const char* SwcUsage() {
  return "usage: velquor swc import <project.vqg> FILE... [--frame voxels|physical] [--origin center|corner]\n"
         "  Replaces the project's skeleton with the files' (SWC, or NEURON hoc when all end in .hoc).\n"
         "usage: velquor swc export <project.vqg> --out PATH [--frame voxels|physical] [--origin center|corner] "
         "[--hoc]\n"
         "  Writes one SWC file per component, or one NEURON hoc file with --hoc.\n";
}

int SwcCommand(int argc, char** argv) {
  SwcJob job;
  ArgumentList args(argc, argv);
  if (!ParseSwcJob(args, job)) return args.Refuse(SwcUsage());
  SetConsoleLog(false, true);
  return job.exporting ? SwcExport(job.project.c_str(), job.exportOptions)
                       : SwcImport(job.project.c_str(), job.files, job.importFrame);
}
