/*
 * Checks the command line, asks the engine library whether it would refuse the link, and sends it
 * only when no refusal came back.
 */
#include "launch.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "argumentlist.h"
#include "hostapi.h"

const char* LaunchUsage() {
  return "usage: velquor launch TEXT\n"
         "  Hands TEXT (a \"velquor:\" link) to the running engine: A:B:CODE joins the\n"
         "  private room CODE, A::kelvarn::ITEM opens a shared item in the host.\n";
}

int LaunchCommand(int argc, char** argv) {
  ArgumentList args(argc, argv);
  std::string link;
  // Said only when no argument is left; anything else in the link's place falls to RefuseNext.
  if (!args.Plain(link) && args.Done()) args.Fail("the link to hand on is missing");
  args.RefuseNext();
  if (!args.Problem().empty()) return args.Refuse(LaunchUsage());
  char* refusal = CSharp_DDEHandler_LaunchRefusal(link.c_str());
  // Copied before the free below; a null refusal becomes empty and counts as acceptance.
  const std::string why = refusal != nullptr ? refusal : "";
  std::free(refusal);
  if (!why.empty()) {
    std::fprintf(stderr, "velquor: the link was not handed on: %s\n", why.c_str());
    return 1;
  }
  if (CSharp_DDEHandler_SendLaunchCommand(link.c_str()) == 0) {
    std::fprintf(stderr, "velquor: no running engine of this user took the link\n");
    return 1;
  }
  return 0;
}
