/*
 * Passes the buffer and its output limit to the shared inflater, set for gzip framing.
 */
#include "foundation/voxels/readers/zarr/codecs/gzipcodec.h"

#include <zlib.h>

#include "foundation/voxels/readers/zarr/codecs/inflatebuffer.h"

bool GzipCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  return InflateBuffer(buffer, 16 + MAX_WBITS, limit, error);
}
