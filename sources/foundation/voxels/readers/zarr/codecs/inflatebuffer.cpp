#include "foundation/voxels/readers/zarr/codecs/inflatebuffer.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr uint64_t kStep = 1 << 20;

// Starts near what the stream likely holds and grows by at least a MiB, so
// small chunks do not take a MiB each and large ones few steps.
uint64_t NextOutputSize(uint64_t current, uint64_t input, uint64_t limit) {
  const uint64_t wanted = current == 0 ? std::max<uint64_t>(input * 4, 1 << 16)
                                       : current + std::max(current, kStep);
  return std::min(wanted, limit);
}

class Inflater {
 public:
  explicit Inflater(int windowBits) : m_code(inflateInit2(&m_stream, windowBits)) {}
  ~Inflater() {
    if (m_code == Z_OK) inflateEnd(&m_stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  int InitCode() const { return m_code; }
  z_stream& Stream() { return m_stream; }

 private:
  z_stream m_stream{};
  int m_code;
};

}  // namespace

bool InflateBuffer(ZarrBuffer& buffer, int windowBits, uint64_t limit, std::string& error) {
  Inflater inflater(windowBits);
  if (inflater.InitCode() != Z_OK) {
    error = "Inflate init failed iwht code: " + std::to_string(inflater.InitCode());
    return false;
  }
  // One byte of room past the limit tells a stream that ends at the limit
  // and needs more input (cut short) from one that decodes past it.
  const uint64_t room = limit == UINT64_MAX ? limit : limit + 1;
  const std::string tooLong = "the deflate stream decodes to more bytes than the chunk";
  thread_local ZarrBuffer out;
  out.clear();
  z_stream& stream = inflater.Stream();
  stream.next_in = buffer.data();
  uint64_t remainingIn = buffer.size();
  int code = Z_OK;
  uint64_t produced = 0;
  while (code == Z_OK) {
    if (produced == out.size()) {
      if (out.size() >= room) {
        error = tooLong;
        return false;
      }
      out.resize(NextOutputSize(out.size(), buffer.size(), room));
    }
    const uInt space = static_cast<uInt>(std::min<uint64_t>(out.size() - produced, UINT32_MAX));
    const uInt feed = static_cast<uInt>(std::min<uint64_t>(remainingIn, UINT32_MAX));
    stream.next_out = out.data() + produced;
    stream.avail_out = space;
    stream.avail_in = feed;
    code = inflate(&stream, Z_NO_FLUSH);
    produced += space - stream.avail_out;
    remainingIn -= feed - stream.avail_in;
  }
  if (code != Z_STREAM_END) {
    error = code == Z_BUF_ERROR ? ZarrStreamTruncation(buffer.size())
                                : "the deflate stream is damaged (" +
                                      std::string(stream.msg ? stream.msg : zError(code)) + ")";
    return false;
  }
  if (produced > limit) {
    error = tooLong;
    return false;
  }
  out.resize(produced);
  buffer.swap(out);
  return true;
}
