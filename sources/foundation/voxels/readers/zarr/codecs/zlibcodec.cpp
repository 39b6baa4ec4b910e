/*
 * Inflates a buffer in place, with MAX_WBITS telling zlib to expect a zlib header.
 */
#include "foundation/voxels/readers/zarr/codecs/zlibcodec.h"

#include <zlib.h>

#include "foundation/voxels/readers/zarr/codecs/inflatebuffer.h"

bool ZlibCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  return InflateBuffer(buffer, MAX_WBITS, limit, error);
}
