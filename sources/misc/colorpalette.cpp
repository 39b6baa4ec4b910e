/*
 * Looks up fixed colours by number and hands them out as text, integer vectors or float vectors.
 * The indexed lookups go through PaletteIndex, which brings any int into the range of the three
 * component lists; the vector forms build on one another, starting from GetiVec3Color. GetHexColor
 * stands apart: it steps a file-wide position through k_hexcolors, so its result depends on how
 * many calls came before.
 */
#include "misc/colorpalette.h"

#include <cstdio>

#include "nqframework/nqbase/nqlog.h"

// Indices 0 to 23 in order: ff0000 7fff00 00ffff 7f00ff ff6f3f 6fff3f 3fcfff
// cf3fff ffbf7f 7fff7f 7fbfff ff7fff ffbf00 00ff3f 003fff ff00bf ffff3f
// 3fff9f 3f3fff ff3f9f dfff7f 7fffdf 9f7fff ff7f9f.
const std::vector<int32_t> k_red = {255, 127, 0,   127, 255, 111, 63,  207, 255, 127, 127, 255,
                                      255, 0,   0,   255, 255, 63,  63,  255, 223, 127, 159, 255};
// Runs parallel to k_red and k_blue: lookups use one index for all three, so an entry added or
// removed here must change in the other two and in k_paletteSize as well.
const std::vector<int32_t> k_green = {0,   255, 255, 0,   111, 255, 207, 63,  191, 255, 191, 127,
                                        191, 255, 63,  0,   255, 255, 63,  63,  255, 255, 127, 127};
// Position 4 of the three lists holds 255, 111 and 63, which is the ff6f3f listed above.
const std::vector<int32_t> k_blue = {0,   0,   255, 255, 63,  63,  255, 255, 127, 127, 255, 255,
                                       0,   63,  255, 191, 63,  159, 255, 159, 127, 223, 255, 159};

// Begins with white, green, pink, dark green, gold and azure; the hosts
// colour what they number by it, so the entries are fixed one by one.
const std::vector<uint32_t> k_hexcolors = {
    0xFFFFFFFF, 0xFF00FF00, 0xFFFF00B6, 0xFF005300, 0xFFFFD300, 0xFF009FFF,
    0xFF9A4D42, 0xFF00FFBE, 0xFF783FC1, 0xFF1F9698, 0xFFFFACFD, 0xFFB1CC71,
    0xFFF1085C, 0xFFFE8F42, 0xFFDD00FF, 0xFF201A01, 0xFF720055, 0xFF766C95,
    0xFF02AD24, 0xFFC8FF00, 0xFF886C00, 0xFFFFB79F, 0xFF858567, 0xFFA10300,
    0xFF14F9FF, 0xFF00479E, 0xFFDC5E93, 0xFF93D4FF, 0xFF004CFF, 0xFF004250,
    0xFF39A76A, 0xFFEE70FE, 0xFF000064, 0xFFABF5CC, 0xFFA192FF, 0xFFA4FF73,
    0xFFFFCE71, 0xFF470015, 0xFFD4ADC5, 0xFFFB766F, 0xFFABBC00, 0xFF7500D7,
    0xFFA6009A, 0xFF0073FE, 0xFFA55DAE, 0xFF628402, 0xFF0079A8, 0xFF00FF83,
    0xFF563500, 0xFF9F003F, 0xFF422D42, 0xFFFFF2BB, 0xFF005D43, 0xFFFCFF7C,
    0xFF9FBFBA, 0xFFA75413, 0xFF4A276C, 0xFF0010A6, 0xFF914E6D, 0xFFCF9500,
    0xFFC3BBFF, 0xFFFD4440, 0xFF424E20, 0xFF6A0100, 0xFFB58354, 0xFF84E993,
    0xFF60D900, 0xFFFF6FD3, 0xFF664B3F, 0xFFFE6400, 0xFFE4037F, 0xFF11C7AE,
    0xFFD2818B, 0xFF5B767C, 0xFF203B6A, 0xFFB454FF, 0xFFE208D2, 0xFF000114,
    0xFF5D8444, 0xFFA6FAFF, 0xFF617BC9, 0xFF62007A, 0xFF7EBE3A, 0xFF003CB7,
    0xFFFFFD00, 0xFF07C5E2, 0xFFB4A739, 0xFF94BA8A, 0xFFCCBBA0, 0xFF370031,
    0xFF002801, 0xFF967A81, 0xFF278826, 0xFFCE82B4, 0xFF96A4C4, 0xFFB42080,
    0xFF6E56B4, 0xFF9300B9, 0xFFC7303D, 0xFF7366FF, 0xFF0FBBFD, 0xFFACA464,
    0xFFB675FA, 0xFFD8DCFE, 0xFF578D71, 0xFFD85522, 0xFF00C467, 0xFFF3A569,
    0xFFD8FFB6, 0xFF0118DB, 0xFF344236, 0xFFFF9A00, 0xFF575F01, 0xFFC6F14F,
    0xFFFF5F85, 0xFF7BACF0, 0xFF786431, 0xFFA285CC, 0xFF69FFDC, 0xFFC65264,
    0xFF791A40, 0xFF00EE46, 0xFFE7CF45, 0xFFD980E9, 0xFFFFD3D1, 0xFFD1FF8D,
    0xFF240003, 0xFF57A3C1, 0xFFD3E7C9, 0xFFCB6F4F, 0xFF3E1800, 0xFF0075DF,
    0xFF70B058, 0xFFD11800, 0xFF001E6B, 0xFF69C8C5, 0xFFFFCBFF, 0xFFE9C289,
    0xFFBF812E, 0xFF452A91, 0xFFAB4CC2, 0xFF0E753D, 0xFF001E19, 0xFF76497F,
    0xFFFFA9C8, 0xFF5E37D9, 0xFFEEE68A, 0xFF9F3621, 0xFF500094, 0xFFBD9080,
    0xFF006D7E, 0xFF58DF60, 0xFF475067, 0xFF015D9F, 0xFF63303C, 0xFF02CE94,
    0xFF8B5325, 0xFFAB00FF, 0xFF8D2A87, 0xFF555394, 0xFF96FF00, 0xFF00987B,
    0xFFFF8ACB, 0xFFDE45C8, 0xFF6B6DE6, 0xFF1E0044, 0xFFAD4C8A, 0xFFFF86A1,
    0xFF00233C, 0xFF8ACD00, 0xFF6FCA9D, 0xFFE14BFD, 0xFFFFB04D, 0xFFE5E839,
    0xFF7210FF, 0xFF6F5265, 0xFF868930, 0xFF632650, 0xFF692620, 0xFFC86E00,
    0xFFD1A4FF, 0xFFC6D256, 0xFF4F674D, 0xFFAEA5A6, 0xFFAA2D65, 0xFFC751AF,
    0xFFFF59AC, 0xFF92664E, 0xFF6686B8, 0xFF6F98FF, 0xFF5CFF9F, 0xFFAC89B2,
    0xFFD22262, 0xFFC7CF93, 0xFFFFB91E, 0xFFFA948D, 0xFF31224E, 0xFFFE5161,
    0xFFFE8D64, 0xFF443617, 0xFFC9A254, 0xFFC7E8F0, 0xFF449800, 0xFF93AC3A,
    0xFF164B1C, 0xFF085479, 0xFF742D00, 0xFF683CFF, 0xFF402926, 0xFFA471D7,
    0xFFCF009B, 0xFF760123, 0xFF530058, 0xFF0052E8, 0xFF2B5C57, 0xFFA0D992,
    0xFFB01AE5, 0xFF1D0324, 0xFF7A3A9F, 0xFFD6D1CF, 0xFFA06469, 0xFF6A9DA0,
    0xFF99DB71, 0xFFC038CF, 0xFF7DFF59, 0xFF950022, 0xFFD5A2DF, 0xFF1683CC,
    0xFFA6F945, 0xFF6D6961, 0xFF56BC4E, 0xFFFF6D51, 0xFFFF03F8, 0xFFFF0049,
    0xFFCA0023, 0xFF436D12, 0xFFEAAAAD, 0xFFBFA500, 0xFF262C33, 0xFF55B902,
    0xFF79B69E, 0xFFFEECD4, 0xFF8BA559, 0xFF8DFEC1, 0xFF003C2B, 0xFF3F1128,
    0xFFFFDDF6, 0xFF111A92, 0xFF9A4254, 0xFF959DEE, 0xFF7E8248, 0xFF3A0665,
    0xFFBD7565,
};

