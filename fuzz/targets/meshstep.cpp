// STEP files as `velquor mesh import` reads them: Open CASCADE reads and
// meshes each in the reader's child process, which a damaged file may
// crash; the engine must refuse such a file cleanly. As for the FBX
// target, the child's coverage does not reach the fuzzer, and the run
// takes -malloc_limit_mb far above the child's allowance.
#include "foundation/meshset/stepreader.h"
#include "fuzzmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".step");
  if (!path.empty()) velquor_fuzz::ReadMeshFileInChild<StepReader>(path);
  return 0;
}
