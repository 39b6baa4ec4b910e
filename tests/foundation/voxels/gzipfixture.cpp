#include "foundation/voxels/gzipfixture.h"

#include <zlib.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace voxel_fixtures {

namespace {

// One gzip member of the bytes `next` hands out a piece at a time (it
// points `piece` at them, gives their size and sets `last` with the final
// piece), so that a large stream is never held decompressed.
std::vector<uint8_t> GzipPieces(const std::function<size_t(const uint8_t*& piece, bool& last)>& next) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::vector<uint8_t> out;
  int code = Z_OK;
  while (code != Z_STREAM_END) {
    const uint8_t* piece = nullptr;
    bool last = false;
    stream.avail_in = static_cast<uInt>(next(piece, last));
    stream.next_in = const_cast<Bytef*>(piece);
    const int flush = last ? Z_FINISH : Z_NO_FLUSH;
    do {
      const size_t before = out.size();
      out.resize(before + deflateBound(&stream, stream.avail_in) + 32);
      stream.next_out = out.data() + before;
      stream.avail_out = static_cast<uInt>(out.size() - before);
      code = deflate(&stream, flush);
      out.resize(out.size() - stream.avail_out);
    } while (stream.avail_in != 0 || (last && code == Z_OK));
    if (code != Z_OK && code != Z_STREAM_END) throw std::runtime_error("deflate failed");
  }
  deflateEnd(&stream);
  return out;
}

}  // namespace

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& data) {
  return GzipPieces([&](const uint8_t*& piece, bool& last) {
    piece = data.data();
    last = true;
    return data.size();
  });
}

std::vector<uint8_t> GzipZeros(uint64_t count) {
  const std::vector<uint8_t> zeros(size_t(1) << 20, 0);
  uint64_t left = count;
  return GzipPieces([&](const uint8_t*& piece, bool& last) {
    piece = zeros.data();
    const size_t size = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    left -= size;
    last = left == 0;
    return size;
  });
}

}  // namespace voxel_fixtures
