#include "streamstats.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" {
char* CSharp_DescribeStreaming(const char* projectPath, const char* cameraPath, int frames);
}

namespace {

constexpr int kDefaultFrames = 120;

int StreamUsage() {
  std::fputs(StreamStatsUsage(), stderr);
  return 2;
}

}  // namespace

const char* StreamStatsUsage() {
  return "usage: velquor stream <project.vqg> [--path FILE] [--frames N]\n"
         "  Streams the project off screen for N frames (default 120), the head at\n"
         "  the positions in FILE (\"x y z\" a line, in the project's box scaled to a\n"
         "  largest extent of 1) or orbiting the box and closing in, and prints the\n"
         "  streaming's statistics per frame and in sum.\n";
}

int StreamStatsCommand(int argc, char** argv) {
  if (argc < 1) return StreamUsage();
  const char* project = argv[0];
  std::string path;
  int frames = kDefaultFrames;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--path") == 0 && i + 1 < argc) {
      path = argv[++i];
    } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
      char* end = nullptr;
      const long value = std::strtol(argv[++i], &end, 10);
      if (*end != '\0' || value < 1 || value > 100000) return StreamUsage();
      frames = static_cast<int>(value);
    } else {
      return StreamUsage();
    }
  }
  char* report = CSharp_DescribeStreaming(project, path.c_str(), frames);
  const std::string text = report != nullptr ? report : "";
  std::free(report);
  std::printf("%s", text.c_str());
  return text.find("frames ") == std::string::npos ? 1 : 0;
}
