#include "misc/wildcards.h"

#include <cstdint>
#include <locale>

namespace {

// The user's default locale; the classic one when the environment names a
// locale that is not installed.
const std::locale& UserLocale() {
  static const std::locale locale = [] {
    try {
      return std::locale("");
    } catch (const std::runtime_error&) {
      return std::locale::classic();
    }
  }();
  return locale;
}

struct AnyCharacter {
  static constexpr bool kQuestionMarkIsWild = true;
  static bool StarTakes(char) { return true; }
};

struct DigitsOnly {
  static constexpr bool kQuestionMarkIsWild = false;
  static bool StarTakes(char c) { return std::isdigit(c, UserLocale()); }
};

// Star indices are counted down as the walk passes each star; the star
// reaching zero is the captured one. Without a capture the index starts
// negative and never reaches zero.
template <typename Rules>
bool Match(const char* text, const char* pattern, int64_t star, const char*& start,
           const char*& end) {
  while (*pattern != '*') {
    if (*pattern == '\0') return *text == '\0';
    const bool matches =
        (Rules::kQuestionMarkIsWild && *pattern == '?') ? *text != '\0' : *pattern == *text;
    if (!matches) return false;
    ++text;
    ++pattern;
  }
  // The star first matches nothing, then takes one more character at a time.
  for (;; ++text) {
    if (star == 0) {
      if (!start) start = text;
      end = text;
    }
    if (Match<Rules>(text, pattern + 1, star - 1, start, end)) return true;
    if (*text == '\0' || !Rules::StarTakes(*text)) return false;
  }
}

template <typename Rules>
bool MatchWithoutCapture(const char* text, const char* pattern) {
  const char* start = nullptr;
  const char* end = nullptr;
  return Match<Rules>(text, pattern, -1, start, end);
}

}  // namespace

bool WildCmp(const char* text, const char* pattern) {
  return MatchWithoutCapture<AnyCharacter>(text, pattern);
}

bool WildCmp(const char* text, const char* pattern, unsigned int star, const char*& start,
             const char*& end) {
  return Match<AnyCharacter>(text, pattern, star, start, end);
}

bool WildDigit(const char* text, const char* pattern) {
  return MatchWithoutCapture<DigitsOnly>(text, pattern);
}

bool WildDigit(const char* text, const char* pattern, int star, const char*& start,
               const char*& end) {
  return Match<DigitsOnly>(text, pattern, star, start, end);
}
