/*
 * Inflates a stream in pieces of at most 1 MiB and passes each to the sink before the output
 * buffer is reused. InflateGzip first rejects impossible sizes, then alternates between refilling
 * input and inflating. After the last expected byte it goes on with a small spare buffer, only to
 * reach the stream's end or find surplus data. Inflater owns the zlib state, so each early return
 * releases it.
 */
#include "foundation/voxels/readers/shared/gzipinflate.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <vector>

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

InflateResult Fail(std::string error) { return {false, std::move(error)}; }

}  // namespace

InflateResult InflateGzip(const NQ::FileHandle& file, uint64_t bytes, const InflateSink& sink,
                          const std::atomic<bool>& cancel) {
  // A position past the end counts as nothing left, where a plain subtraction would wrap to a huge
  // number.
  const uint64_t compressed = file.GetSize() - std::min<uint64_t>(file.Tell(), file.GetSize());
  // Dividing avoids the overflow that multiplying `compressed` could cause. The division rounds
  // down, so 1000 compressed bytes admit up to 1101099 expected bytes.
  if (bytes / kMostGzipInflation > compressed) {
    return Fail("the compressed data are too short for the expected size");
  }
  Inflater inflater;
  if (!inflater.Ready()) return Fail("the decompressor could not start");
  std::vector<uint8_t> input(kChunk), output;
  try {
    output.resize(static_cast<size_t>(std::min<uint64_t>(bytes, kChunk)));
  } catch (const std::bad_alloc&) {
    return Fail("not enough memory for the decompressed data");
  }
  z_stream& stream = inflater.Stream();
  uint64_t produced = 0;
  int code = Z_OK;
  // Once every byte is out the stream must still reach its end: a file cut
  // in its last bytes loses only the check of what came before. Any byte
  // more fails at once, so that a small file inflating to far more than
  // expected is not inflated to its end.
  uint8_t rest[256];
  // Both conditions matter: the first continues into further members, the second reads on to the
  // stream's end. As `code` starts as Z_OK, an expected size of 0 still has its stream checked.
  while (produced < bytes || code != Z_STREAM_END) {
    if (cancel.load()) return Fail("the decompression was cancelled");
    if (stream.avail_in == 0) {
      size_t count = 0;
      file.Read(reinterpret_cast<char*>(input.data()), input.size(), &count);
      if (count == 0) {
        InflateResult result = Fail("the compressed stream ends early");
        result.truncated = true;
        result.ended = produced;
        return result;
      }
      stream.next_in = input.data();
      stream.avail_in = static_cast<uInt>(count);
    }
    const bool samples = produced < bytes;
    stream.next_out = samples ? output.data() : rest;
    // The room is capped at what is still expected, so 1.5 MiB comes as pieces of at most 1 MiB
    // and then 0.5 MiB, and any surplus can only land in `rest`.
    stream.avail_out = samples ? static_cast<uInt>(std::min<uint64_t>(bytes - produced, output.size()))
                               : static_cast<uInt>(sizeof rest);
    const uInt room = stream.avail_out;
    code = inflate(&stream, Z_NO_FLUSH);
    const uInt got = room - stream.avail_out;
    if (!samples && got != 0) {
      return Fail("it holds more than the " + std::to_string(bytes) + " bytes expected");
    }
    if (got != 0 && !sink(output.data(), got)) return Fail("the decompressed data could not be kept");
    produced += got;
    if (code == Z_STREAM_END && produced < bytes) {
      // Another gzip member may follow.
      if (inflateReset(&stream) != Z_OK) return Fail(inflater.Error(code));
      code = Z_OK;
    } else if (code != Z_OK && code != Z_STREAM_END && code != Z_BUF_ERROR) {
      return Fail(inflater.Error(code));
    }
  }
  return {true, ""};
}
