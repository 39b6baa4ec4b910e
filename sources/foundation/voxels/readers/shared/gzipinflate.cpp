#include "foundation/voxels/readers/shared/gzipinflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace {

constexpr size_t kChunk = 1 << 20;

class Inflater {
 public:
  Inflater() { m_ok = inflateInit2(&m_stream, 15 + 32) == Z_OK; }  // gzip or zlib header
  ~Inflater() { inflateEnd(&m_stream); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  bool Ready() const { return m_ok; }
  z_stream& Stream() { return m_stream; }
  std::string Error(int code) const {
    return std::string(m_stream.msg != nullptr ? m_stream.msg : zError(code)) +
           ", errnum: " + std::to_string(code);
  }

 private:
  z_stream m_stream{};
  bool m_ok = false;
};

InflateResult Fail(std::vector<uint8_t>& out, std::string error) {
  out.clear();
  out.shrink_to_fit();
  return {false, std::move(error)};
}

}  // namespace

InflateResult InflateGzip(const NQ::FileHandle& file, uint64_t bytes, std::vector<uint8_t>& out,
                          const std::atomic<bool>& cancel) {
  const uint64_t compressed = file.GetSize() - std::min<uint64_t>(file.Tell(), file.GetSize());
  if (bytes / kMostGzipInflation > compressed) {
    return Fail(out, "the compressed data are too short for the expected size");
  }
  Inflater inflater;
  if (!inflater.Ready()) return Fail(out, "the decompressor could not start");
  try {
    out.assign(bytes, 0);
  } catch (const std::bad_alloc&) {
    return Fail(out, "not enough memory for the decompressed data");
  }
  std::vector<uint8_t> input(kChunk);
  z_stream& stream = inflater.Stream();
  uint64_t produced = 0;
  int code = Z_OK;
  // Once every byte is out the stream must still reach its end: a file cut
  // in its last bytes loses only the check of what came before. Any byte
  // more fails at once, so that a small file inflating to far more than
  // expected is not inflated to its end.
  uint8_t rest[256];
  while (produced < bytes || code != Z_STREAM_END) {
    if (cancel.load()) return Fail(out, "the decompression was cancelled");
    if (stream.avail_in == 0) {
      size_t count = 0;
      file.Read(reinterpret_cast<char*>(input.data()), input.size(), &count);
      if (count == 0) {
        InflateResult result = Fail(out, "the compressed stream ends early");
        result.truncated = true;
        result.ended = produced;
        return result;
      }
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(count);
    }
    const bool samples = produced < bytes;
    stream.next_out = samples ? out.data() + produced : rest;
    stream.avail_out = samples ? static_cast<uInt>(std::min<uint64_t>(bytes - produced, kChunk))
                               : static_cast<uInt>(sizeof rest);
    const uInt room = stream.avail_out;
    code = inflate(&stream, Z_NO_FLUSH);
    if (!samples && stream.avail_out != room) {
      return Fail(out, "it holds more than the " + std::to_string(bytes) + " bytes expected");
    }
    if (samples) produced += room - stream.avail_out;
    if (code == Z_STREAM_END && produced < bytes) {
      // Another gzip member may follow.
      if (inflateReset(&stream) != Z_OK) return Fail(out, inflater.Error(code));
      code = Z_OK;
    } else if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return Fail(out, inflater.Error(code));
    }
  }
  return {true, ""};
}
