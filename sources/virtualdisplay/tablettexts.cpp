#include "virtualdisplay/tablettexts.h"

#include <cmath>
#include <cstdio>

namespace {

// The filled square before a channel's average, in UTF-8.
constexpr const char* kTabletChannelMark = "\xE2\x96\xA0";
constexpr size_t kTabletAverageDigits = 6;
constexpr size_t kTabletPorosityDigits = 5;

std::string TabletPrintF(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
  return text;
}

// Six characters of "%f" while they hold the value's whole part (its sign
// included), else the exponent form; infinities read as "%f" gives them.
std::string TabletAverageNumber(float value) {
  const std::string fixed = TabletPrintF(value);
  if (fixed.find('.') <= kTabletAverageDigits || !std::isfinite(value)) return fixed.substr(0, kTabletAverageDigits);
  char text[32];
  std::snprintf(text, sizeof(text), "%.3e", static_cast<double>(value));
  return text;
}

std::string TabletHexColour(const glm::vec4& colour) {
  char text[16];
  std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", static_cast<unsigned>(static_cast<int>(colour.r * 255.0f)) & 0xFFu,
                static_cast<unsigned>(static_cast<int>(colour.g * 255.0f)) & 0xFFu,
                static_cast<unsigned>(static_cast<int>(colour.b * 255.0f)) & 0xFFu,
                static_cast<unsigned>(static_cast<int>(colour.a * 255.0f)) & 0xFFu);
  return text;
}

}  // namespace

namespace TabletTexts {

std::string AverageIntensity(float value, const glm::vec4& colour) {
  if (std::isnan(value)) return "";
  return "<c#" + TabletHexColour(colour) + ">" + kTabletChannelMark + "</c>" + TabletAverageNumber(value);
}

std::string Colocalization(float fraction, bool second) {
  char share[32] = "-";
  if (!std::isnan(fraction)) std::snprintf(share, sizeof(share), "%1.2f%%", static_cast<double>(fraction * 100.0f));
  return std::string("<b><c#e89c38ff>") + share + "</c></b> of the " + (second ? "2nd" : "1st") + " channel's volume";
}

std::string Porosity(float fraction) {
  // The caption in the palette's secondary text colour, opaque: the tablet's
  // panel is dark, and a dark grey at a quarter's opacity left it unread.
  const std::string prefix = "<b><c#C8CCD2FF>POROSITY </c></b> ";
  if (std::isnan(fraction)) return prefix;
  return prefix + TabletPrintF(fraction * 100.0f).substr(0, kTabletPorosityDigits) + "%";
}

}  // namespace TabletTexts
