#include "misc/textencodings.h"

#include <array>
#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool IsScalarValue(char32_t codePoint) {
  return codePoint <= kLastCodePoint && (codePoint < 0xD800 || codePoint > 0xDFFF);
}

// What a lead byte announces: how many continuation bytes follow, the
// payload bits of the lead itself, and the smallest code point that needs
// this many bytes (anything below it is an overlong form).
struct Utf8Lead {
  size_t continuationBytes;
  char32_t bits;
  char32_t smallest;
};

bool ReadLead(unsigned char lead, Utf8Lead& out) {
  if (lead < 0x80)
    out = {0, lead, 0};
  else if ((lead & 0xE0) == 0xC0)
    out = {1, char32_t{lead} & 0x1F, 0x80};
  else if ((lead & 0xF0) == 0xE0)
    out = {2, char32_t{lead} & 0x0F, 0x800};
  else if ((lead & 0xF8) == 0xF0)
    out = {3, char32_t{lead} & 0x07, 0x10000};
  else
    return false;
  return true;
}

// Returns the reason the text is malformed, or null when it decoded.
const char* DecodeUtf8(std::string_view text, std::wstring& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    Utf8Lead lead;
    if (!ReadLead(static_cast<unsigned char>(text[i]), lead)) return "invalid UTF-8 lead byte";
    if (text.size() - i - 1 < lead.continuationBytes) return "UTF-8 sequence cut off at the end";
    char32_t codePoint = lead.bits;
    for (size_t k = 1; k <= lead.continuationBytes; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return "invalid UTF-8 continuation byte";
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    if (codePoint < lead.smallest || !IsScalarValue(codePoint)) return "invalid UTF-8 code point";
    out.push_back(static_cast<wchar_t>(codePoint));
    i += lead.continuationBytes + 1;
  }
  return nullptr;
}

const char* EncodeUtf8(std::wstring_view text, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (const wchar_t c : text) {
    const auto codePoint = static_cast<char32_t>(c);
    if (!IsScalarValue(codePoint)) return "character has no UTF-8 form";
    if (codePoint < 0x80) {
      out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
  }
  return nullptr;
}

// Runs `convert`; a failure gives an empty result, reported on the
// standard error stream when `report` is set.
template <typename Out, typename In, typename Convert>
Out ConvertOrEmpty(const In& text, Convert convert, bool report) {
  Out out;
  if (const char* failure = convert(text, out)) {
    if (report) std::cerr << failure << "\n";
    out.clear();
  }
  return out;
}

// Code page 437 byte, Latin-1 byte.
constexpr std::pair<uint8_t, uint8_t> kCp437Latin1[] = {
    {0x14, 0xB6}, {0x15, 0xA7}, {0x80, 0xC7}, {0x81, 0xFC}, {0x82, 0xE9}, {0x83, 0xE2},
    {0x84, 0xE4}, {0x85, 0xE0}, {0x86, 0xE5}, {0x87, 0xE7}, {0x88, 0xEA}, {0x89, 0xEB},
    {0x8A, 0xE8}, {0x8B, 0xEF}, {0x8C, 0xEE}, {0x8D, 0xEC}, {0x8E, 0xC4}, {0x8F, 0xC5},
    {0x90, 0xC9}, {0x91, 0xE6}, {0x92, 0xC6}, {0x93, 0xF4}, {0x94, 0xF6}, {0x95, 0xF2},
    {0x96, 0xFB}, {0x97, 0xF9}, {0x98, 0xFF}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x9B, 0xA2},
    {0x9C, 0xA3}, {0x9D, 0xA5}, {0xA0, 0xE1}, {0xA1, 0xED}, {0xA2, 0xF3}, {0xA3, 0xFA},
    {0xA4, 0xF1}, {0xA5, 0xD1}, {0xA6, 0xAA}, {0xA7, 0xBA}, {0xA8, 0xBF}, {0xAA, 0xAC},
    {0xAB, 0xBD}, {0xAC, 0xBC}, {0xAD, 0xA1}, {0xAE, 0xAB}, {0xAF, 0xBB}, {0xE1, 0xDF},
    {0xE6, 0xB5}, {0xF1, 0xB1}, {0xF6, 0xF7}, {0xF8, 0xB0}, {0xFA, 0xB7}, {0xFD, 0xB2},
    {0xFF, 0xA0}};

using ByteMap = std::array<uint8_t, 256>;

// One map per direction; bytes outside the table map to themselves.
constexpr ByteMap MakeByteMap(bool fromCp437) {
  ByteMap map{};
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint8_t>(i);
  for (const auto& [cp437, latin1] : kCp437Latin1) {
    if (fromCp437)
      map[cp437] = latin1;
    else
      map[latin1] = cp437;
  }
  return map;
}

constexpr ByteMap kCp437ToLatin1 = MakeByteMap(true);
constexpr ByteMap kLatin1ToCp437 = MakeByteMap(false);

std::string MapBytes(std::string text, const ByteMap& map) {
  for (char& c : text) c = static_cast<char>(map[static_cast<uint8_t>(c)]);
  return text;
}

}  // namespace

std::wstring StringToWString(const std::string& text) {
  return ConvertOrEmpty<std::wstring>(text, DecodeUtf8, false);
}

std::string WStringToString(const std::wstring& text) {
  return ConvertOrEmpty<std::string>(text, EncodeUtf8, false);
}

std::wstring Utf8ToWString(const std::string& text) {
  return ConvertOrEmpty<std::wstring>(text, DecodeUtf8, true);
}

std::string WStringToUtf8(const std::wstring& text) {
  return ConvertOrEmpty<std::string>(text, EncodeUtf8, true);
}

std::wstring Utf8ToWString(const char* text) {
  std::wstring out;
  if (const char* failure = DecodeUtf8(text, out)) throw std::range_error(failure);
  return out;
}

namespace {

// Windows-1252's characters for the bytes 0x80 to 0x9F; the five bytes it
// leaves undefined stand for the C1 controls of the same value.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::wstring Cp1252ToWString(const std::string& text) {
  std::wstring out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(byte >= 0x80 && byte < 0xA0 ? static_cast<wchar_t>(kCp1252High[byte - 0x80])
                                              : static_cast<wchar_t>(byte));
  }
  return out;
}

}  // namespace

// Narrow text of this system is UTF-8; text that is not valid UTF-8 comes
// from older Windows-1252 sources (units such as "\xB5m").
std::string StringToUtf8(const std::string& text) {
  std::wstring wide;
  if (DecodeUtf8(text, wide) == nullptr) return text;
  return WStringToUtf8(Cp1252ToWString(text));
}

std::string Utf8ToString(const std::string& text) { return WStringToString(Utf8ToWString(text)); }

std::string Cp437ToString(const std::string& text) { return MapBytes(text, kCp437ToLatin1); }

std::string StringToCp437(const std::string& text) { return MapBytes(text, kLatin1ToCp437); }
