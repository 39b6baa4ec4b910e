#pragma once
// libjpeg's error handling for the engine's JPEG decoders: libjpeg's
// warnings go to the log, "<prefix>: <message>"; an error is kept in
// `error` for the decoder to report with its own context, and jumps back
// to the decoder's setjmp(errors.jump), so the frame that calls setjmp
// must hold nothing with a destructor.
//
// libjpeg's header needs FILE and size_t declared first.
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>

struct JpegErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf jump;
  const char* prefix = "JPEG";
  char error[JMSG_LENGTH_MAX] = {};  // libjpeg's text of the error, "" before one
};

// Makes `errors` the error manager of `info`, logging with `prefix`.
void InstallJpegErrors(jpeg_decompress_struct& info, JpegErrorManager& errors,
                       const char* prefix);
