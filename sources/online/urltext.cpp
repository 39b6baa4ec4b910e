/*
 * Percent-encodes text byte by byte, so a multi-byte UTF-8 character becomes several escapes.
 */
#include "online/urltext.h"

#include <cstring>

namespace WebUtils {

namespace {
bool KeptUnescaped(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9'))
    return true;
  // strchr also finds the terminating zero of its list, so without the first test a zero byte
  // would count as kept.
  return byte != 0 && std::strchr("$-_.+!*'(),", byte) != nullptr;
}
}  // namespace

bool EscapeUrl(const std::string& input, std::string& output) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  output.clear();
  output.reserve(input.size());
  for (const char c : input) {
    // Unsigned, so that bytes from 0x80 up give table indexes 0 to 15: 0xE9 splits into 14 and 9
    // and becomes "%E9".
    const auto byte = static_cast<unsigned char>(c);
    if (KeptUnescaped(byte)) {
      output += c;
    } else {
      output += '%';
      output += kHex[byte >> 4];
      output += kHex[byte & 0xF];
    }
  }
  return true;
}

std::string EscapedUrl(const std::string& input) {
  std::string escaped;
  EscapeUrl(input, escaped);
  return escaped;
}

}  // namespace WebUtils
