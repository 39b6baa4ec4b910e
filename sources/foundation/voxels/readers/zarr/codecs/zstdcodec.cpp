/*
 * Decompresses Zstandard data and puts the result in place of the buffer's contents, within the
 * caller's byte limit. Decode picks the one-call path or Stream by the size in the frame header,
 * fills a per-thread output buffer and swaps it in only on success. Failures are sorted into data
 * that stops early and data that is damaged.
 */
#include "foundation/voxels/readers/zarr/codecs/zstdcodec.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>

namespace {

constexpr size_t kZstdStep = 1 << 20;

struct ContextDeleter {
  void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

bool Stream(const ZarrBuffer& in, ZarrBuffer& out, uint64_t limit, std::string& error) {
  thread_local std::unique_ptr<ZSTD_DCtx, ContextDeleter> context(ZSTD_createDCtx());
  // Drops whatever frame an earlier failed decode left half done in this thread's context.
  ZSTD_DCtx_reset(context.get(), ZSTD_reset_session_only);
  ZSTD_inBuffer input{in.data(), in.size(), 0};
  size_t produced = 0;
  size_t pending = 1;
  // Zstandard returns 0 once a frame is decoded and flushed, so the loop ends only when the input
  // is used up and its frame is complete.
  while (input.pos < input.size || pending != 0) {
    if (produced == out.size()) {
      if (out.size() >= limit) {
        error = "the Zstandard frame decodes to more bytes than the chunk";
        return false;
      }
      // With a limit of 2.5 MiB the buffer grows to 1, 2 and then 2.5 MiB.
      out.resize(std::min<uint64_t>(out.size() + kZstdStep, limit));
    }
    ZSTD_outBuffer output{out.data(), out.size(), produced};
    const size_t before = input.pos;
    pending = ZSTD_decompressStream(context.get(), &output, &input);
    if (ZSTD_isError(pending)) {
      error = std::string("the Zstandard frame does not decompress: ") + ZSTD_getErrorName(pending);
      return false;
    }
    // No output, no input taken and room to spare: the decoder waits for bytes that are not there.
    // Without this test a frame cut short would loop forever.
    const bool stalled = output.pos == produced && input.pos == before && output.pos < out.size();
    produced = output.pos;
    if (stalled) {
      error = ZarrStreamTruncation(in.size());
      return false;
    }
  }
  out.resize(produced);
  return true;
}

// Whether the buffer stops inside the frame (its header or a block): the
// frame's walk asks for more bytes than there are.
bool FrameCutShort(const ZarrBuffer& buffer) {
  const size_t length = ZSTD_findFrameCompressedSize(buffer.data(), buffer.size());
  return ZSTD_isError(length) && ZSTD_getErrorCode(length) == ZSTD_error_srcSize_wrong;
}

std::string DecompressFailure(const ZarrBuffer& buffer, size_t code) {
  if (!ZSTD_isError(code)) return "the Zstandard frame decodes to fewer bytes than it states";
  if (FrameCutShort(buffer)) return ZarrStreamTruncation(buffer.size());
  return std::string("the Zstandard frame does not decompress: ") + ZSTD_getErrorName(code);
}

}  // namespace

bool ZstdCodec::Decode(ZarrBuffer& buffer, uint64_t limit, std::string& error) const {
  thread_local ZarrBuffer out;
  const unsigned long long size = ZSTD_getFrameContentSize(buffer.data(), buffer.size());
  if (size == ZSTD_CONTENTSIZE_ERROR) {
    error = FrameCutShort(buffer) ? ZarrStreamTruncation(buffer.size())
                                   : "the Zstandard frame header is damaged";
    return false;
  }
  if (size == ZSTD_CONTENTSIZE_UNKNOWN) {
    out.clear();
    if (!Stream(buffer, out, limit, error)) return false;
  } else {
    // Tested before the resize, so that a header claiming a huge size allocates nothing.
    if (size > limit) {
      error = "the Zstandard frame claims " + std::to_string(size) + " bytes, more than the chunk";
      return false;
    }
    out.resize(size);
    const size_t count = ZSTD_decompress(out.data(), out.size(), buffer.data(), buffer.size());
    if (ZSTD_isError(count) || count != size) {
      error = DecompressFailure(buffer, count);
      return false;
    }
  }
  // The swap also leaves the old input's memory to this thread's next decode.
  buffer.swap(out);
  return true;
}
