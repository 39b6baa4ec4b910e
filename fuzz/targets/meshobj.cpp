// Wavefront OBJ files with their MTL file, as `velquor mesh import` reads
// them: the input up to its first NUL byte is input.obj, the rest (when
// there is a NUL) input.mtl beside it, which the OBJ names with "mtllib
// input.mtl". Texture images the MTL names are looked for beside them.
#include <algorithm>

#include "foundation/meshset/objreader.h"
#include "fuzzmesh.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const uint8_t* end = data + size;
  const uint8_t* split = std::find(data, end, uint8_t(0));
  const boost::filesystem::path mtl =
      velquor_fuzz::WriteInput(split == end ? split : split + 1, size_t(end - std::min(end, split + 1)), ".mtl");
  const boost::filesystem::path obj = velquor_fuzz::WriteInput(data, size_t(split - data), ".obj");
  if (obj.empty() || mtl.empty()) return 0;
  velquor_fuzz::ReadMeshFile<ObjReader>(obj);
  return 0;
}
