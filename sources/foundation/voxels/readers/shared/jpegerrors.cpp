/*
 * Replaces two of libjpeg's standard handlers, so that warnings are logged and errors jump back to
 * the decoder.
 */
#include "foundation/voxels/readers/shared/jpegerrors.h"

#include "nqframework/nqbase/nqlog.h"

namespace {

void OutputMessage(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX];
  info->err->format_message(info, message);
  LOG_WARNING("%s: %s", reinterpret_cast<JpegErrorManager*>(info->err)->prefix, message);
}

void ErrorExit(j_common_ptr info) {
  // The cast holds only while `standard` is the first member of JpegErrorManager.
  auto* errors = reinterpret_cast<JpegErrorManager*>(info->err);
  info->err->format_message(info, errors->error);
  std::longjmp(errors->jump, 1);
}

}  // namespace

void InstallJpegErrors(jpeg_decompress_struct& info, JpegErrorManager& errors,
                       const char* prefix) {
  errors.prefix = prefix;
  // jpeg_std_error fills in every handler, so the replacements must follow it.
  info.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = ErrorExit;
  errors.standard.output_message = OutputMessage;
}
