#include "audio/audiodrivermessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "nqframework/nqbase/nqlog.h"

namespace {

// ALSA's error handler, as asound.h declares it (snd_lib_error_handler_t).
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error, const char* format,
                                  ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler handler);

void LogAlsaMessage(const char*, int, const char* function, int, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Log(0, "ALSA: %s: %s", function != nullptr ? function : "", text);
}

// OpenAL Soft loads ALSA itself later and gets this same library, with the
// handler set; the library stays loaded for the process.
void HandleAlsaMessages() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
  if (alsa == nullptr) return;
  auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set != nullptr) set(&LogAlsaMessage);
}

}  // namespace

void RouteAudioDriverMessagesToLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // 0: no log; an explicit setting of the user's is kept.
    setenv("ALSOFT_LOGLEVEL", "0", 0);
    HandleAlsaMessages();
  });
}
