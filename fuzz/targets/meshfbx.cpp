// FBX files as `velquor mesh import` reads them: assimp parses each in the
// reader's child process, which a damaged file may crash; the engine must
// refuse such a file cleanly and survive whatever the child sends back.
// The child's coverage does not reach the fuzzer, so inputs are found from
// the seeds and the parent's side (the reply's checks, the layers and the
// embedded textures). Run it, as scripts/fuzz does, with -malloc_limit_mb
// far above the child's allowance, so that the child's own limit ends a
// child that asks for too much.
#include "foundation/meshset/fbxreader.h"
#include "fuzzmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data, size, ".fbx");
  if (!path.empty()) velquor_fuzz::ReadMeshFileInChild<FbxReader>(path);
  return 0;
}
