#include "audio/videoinput.h"

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace {

constexpr const char* kAllowedProtocols = "file";

// Demuxers that open the files their input lists through an input of their
// own, which takes neither our opener nor its refusals. Every other
// demuxer may read a video.
bool OpensListedFilesItself(const char* name) {
  return std::strcmp(name, "concat") == 0 || std::strcmp(name, "imf") == 0;
}

const std::string& AllowedFormats() {
  static const std::string formats = [] {
    std::string names;
    void* position = nullptr;
    while (const AVInputFormat* format = av_demuxer_iterate(&position)) {
      if (OpensListedFilesItself(format->name)) continue;
      if (!names.empty()) names += ",";
      names += format->name;
    }
    return names;
  }();
  return formats;
}

}  // namespace

VideoInput::~VideoInput() { Close(); }

int VideoInput::Open(const char* path) {
  Close();
  m_path = path != nullptr ? path : "";
  m_fileOpened = false;
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return AVERROR(ENOMEM);
  // Nested demuxers share the opener and its opaque pointer, so every
  // resource any of them asks for comes through OpenResource.
  context->opaque = this;
  context->io_open = &VideoInput::OpenResource;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", kAllowedProtocols, 0);
  av_dict_set(&options, "format_whitelist", AllowedFormats().c_str(), 0);
  const int result = avformat_open_input(&context, m_path.c_str(), nullptr, &options);
  av_dict_free(&options);
  // On failure FFmpeg has freed the context and set it to null.
  m_context = result < 0 ? nullptr : context;
  return result;
}

void VideoInput::Close() {
  if (m_context != nullptr) avformat_close_input(&m_context);
  m_context = nullptr;
}

int VideoInput::OpenResource(AVFormatContext* context, AVIOContext** resource, const char* url, int flags,
                             AVDictionary** options) {
  auto* input = static_cast<VideoInput*>(context->opaque);
  if (input == nullptr || input->m_fileOpened || url == nullptr || input->m_path != url) {
    return AVERROR(EPERM);
  }
  input->m_fileOpened = true;
  AVDictionary* local = nullptr;
  AVDictionary** settings = options != nullptr ? options : &local;
  av_dict_set(settings, "protocol_whitelist", kAllowedProtocols, 0);
  const int result = avio_open2(resource, url, flags, &context->interrupt_callback, settings);
  av_dict_free(&local);
  return result;
}
