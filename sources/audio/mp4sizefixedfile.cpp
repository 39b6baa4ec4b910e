/*
 * Feeds FFmpeg an open file with certain 4-byte big-endian numbers replaced in memory as they are
 * read; the file on disk stays as it is. Make wraps the file in a second AVIOContext that calls
 * Read and Seek. Offsets are the same on both sides, so each fix is placed by file position. Close
 * ends the demuxer first, then the wrapper under it.
 */
#include "audio/mp4sizefixedfile.h"

#include <utility>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}

namespace {
constexpr int kInputBufferBytes = 32768;
}  // namespace

Mp4SizeFixedFile::Mp4SizeFixedFile(AVIOContext* file, std::vector<Mp4TrackSizes::SizeFix> fixes)
    : m_file(file), m_fixes(std::move(fixes)) {}

// Takes over `file` even on failure: a null return destroys `fixed`, which closes it.
std::unique_ptr<Mp4SizeFixedFile> Mp4SizeFixedFile::Make(AVIOContext* file,
                                                         std::vector<Mp4TrackSizes::SizeFix> fixes) {
  std::unique_ptr<Mp4SizeFixedFile> fixed(new Mp4SizeFixedFile(file, std::move(fixes)));
  auto* buffer = static_cast<unsigned char*>(av_malloc(kInputBufferBytes));
  if (buffer == nullptr) return nullptr;
  fixed->m_input = avio_alloc_context(buffer, kInputBufferBytes, 0, fixed.get(), &Read, nullptr, &Seek);
  if (fixed->m_input == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  return fixed;
}

Mp4SizeFixedFile::~Mp4SizeFixedFile() {
  // Freed through m_input because FFmpeg may have replaced the buffer Make allocated;
  // avio_context_free does not free it.
  if (m_input != nullptr) av_freep(&m_input->buffer);
  avio_context_free(&m_input);
  avio_closep(&m_file);
}

void Mp4SizeFixedFile::Close(AVFormatContext** context) {
  if (context == nullptr || *context == nullptr) return;
  AVIOContext* input = (*context)->pb;
  // Only a context reading through Read has an Mp4SizeFixedFile as its opaque.
  const bool fixed = ((*context)->flags & AVFMT_FLAG_CUSTOM_IO) && input != nullptr && input->read_packet == &Read;
  // Leaves custom input open, so `input` is still valid below.
  avformat_close_input(context);
  if (fixed) delete static_cast<Mp4SizeFixedFile*>(input->opaque);
}

int Mp4SizeFixedFile::Read(void* opaque, uint8_t* destination, int size) {
  auto* self = static_cast<Mp4SizeFixedFile*>(opaque);
  const int64_t start = avio_tell(self->m_file);
  const int got = avio_read(self->m_file, destination, size);
  if (got <= 0) return got == 0 ? AVERROR_EOF : got;
  for (const Mp4TrackSizes::SizeFix& fix : self->m_fixes) {
    for (int i = 0; i < 4; ++i) {
      // Handles a number split between reads: with offset 100 and start 102, bytes 2 and 3 land at
      // 0 and 1.
      const int64_t at = fix.offset + i - start;
      if (at >= 0 && at < got) destination[at] = static_cast<uint8_t>(fix.size >> (24 - 8 * i));
    }
  }
  return got;
}

int64_t Mp4SizeFixedFile::Seek(void* opaque, int64_t offset, int whence) {
  auto* self = static_cast<Mp4SizeFixedFile*>(opaque);
  if (whence & AVSEEK_SIZE) return avio_size(self->m_file);
  return avio_seek(self->m_file, offset, whence & ~AVSEEK_FORCE);
}
