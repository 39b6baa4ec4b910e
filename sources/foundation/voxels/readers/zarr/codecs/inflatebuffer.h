#pragma once
// InflateBuffer: replaces a deflate stream held in memory with its
// decompressed bytes, for the gzip and zlib codecs. `windowBits` is zlib's:
// MAX_WBITS for a zlib stream, 16 + MAX_WBITS for a gzip member. The output
// grows by at least a MiB at a time up to `limit`; a stream that does not
// reach its end within the buffer (cut short: ZarrStreamTruncation) or
// within `limit` fails. Any thread.
#include <cstdint>
#include <string>

#include "foundation/voxels/readers/zarr/codecs/zarrcodec.h"

bool InflateBuffer(ZarrBuffer& buffer, int windowBits, uint64_t limit, std::string& error);
