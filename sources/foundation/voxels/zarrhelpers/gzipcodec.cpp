/*
 * Hands the buffer to InflateBuffer with 16 added to MAX_WBITS, zlib's way to select gzip framing.
 */
#include "foundation/voxels/zarrhelpers/gzipcodec.h"

#include <zlib.h>

#include "foundation/voxels/zarrhelpers/inflatebuffer.h"

bool GzipCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  return InflateBuffer(buffer, 16 + MAX_WBITS, limit, error);
}
