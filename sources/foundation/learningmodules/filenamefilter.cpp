/*
 * Filters a copy of the text in one pass with the erase-remove idiom: "a/b.c" gives "abc", and
 * "..." an empty string.
 */
#include "foundation/learningmodules/filenamefilter.h"

#include <algorithm>
#include <string_view>

std::string RemoveFileNameCharacters(const std::string& text) {
  constexpr std::string_view kRemoved = "\\/:*?\"<>|.";
  std::string kept = text;
  kept.erase(
      std::remove_if(kept.begin(), kept.end(), [&](char c) { return kRemoved.find(c) != std::string_view::npos; }),
      kept.end());
  return kept;
}
