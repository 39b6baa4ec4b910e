#pragma once
// Conversions between the text forms the engine meets: narrow engine text,
// wide text, UTF-8 and code page 437 (zip entry names). Stateless; any
// thread.
//
// On this platform narrow engine text is UTF-8, whatever the C locale, and
// wide text is std::wstring with one 32-bit character per code point. Wide
// text is for talking to libraries that want it; it never goes into a file
// format. Decoding is strict: overlong forms, surrogates, code points past
// U+10FFFF and cut-off sequences are malformed.
#include <string>

// Narrow to wide and back; malformed text gives an empty string.
std::wstring StringToWString(const std::string& text);
std::string WStringToString(const std::wstring& text);

// UTF-8 to wide and back. Malformed text writes the reason and a line end
// to the standard error stream and gives an empty string.
std::wstring Utf8ToWString(const std::string& text);
std::string WStringToUtf8(const std::wstring& text);
// The same for zero-terminated text, except that malformed text throws
// std::range_error to the caller.
std::wstring Utf8ToWString(const char* text);

// Narrow text to UTF-8: valid UTF-8 passes through unchanged, any other
// text is read as Windows-1252.
std::string StringToUtf8(const std::string& text);
// UTF-8 to narrow text, through wide text.
std::string Utf8ToString(const std::string& text);

// Byte for byte between code page 437 and Latin-1: the 53 characters of
// the upper half that both have, plus pilcrow and section sign (0x14 and
// 0x15 in code page 437). Every other byte stays; the length never changes.
std::string Cp437ToString(const std::string& text);
std::string StringToCp437(const std::string& text);
