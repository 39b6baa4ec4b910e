/*
 * Cuts a text from its end, measuring again after each dropped character, and marks the cut with
 * an ellipsis.
 */
#include "menustates/shortenedtext.h"

#include <glm/vec4.hpp>

#include "nqframework/nqtextengine/textengine.h"

namespace {

constexpr const char* kShortenedTextEllipsis = "\xE2\x80\xA6";

int ShortenedTextWidth(const std::string& text, int styleIndex) {
  return TextEngine::GetInstance().MeasureString(text, glm::ivec4(255), styleIndex).x;
}

// Drops the last character with its continuation bytes (10xxxxxx), so that
// the rest stays valid UTF-8.
void DropLastCharacter(std::string& text) {
  while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0u) == 0x80u) text.pop_back();
  // Removes the lead byte or a plain ASCII character: "é" (C3 A9) loses A9 in the loop and C3
  // here.
  if (!text.empty()) text.pop_back();
}

}  // namespace

std::string ShortenToWidth(const std::string& text, int styleIndex, int keepWidth, int cutWidth) {
  if (ShortenedTextWidth(text, styleIndex) <= keepWidth) return text;
  std::string cut = text;
  // Drops at least one character before measuring. The ellipsis is not measured, so `cutWidth`
  // must leave room for it; if nothing fits, it stands alone.
  do {
    DropLastCharacter(cut);
  } while (!cut.empty() && ShortenedTextWidth(cut, styleIndex) >= cutWidth);
  return cut + kShortenedTextEllipsis;
}
