/*
 * Converts between UTF-8, wide, narrow and code page 437 text with written-out pairs, mostly in
 * both directions. Bad input is covered as well: depending on the function it gives empty text, a
 * message on standard error, an exception or a second reading as Windows-1252.
 */
#include "misc/textencodings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace {

TEST(TextEncodingsTest, Utf8AndWideTextRoundTrip) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xC3\xA9t\xC3\xA9", L"\u00E9t\u00E9"},
      {"\xE2\x82\xAC", L"\u20AC"},
      {"\xF0\x9F\x98\x80", L"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},
  };
  // The last two wide strings hold one character each only where wchar_t has 32 bits, as on Linux.
  for (const auto& [utf8, wide] : cases) {
    EXPECT_EQ(Utf8ToWString(utf8), wide) << utf8;
    EXPECT_EQ(Utf8ToWString(utf8.c_str()), wide) << utf8;
    EXPECT_EQ(WStringToUtf8(wide), utf8) << utf8;
    EXPECT_EQ(StringToWString(utf8), wide) << utf8;
    EXPECT_EQ(WStringToString(wide), utf8) << utf8;
    EXPECT_EQ(StringToUtf8(utf8), utf8) << utf8;
    EXPECT_EQ(Utf8ToString(utf8), utf8) << utf8;
  }
}

TEST(TextEncodingsTest, MalformedUtf8GivesEmptyTextAndAReasonOnStandardError) {
  const std::string malformed[] = {
      "ok\xC3",            // cut off
      "\xC0\xAF",          // overlong
      "\xED\xA0\x80",      // surrogate
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\x80",              // stray continuation
      "a\xC3(",            // bad continuation
      "\xF8\x88\x80\x80\x80",
  };
  for (const std::string& text : malformed) {
    // Capturing starts before the call and ends when the text is fetched, so the message checked
    // belongs to this one conversion.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Utf8ToWString(text), L"") << text;
    EXPECT_NE(testing::internal::GetCapturedStderr(), "") << text;
    EXPECT_EQ(StringToWString(text), L"") << text;
    // The pointer overload throws on the same bytes for which the string overload returns empty
    // text, so callers cannot swap the two freely.
    EXPECT_THROW(Utf8ToWString(text.c_str()), std::range_error) << text;
  }
}

TEST(TextEncodingsTest, NarrowTextThatIsNotUtf8ReadsAsWindows1252) {
  // One bad sequence changes the reading of the whole text: in "ok" plus C3, the C3 becomes
  // U+00C3, written C3 83.
  const std::pair<std::string, std::string> cases[] = {
      {"\xB5m", "\xC2\xB5m"},                        // micro sign, as in units
      {"\x80 5", "\xE2\x82\xAC 5"},                  // euro sign
      {"\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // curly quotes
      {"\x81", "\xC2\x81"},                          // undefined: the C1 control
      {"ok\xC3", "ok\xC3\x83"},                       // a cut-off sequence is not UTF-8
      {"\xC2\xB5m", "\xC2\xB5m"},                    // valid UTF-8 passes through
  };
  for (const auto& [narrow, utf8] : cases) EXPECT_EQ(StringToUtf8(narrow), utf8) << narrow;
}

TEST(TextEncodingsTest, WideCharactersWithoutANarrowFormGiveEmptyText) {
  // A lone surrogate, the first value past U+10FFFF, and -1. The "a" before the surrogate is lost
  // too, as the text is converted whole or not at all.
  for (const std::wstring& text :
       {std::wstring(L"a") + wchar_t(0xD800), std::wstring(1, wchar_t(0x110000)),
        std::wstring(1, wchar_t(-1))}) {
    EXPECT_EQ(WStringToString(text), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(WStringToUtf8(text), "");
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
  }
}

TEST(TextEncodingsTest, CodePage437MapsTheTableAndKeepsEverythingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"\x80", "\xC7"}, {"\x81", "\xFC"}, {"\xFF", "\xA0"}, {"\x14", "\xB6"},
      {"\x15", "\xA7"}, {"\xE1", "\xDF"}, {"\x9D", "\xA5"}, {"\xFA", "\xB7"},
  };
  // The right-hand sides are Latin-1 bytes, not UTF-8: 80 becomes the single byte C7.
  for (const auto& [cp437, latin1] : cases) {
    EXPECT_EQ(Cp437ToString(cp437), latin1);
    EXPECT_EQ(StringToCp437(latin1), cp437);
  }
  // Characters Latin-1 lacks (the florin, box drawing, Greek) stay as they are.
  EXPECT_EQ(Cp437ToString("\x9F\xB0\xE0"), "\x9F\xB0\xE0");

  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte.push_back(static_cast<char>(i));
  const std::string latin1 = Cp437ToString(everyByte);
  // Each byte maps to one byte, the zero byte included, so index i means the same character in
  // both strings below.
  ASSERT_EQ(latin1.size(), 256u);
  int mapped = 0;
  for (int i = 0; i < 256; ++i) {
    if (latin1[i] == everyByte[i]) continue;
    ++mapped;
    // A changed byte must come back to where it started, so no two changed bytes may share a
    // target.
    EXPECT_EQ(StringToCp437(latin1.substr(i, 1)), everyByte.substr(i, 1)) << i;
    if (i < 0x80) {
      EXPECT_TRUE(i == 0x14 || i == 0x15) << i;
    }
  }
  // Two of these are the control codes 14 and 15; the other 53 lie from 80 up.
  EXPECT_EQ(mapped, 55);
  const std::string ascii = "Folder/name-01.txt";
  EXPECT_EQ(Cp437ToString(ascii), ascii);
  EXPECT_EQ(StringToCp437(ascii), ascii);
}

}  // namespace
