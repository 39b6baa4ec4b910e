#include "foundation/voxels/readers/zarr/codecs/blosccodec.h"

#include <blosc.h>

#include "foundation/voxels/readers/shared/filelength.h"

namespace {

// Why a frame's header does not fit the buffer: the buffer stops inside
// the header or before the frame's stated length (cut short), or the
// header is damaged.
std::string HeaderFailure(const ZarrBuffer& buffer) {
  if (buffer.size() < BLOSC_MIN_HEADER_LENGTH) return ZarrStreamTruncation(buffer.size());
  size_t decoded = 0, stored = 0, block = 0;
  blosc_cbuffer_sizes(buffer.data(), &decoded, &stored, &block);
  const std::string truncation = TruncationOf(buffer.size(), stored, "the chunk");
  return truncation.empty() ? "the Blosc header is damaged" : truncation;
}

}  // namespace

bool BloscCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  size_t decoded = 0;
  if (blosc_cbuffer_validate(buffer.data(), buffer.size(), &decoded) < 0) {
    error = HeaderFailure(buffer);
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
