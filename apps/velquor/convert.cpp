#include "convert.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "argumentlist.h"
#include "consolelog.h"
#include "hostapi.h"
#include "progressline.h"
#include "stopsignal.h"

namespace {

struct ConvertOptions {
  std::string input;  // "" with sample
  std::string output;
  std::string name;
  bool sample = false;
  bool series = false;
  bool allowOddPlanes = false;
  bool force = false;
  bool verbose = false;
  int tcfImage = 2;  // TCFReader::Image: what a TCF file holding both images is read as
  // (setting, path) of the vendor reading libraries named with --library.
  std::vector<std::pair<std::string, std::string>> libraries;
  std::vector<int> region;  // x, y, z, width, height, depth of a BossDB source
};

// The setting holding the path of the vendor library `kind` names; "" for
// a kind not known.
std::string LibrarySetting(const std::string& kind) {
  if (kind == "nd2") return "nd2LibraryPath";
  if (kind == "slidebook") return "slideBookLibraryPath";
  if (kind == "olympus") return "olympusLibraryPath";
  return "";
}

constexpr const char* kBossDBPrefix = "bossdb:";
// Transfers the request service runs at once for a BossDB source.
constexpr int kRequestWorkers = 4;

bool IsBossDB(const std::string& input) { return input.rfind(kBossDBPrefix, 0) == 0; }

std::string TakeString(char* text) {
  std::string copy = text ? text : "";
  std::free(text);
  return copy;
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The last path component without its extension ("data/stack.tif" gives
// "stack", "data/series/" gives "series"); the inner part of the two-part
// extensions ".ome.tif" and ".nii.gz" goes too, and a Zarr image's metadata
// file names its folder ("cells.zarr/.zattrs" gives "cells").
std::string StemOf(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  size_t slash = path.find_last_of('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if ((name == ".zattrs" || name == "zarr.json") && slash != std::string::npos && slash > 0) {
    path.resize(slash);
    slash = path.find_last_of('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  const std::string stem = WithoutExtension(name);
  for (const std::string inner : {".ome", ".nii"}) {
    if (stem.size() > inner.size() && stem.ends_with(inner)) return WithoutExtension(stem);
  }
  return stem;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Six whole numbers "x,y,z,w,h,d": an origin at or above 0 and a positive
// extent.
bool ParseRegion(const std::string& text, std::vector<int>& region) {
  region.clear();
  const char* at = text.c_str();
  while (region.size() < 6) {
    char* end = nullptr;
    const long value = std::strtol(at, &end, 10);
    const bool extent = region.size() >= 3;
    if (end == at || value < (extent ? 1 : 0) || value > 0x7FFFFFFF) return false;
    region.push_back(static_cast<int>(value));
    at = end;
    if (*at == ',' && region.size() < 6) ++at;
  }
  return *at == '\0';
}

// Takes the options into `options`, and the paths into `positional`.
void TakeArguments(ArgumentList& args, ConvertOptions& options, std::vector<std::string>& positional) {
  std::string value;
  while (!args.Done()) {
    if (args.EndOfOptions()) continue;
    if (args.Plain(value)) {
      positional.push_back(value);
    } else if (args.Option("--name", "a name", options.name)) {
      // The name becomes the project's folder beside the others: "a/b" or
      // ".." would put it, or its staging folder, somewhere else.
      if (!IsPlainName(options.name)) args.Fail("--name takes one plain file name, not \"" + options.name + "\"");
    } else if (args.Flag("--sample")) {
      options.sample = true;
    } else if (args.Flag("--series")) {
      options.series = true;
    } else if (args.Flag("--allow-odd-planes")) {
      options.allowOddPlanes = true;
    } else if (args.Option("--image", "ri or fl", value)) {
      if (value != "ri" && value != "fl") args.Fail("--image takes ri or fl");
      options.tcfImage = value == "ri" ? 1 : 2;
    } else if (args.RepeatedOption("--library", "KIND=PATH", value)) {
      const size_t equals = value.find('=');
      const std::string setting = LibrarySetting(value.substr(0, equals));
      if (equals == std::string::npos || setting.empty() || equals + 1 == value.size()) {
        args.Fail("--library takes nd2=PATH, slidebook=PATH or olympus=PATH");
      }
      options.libraries.emplace_back(setting, value.substr(equals + 1));
    } else if (args.Option("--region", "x,y,z,w,h,d", value)) {
      if (!ParseRegion(value, options.region)) {
        args.Fail("--region takes x,y,z,w,h,d: six whole numbers, the extent above 0");
      }
    } else if (args.Flag("--force")) {
      options.force = true;
    } else if (args.Flag("--verbose")) {
      options.verbose = true;
    } else {
      args.RefuseNext();
    }
  }
}

// The input, the output and the name from the paths, or the problem with them.
void TakePaths(ArgumentList& args, const std::vector<std::string>& positional, ConvertOptions& options) {
  if (options.sample) {
    if (positional.size() > 1) return args.Fail("--sample takes at most the output folder");
    options.output = positional.empty() ? "." : positional.front();
    if (options.name.empty()) options.name = "sample";
    return;
  }
  if (positional.empty()) return args.Fail("the input and the output folder are missing");
  if (positional.size() == 1) return args.Fail("the output folder is missing");
  if (positional.size() > 2) return args.Fail("too many arguments");
  options.input = positional[0];
  options.output = positional[1];
  if (IsBossDB(options.input) && options.region.empty()) return args.Fail("a bossdb: input needs --region x,y,z,w,h,d");
  if (!IsBossDB(options.input) && !options.region.empty()) return args.Fail("--region is for bossdb: inputs");
  if (options.name.empty()) {
    options.name = StemOf(options.input);
    if (!IsPlainName(options.name)) args.Fail("no project name comes from " + options.input + "; give one with --name");
  }
}

// True when the options are complete; else the problem is in `args`.
bool ParseOptions(ArgumentList& args, ConvertOptions& options) {
  std::vector<std::string> positional;
  TakeArguments(args, options, positional);
  if (args.Problem().empty()) TakePaths(args, positional, options);
  return args.Problem().empty();
}

uint64_t SourceBytes(void* source) {
  void* size = CSharp_DataProvider_GetSize(source);
  const uint64_t voxels = uint64_t(CSharp_IVec3_x_get(size)) * uint64_t(CSharp_IVec3_y_get(size)) *
                          uint64_t(CSharp_IVec3_z_get(size));
  CSharp_delete_IVec3(size);
  return voxels * uint64_t(CSharp_DataProvider_GetFrameCount(source)) *
         CSharp_DataProvider_GetBytesPerVoxel(source);
}

// A BossDB source is read with the user's settings (address, token, CA
// bundle, the pace a download must keep) over the request service, which
// this host starts and stops.
void StartRequestService() {
  CSharp_LoadPackedSettings();
  void* settings = CSharp_ConnectionSettingsFromConfig();
  CSharp_Service_Init(CSharp_Service_GetInstance(), kRequestWorkers, settings);
  CSharp_delete_ConnectionSettings(settings);
}

void SetRegion(void* input, const std::vector<int>& region) {
  void* offset = CSharp_new_IVec3__SWIG_1(region[0], region[1], region[2]);
  void* size = CSharp_new_IVec3__SWIG_1(region[3], region[4], region[5]);
  CSharp_VolumeInput_SetRegion(input, offset, size);
  CSharp_delete_IVec3(offset);
  CSharp_delete_IVec3(size);
}

// The provider to convert and the account of its files; null, with the
// failure printed, when the input cannot be read.
void* OpenSource(const ConvertOptions& options, std::string& sources) {
  if (options.sample) return CSharp_OpenSampleVolume__SWIG_1();
  // For this run only: the command line never saves the user's settings.
  for (const auto& [setting, path] : options.libraries) {
    CSharp_ConfigManager_SetStringVariableForSession(setting.c_str(), path.c_str());
  }
  void* input = CSharp_new_VolumeInput();
  void* source = nullptr;
  CSharp_VolumeInput_SetTCFImage(input, options.tcfImage);
  if (!options.region.empty()) SetRegion(input, options.region);
  if (CSharp_VolumeInput_Open(input, options.input.c_str(), options.series,
                              options.allowOddPlanes) != 0) {
    source = CSharp_VolumeInput_GetProvider(input);
    sources = TakeString(CSharp_VolumeInput_DescribeSources(input));
    std::printf("velquor: read %s\n",
                TakeString(CSharp_DescribeVolumeInput(options.input.c_str(), source)).c_str());
  } else {
    std::fprintf(stderr, "velquor: %s\n", TakeString(CSharp_VolumeInput_GetError(input)).c_str());
  }
  CSharp_delete_VolumeInput(input);
  return source;
}

// Runs the driver to its end, showing progress; asks it to stop when a
// signal arrives.
void RunDriver(void* driver, uint64_t sourceBytes) {
  ProgressLine progress(isatty(STDOUT_FILENO) != 0, sourceBytes);
  CSharp_ConversionDriver_StartAsynchronous(driver);
  bool cancelled = false;
  while (CSharp_ConversionDriver_IsFinished(driver) == 0) {
    if (StopSignal::Requested() && !cancelled) {
      CSharp_ConversionDriver_Cancel(driver);
      cancelled = true;
    }
    if (!cancelled) progress.Update(CSharp_ConversionDriver_GetPercentage(driver));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A failed conversion stops where it got to: 100% would read as done.
  if (!cancelled && !StopSignal::Requested() && CSharp_ConversionDriver_Succeeded(driver) != 0) progress.Update(100.0f);
  progress.Finish();
}

// Converts `source` into the staging place and commits it; the exit code.
int ConvertInto(void* source, void* staging, const ConvertOptions& options) {
  void* project = CSharp_ProjectStaging_Create(staging);
  const std::string notCreated = TakeString(CSharp_ProjectStaging_GetError(staging));
  if (!notCreated.empty()) {
    CSharp_delete_Project(project);
    std::fprintf(stderr, "velquor: %s\n", notCreated.c_str());
    return 1;
  }
  void* driver = CSharp_new_ConversionDriver__SWIG_0(0);
  CSharp_ConversionDriver_SetInput(driver, source);
  CSharp_ConversionDriver_SetOutput(driver, project);
  CSharp_delete_Project(project);
  RunDriver(driver, SourceBytes(source));
  const bool succeeded = CSharp_ConversionDriver_Succeeded(driver) != 0;
  const std::string error = TakeString(CSharp_ConversionDriver_GetLastError(driver));
  CSharp_delete_ConversionDriver(driver);
  if (StopSignal::Requested() || !succeeded) {
    CSharp_ProjectStaging_Discard(staging);
    if (StopSignal::Requested()) {
      std::fprintf(stderr, "velquor: cancelled; %s/%s was not changed\n", options.output.c_str(),
                   options.name.c_str());
      return StopSignal::kExitCode;
    }
    std::fprintf(stderr, "velquor: the conversion of %s failed: %s\n",
                 options.sample ? "the sample volume" : options.input.c_str(), error.c_str());
    return 1;
  }
  if (CSharp_ProjectStaging_Commit(staging) == 0) {
    CSharp_ProjectStaging_Discard(staging);
    std::fprintf(stderr, "velquor: %s\n", TakeString(CSharp_ProjectStaging_GetError(staging)).c_str());
    return 1;
  }
  return 0;
}

// Opens the input and converts it; the exit code.
int ConvertSource(const ConvertOptions& options) {
  void* staging = CSharp_new_ProjectStaging(options.output.c_str(), options.name.c_str());
  // Refused before the input is read: looking through a large one takes long.
  if (CSharp_ProjectStaging_TargetExists(staging) != 0 && !options.force) {
    std::fprintf(stderr, "velquor: %s/%s already exists; add --force to replace it\n",
                 options.output.c_str(), options.name.c_str());
    CSharp_delete_ProjectStaging(staging);
    return 1;
  }
  std::string sources;
  void* source = OpenSource(options, sources);
  if (source == nullptr) {
    CSharp_delete_ProjectStaging(staging);
    return 1;
  }
  std::printf("velquor: converting %s into %s/%s\n", options.sample ? "the built-in sample volume" : options.input.c_str(),
              options.output.c_str(), options.name.c_str());
  const int status = ConvertInto(source, staging, options);
  const std::string dataFile = TakeString(CSharp_ProjectStaging_GetDataFile(staging));
  CSharp_delete_ProjectStaging(staging);
  CSharp_delete_DataProvider(source);
  if (status != 0) return status;
  // The sample volume comes from no file: it has no account of files.
  if (!sources.empty()) std::printf("\n%s", sources.c_str());
  std::printf("\n%s", TakeString(CSharp_DescribeProject(dataFile.c_str())).c_str());
  return 0;
}

}  // namespace

const char* ConvertUsage() {
  return "usage: velquor convert <input file or folder> <output folder> [options]\n"
         "       velquor convert --sample [<output folder>] [options]\n"
         "       velquor convert bossdb:COLLECTION/EXPERIMENT/CHANNEL <output folder>\n"
         "                       --region x,y,z,w,h,d [options]\n"
         "options: --name N            the project's name (default: the input's)\n"
         "         --series            a file brings its numbered siblings as planes\n"
         "         --allow-odd-planes  planes of another size are cropped or padded\n"
         "                             (a warning each) instead of refused\n"
         "         --image ri|fl       the image of a TCF file holding both: refractive\n"
         "                             index or fluorescence (default fl)\n"
         "         --library KIND=PATH the vendor reading library of ND2, SlideBook or\n"
         "                             Olympus files (KIND nd2, slidebook or olympus)\n"
         "         --region x,y,z,w,h,d  the box of a BossDB channel to convert (its\n"
         "                             origin and extent in voxels)\n"
         "         --force             replace a project already at the output\n"
         "         --verbose           log everything, not only warnings\n"
         "         --                  every argument after it is a path, one\n"
         "                             starting with '-' too\n";
}

int ConvertCommand(int argc, char** argv) {
  ConvertOptions options;
  ArgumentList args(argc, argv);
  if (!ParseOptions(args, options)) return args.Refuse(ConvertUsage());
  SetConsoleLog(options.verbose, false);
  StopSignal::Catch();
  const bool remote = IsBossDB(options.input);
  if (remote) StartRequestService();
  const int status = ConvertSource(options);
  if (remote) CSharp_Service_Free(CSharp_Service_GetInstance());
  return status;
}
