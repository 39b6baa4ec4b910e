#include "launch.h"

#include <cstdio>

#include "hostapi.h"

const char* LaunchUsage() {
  return "usage: velquor launch TEXT\n"
         "  Hands TEXT (a \"velquor:\" link) to the running engine: A:B:CODE joins the\n"
         "  private room CODE, A::kelvarn::ITEM opens a shared item in the host.\n";
}

int LaunchCommand(int argc, char** argv) {
  if (argc != 1) {
    std::fputs(LaunchUsage(), stderr);
    return 2;
  }
  if (CSharp_DDEHandler_SendLaunchCommand(argv[0]) == 0) {
    std::fprintf(stderr, "velquor: no running engine of this user took the link\n");
    return 1;
  }
  return 0;
}
