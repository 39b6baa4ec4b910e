// Text codecs: every conversion of the bytes as a narrow, UTF-8 and CP437
// text, and base64 decoding.
#include <string>

#include "fuzzinput.h"
#include "misc/base64.h"
#include "misc/textencodings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  const std::string text(reinterpret_cast<const char*>(data), size);
  WStringToUtf8(Utf8ToWString(text));
  WStringToString(StringToWString(text));
  Utf8ToString(StringToUtf8(text));
  StringToCp437(Cp437ToString(text));
  Base64Decode(text);
  return 0;
}
