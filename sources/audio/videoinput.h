#pragma once
// One local video file opened as FFmpeg input so that nothing else can be
// read through it: only the "file" protocol is allowed, the demuxer may
// open no second resource, and the demuxers that open listed files behind
// the opener's back (concat lists) are not used. Playlists, concat lists,
// image sequences and external references name other files or addresses;
// a shared or downloaded video must not make the engine read those.
//
// Owns the demuxer context and closes it on Close or destruction. Used by
// one thread at a time.
#include <string>

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;

class VideoInput {
 public:
  VideoInput() = default;
  ~VideoInput();
  VideoInput(const VideoInput&) = delete;
  VideoInput& operator=(const VideoInput&) = delete;

  // Closes what was open, then opens `path`: 0, or avformat_open_input's
  // negative error code (the input stays closed).
  int Open(const char* path);
  void Close();
  // Null while closed.
  AVFormatContext* Get() const { return m_context; }

 private:
  static int OpenResource(AVFormatContext* context, AVIOContext** resource, const char* url, int flags,
                          AVDictionary** options);

  AVFormatContext* m_context = nullptr;
  std::string m_path;
  // The file itself has been opened; any further resource is refused.
  bool m_fileOpened = false;
};
