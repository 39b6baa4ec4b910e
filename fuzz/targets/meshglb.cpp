// Binary glTF files as `velquor mesh import` reads them.
#include "foundation/meshset/glbreader.h"
#include "fuzzmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".glb");
  if (!path.empty()) velquor_fuzz::ReadMeshFile<GlbReader>(path);
  return 0;
}
