#pragma once
// FFmpeg's own text for one of its error codes, as the engine's messages
// quote it ("No such file or directory"); at most 999 characters.
#include <string>

extern "C" {
#include <libavutil/error.h>
}

inline std::string FFmpegErrorText(int error) {
  char text[1000] = {0};
  av_strerror(error, text, sizeof text);
  return text;
}
