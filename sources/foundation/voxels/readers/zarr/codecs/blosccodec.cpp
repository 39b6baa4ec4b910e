#include "foundation/voxels/readers/zarr/codecs/blosccodec.h"

#include <blosc.h>

bool BloscCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  size_t decoded = 0;
  if (blosc_cbuffer_validate(buffer.data(), buffer.size(), &decoded) < 0) {
    error = "the Blosc header is damaged";
    return false;
  }
  if (decoded > limit) {
    error = "the Blosc frame claims " + std::to_string(decoded) + " bytes, more than the chunk";
    return false;
  }
  thread_local ZarrBuffer out;
  out.resize(decoded);
  const int count = decoded == 0 ? 0 : blosc_decompress_ctx(buffer.data(), out.data(), decoded, 1);
  if (count < 0 || size_t(count) != decoded) {
    error = "the Blosc frame does not decompress (code " + std::to_string(count) + ")";
    return false;
  }
  buffer.swap(out);
  return true;
}
