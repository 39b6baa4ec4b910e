#include "render.h"

#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "consolelog.h"
#include "hostapi.h"

namespace {

struct RenderOptions {
  std::string project;
  std::string out;
  double seconds = 0.0;
  int width = 1280;
  int height = 720;
  bool verbose = false;
  bool stats = false;
};

bool ParseNumber(const char* text, double& value) {
  char* end = nullptr;
  value = std::strtod(text, &end);
  return *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char** argv, RenderOptions& options) {
  int first = 0;
  if (argc > 0 && argv[0][0] != '-') options.project = argv[first++];
  for (int i = first; i < argc; ++i) {
    double value = 0;
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      options.out = argv[++i];
    } else if (std::strcmp(argv[i], "--verbose") == 0) {
      options.verbose = true;
    } else if (std::strcmp(argv[i], "--stats") == 0 && !options.project.empty()) {
      options.stats = true;
    } else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && ParseNumber(argv[i + 1], value)) {
      options.seconds = value;
      ++i;
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 2 < argc) {
      double width = 0, height = 0;
      if (!ParseNumber(argv[i + 1], width) || !ParseNumber(argv[i + 2], height) || width < 1 || height < 1) {
        return false;
      }
      options.width = static_cast<int>(width);
      options.height = static_cast<int>(height);
      i += 2;
    } else {
      return false;
    }
  }
  // The project picture is made once the view is complete, not after a
  // time.
  return !options.out.empty() && (options.project.empty() || options.seconds == 0.0);
}

// The engine's rows run bottom-up, as OpenGL reads them back.
bool WritePNG(const std::string& path, const uint8_t* rgb, int width, int height) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool written = false;
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int row = height - 1; row >= 0; --row) {
      png_write_row(png, const_cast<png_bytep>(rgb + static_cast<size_t>(row) * width * 3));
    }
    png_write_end(png, nullptr);
    written = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && written;
}

// Frames back to back for `seconds` (at least one); returns the mean
// frame time in milliseconds.
double RunFrames(void* driver, double seconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  int frames = 0;
  do {
    CSharp_ExecutionDriver_Update(driver);
    ++frames;
  } while (std::chrono::duration<double>(Clock::now() - start).count() < seconds);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / frames;
}

bool SaveScreenshot(void* driver, const RenderOptions& options) {
  void* app = CSharp_ExecutionDriver_GetApp(driver);
  void* size = CSharp_new_IVec2__SWIG_1(options.width, options.height);
  void* raster = CSharp_vqApplication_OffScreenRender__SWIG_3(app, size);
  const auto* rgb = static_cast<const uint8_t*>(CSharp_Raster_GetData(raster));
  const bool saved = rgb != nullptr && WritePNG(options.out, rgb, options.width, options.height);
  CSharp_delete_Raster(raster);
  CSharp_delete_IVec2(size);
  return saved;
}

int RenderProject(const RenderOptions& options) {
  char* report = CSharp_RenderProjectToPng(options.project.c_str(), options.out.c_str(), options.width,
                                           options.height, options.stats ? 1u : 0u);
  const std::string text = report != nullptr ? report : "";
  std::free(report);
  std::printf("%s", text.c_str());
  return text.find("saved ") == std::string::npos ? 1 : 0;
}

}  // namespace

int RenderCommand(int argc, char** argv) {
  RenderOptions options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: velquor render --out FILE [--seconds N] [--size W H] [--verbose]\n"
                 "       velquor render <project.vqg> --out FILE [--size W H] [--stats] [--verbose]\n");
    return 2;
  }
  SetConsoleLog(options.verbose, true);
  if (!options.project.empty()) return RenderProject(options);
  void* driver = CSharp_new_ExecutionDriver();
  if (CSharp_ExecutionDriver_Initialize__SWIG_2(driver) != 0) {
    if (!ConsoleLogShowedError()) std::fprintf(stderr, "velquor: the engine failed to start\n");
    QuietConsoleLog();
    CSharp_delete_ExecutionDriver(driver);
    return 1;
  }
  CSharp_ExecutionDriver_BringForeground(driver);
  std::printf("velquor: mean frame time %.3f ms\n", RunFrames(driver, options.seconds));
  const bool saved = SaveScreenshot(driver, options);
  CSharp_delete_ExecutionDriver(driver);
  if (!saved) {
    std::fprintf(stderr, "velquor: could not save %s\n", options.out.c_str());
    return 1;
  }
  std::printf("velquor: saved %s (%dx%d)\n", options.out.c_str(), options.width, options.height);
  return 0;
}
