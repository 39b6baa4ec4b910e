/*
 * Filters a copy of the text byte by byte.
 */
#include "toolchain/components/removeforbiddenlabelcharacters.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::string_view kForbiddenLabelCharacters = "\\/:*\"<>|.";

}  // namespace

std::string RemoveForbiddenLabelCharacters(const std::string& text) {
  std::string kept = text;
  // The erase is needed because remove_if only shifts kept bytes forward: "a/b" would stay three
  // bytes long.
  kept.erase(std::remove_if(kept.begin(), kept.end(),
                            [](char c) { return kForbiddenLabelCharacters.find(c) != std::string_view::npos; }),
             kept.end());
  return kept;
}
