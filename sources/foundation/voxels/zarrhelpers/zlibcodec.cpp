/*
 * Hands the buffer to InflateBuffer with plain MAX_WBITS, which makes zlib expect its own framing.
 */
#include "foundation/voxels/zarrhelpers/zlibcodec.h"

#include <zlib.h>

#include "foundation/voxels/zarrhelpers/inflatebuffer.h"

bool ZlibCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  return InflateBuffer(buffer, MAX_WBITS, limit, error);
}
