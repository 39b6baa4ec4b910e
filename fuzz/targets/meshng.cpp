// Neuroglancer single-resolution mesh fragments as `velquor mesh import`
// reads them.
#include "foundation/meshset/ngmeshreader.h"
#include "fuzzmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".ng");
  if (!path.empty()) velquor_fuzz::ReadMeshFile<NgMeshReader>(path);
  return 0;
}
