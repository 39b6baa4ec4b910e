#pragma once
// Mp4SizeFixedFile: an MP4 file as FFmpeg custom input that reads as the
// file except for the box sizes Mp4TrackSizes fixed, so that the demuxer
// reads every track of a file whose track size lies. Owns the file's own
// input and the custom one; the custom input's opaque pointer is this
// object, which the demuxer context cannot free (it is opened as custom
// input): Close frees it after the context.
//
// Threads: the one that reads the demuxer context.
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/mp4tracksizes.h"

struct AVFormatContext;
struct AVIOContext;

class Mp4SizeFixedFile {
 public:
  // Takes `file` (open for reading); null when the custom input cannot be
  // made (the file is then closed).
  static std::unique_ptr<Mp4SizeFixedFile> Make(AVIOContext* file, std::vector<Mp4TrackSizes::SizeFix> fixes);
  ~Mp4SizeFixedFile();
  Mp4SizeFixedFile(const Mp4SizeFixedFile&) = delete;
  Mp4SizeFixedFile& operator=(const Mp4SizeFixedFile&) = delete;

  // The input to give the demuxer context (as its pb, with
  // AVFMT_FLAG_CUSTOM_IO).
  AVIOContext* Input() const { return m_input; }

  // Closes the context and, when its input is one of these, frees that too.
  static void Close(AVFormatContext** context);

 private:
  Mp4SizeFixedFile(AVIOContext* file, std::vector<Mp4TrackSizes::SizeFix> fixes);
  static int Read(void* opaque, uint8_t* destination, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  AVIOContext* m_file;    // the file itself
  AVIOContext* m_input = nullptr;  // the custom input over it
  std::vector<Mp4TrackSizes::SizeFix> m_fixes;
};