namespace {

// Index of the entry handed out last, shared by all callers in the process. As it starts at 0,
// white comes out only when the list has wrapped.
int32_t g_hexcolorPosition = 0;

size_t PaletteIndex(int index) {
  // The result lies in 0 to 23 for any int, but negative indices do not count back from the end:
  // -1 becomes 2^64 - 1, which is 15 modulo 24, and -16 gives 0.
  return static_cast<size_t>(static_cast<uint64_t>(static_cast<int64_t>(index)) % k_paletteSize);
}

}  // namespace

uint32_t GetHexColor() {
  // The remainder keeps the position within 0 to 252: after 252 comes 253 % 253 = 0.
  g_hexcolorPosition = (g_hexcolorPosition + 1) % k_hexcolorCount;
  return k_hexcolors[g_hexcolorPosition];
}

std::string GetHexString(int index) {
  const size_t i = PaletteIndex(index);
  // Eight hex digits and the terminator. No component exceeds 255, so each takes exactly two
  // digits; index 1 gives "7fff00ff", the last ff being a fixed alpha.
  char text[9];
  std::snprintf(text, sizeof(text), "%02x%02x%02xff", static_cast<unsigned>(k_red[i]),
                static_cast<unsigned>(k_green[i]), static_cast<unsigned>(k_blue[i]));
  return text;
}

glm::ivec3 GetiVec3Color(int index) {
  const size_t i = PaletteIndex(index);
  return {k_red[i], k_green[i], k_blue[i]};
}

// The palette has no alpha of its own; 255 is full opacity on the same scale as the other
// components.
glm::ivec4 GetiVec4Color(int index) { return glm::ivec4(GetiVec3Color(index), 255); }

// Only the type changes: 127 becomes 127.0, not about 0.5. A caller that needs 0 to 1 has to scale
// the result, as PrintFirstN does.
glm::vec3 GetVec3Color(int index) { return glm::vec3(GetiVec3Color(index)); }

glm::vec4 GetVec4Color(int index) { return glm::vec4(GetVec3Color(index), 255.0f); }

void PrintFirstN(int count) {
  // This is 1 / 255, so 255 prints as 1.000 and 127 as 0.498.
  constexpr float kByteToUnit = 0.003921569f;
  std::string text;
  for (int n = 0; n < count; ++n) {
    const glm::vec3 colour = GetVec3Color(n) * kByteToUnit;
    // Components lie in 0 to 1 here, so an item is 32 characters long, as in "vec4(1.000, 0.435,
    // 0.247, 0.0), " for entry 4, and fits with room to spare.
    char item[64];
    std::snprintf(item, sizeof(item), "vec4(%.3f, %.3f, %.3f, 0.0), ", colour.r, colour.g, colour.b);
    text += item;
  }
  // A count of 0 or less skips the loop, and an empty text is logged.
  Log(0, "%s", text.c_str());
}
