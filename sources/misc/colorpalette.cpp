#include "misc/colorpalette.h"

#include <cstdio>

#include "nqframework/nqbase/nqlog.h"

// Indices 0 to 23 in order: ff0000 7fff00 00ffff 7f00ff ff6f3f 6fff3f 3fcfff
// cf3fff ffbf7f 7fff7f 7fbfff ff7fff ffbf00 00ff3f 003fff ff00bf ffff3f
// 3fff9f 3f3fff ff3f9f dfff7f 7fffdf 9f7fff ff7f9f.
const std::vector<int32_t> k_red = {255, 127, 0,   127, 255, 111, 63,  207, 255, 127, 127, 255,
                                      255, 0,   0,   255, 255, 63,  63,  255, 223, 127, 159, 255};
const std::vector<int32_t> k_green = {0,   255, 255, 0,   111, 255, 207, 63,  191, 255, 191, 127,
                                        191, 255, 63,  0,   255, 255, 63,  63,  255, 255, 127, 127};
const std::vector<int32_t> k_blue = {0,   0,   255, 255, 63,  63,  255, 255, 127, 127, 255, 255,
                                       0,   63,  255, 191, 63,  159, 255, 159, 127, 223, 255, 159};

// Begins with white, green, pink, dark green, gold and azure; the rest walk
// the hue circle by the golden ratio with varying saturation and value.
const std::vector<uint32_t> k_hexcolors = {
    0xFFFFFFFF, 0xFF00FF00, 0xFFFF00B6, 0xFF005300, 0xFFFFD300, 0xFF009FFF,
    0xFF5E00FF, 0xFF40FF4E, 0xFFFF7391, 0xFF0067CC, 0xFFADCC33, 0xFFC25CCC,
    0xFF00995E, 0xFF994C26, 0xFF484599, 0xFF3BE600, 0xFFE63998, 0xFF67D2E6,
    0xFFFFDD00, 0xFFAE40FF, 0xFF73FF9A, 0xFFCC0002, 0xFF3361CC, 0xFF9ECC5C,
    0xFF990087, 0xFF269985, 0xFF997245, 0xFF3700E6, 0xFF42E639, 0xFFE66793,
    0xFF00A2FF, 0xFFF1FF40, 0xFFE073FF, 0xFF00CC64, 0xFFCC5133, 0xFF5C66CC,
    0xFF3B9900, 0xFF992674, 0xFF459699, 0xFFE6AA00, 0xFF8639E6, 0xFF67E67B,
    0xFFFF0023, 0xFF4092FF, 0xFFD8FF73, 0xFFCA00CC, 0xFF33CC9E, 0xFFCC895C,
    0xFF110099, 0xFF3B9926, 0xFF99456C, 0xFF00AFE6, 0xFFE6DC39, 0xFFBA67E6,
    0xFF00FF5C, 0xFFFF4D40, 0xFF7392FF, 0xFF69CC00, 0xFFCC33AE, 0xFF5CCCC1,
    0xFF995E00, 0xFF4B2699, 0xFF459947, 0xFFE6003D, 0xFF3999E6, 0xFFD2E667,
    0xFFDB00FF, 0xFF40FFAD, 0xFFFF9A73, 0xFF0003CC, 0xFF62CC33, 0xFFCC5C9F,
    0xFF008899, 0xFF998426, 0xFF714599, 0xFF00E636, 0xFFE63943, 0xFF6793E6,
    0xFFA3FF00, 0xFFFF40F2, 0xFF73FFDF, 0xFFCC6300, 0xFF5033CC, 0xFF67CC5C,
    0xFF99003C, 0xFF267599, 0xFF979945, 0xFFA800E6, 0xFF39E685, 0xFFE67A67,
    0xFF0024FF, 0xFF93FF40, 0xFFFF73D9, 0xFF00CCC8, 0xFFCC9D33, 0xFF885CCC,
    0xFF009910, 0xFF99263C, 0xFF456D99, 0xFFB0E600, 0xFFDB39E6, 0xFF67E6B9,
    0xFFFF5B00, 0xFF4C40FF, 0xFF93FF73, 0xFFCC006A, 0xFF33AFCC, 0xFFCCC05C,
    0xFF5D0099, 0xFF26994A, 0xFF994745, 0xFF003EE6, 0xFF9AE639, 0xFFE667D3,
    0xFF00FFDA, 0xFFFFAB40, 0xFF9973FF, 0xFF04CC00, 0xFFCC3363, 0xFF5CA0CC,
    0xFF899900, 0xFF832699, 0xFF459971, 0xFFE63400, 0xFF3944E6, 0xFF94E667,
    0xFFFF00A5, 0xFF40F3FF, 0xFFFFDF73, 0xFF6100CC, 0xFF33CC4F, 0xFFCC5C68,
    0xFF003D99, 0xFF759926, 0xFF994597, 0xFF00E6A7, 0xFFE68439, 0xFF7967E6,
    0xFF26FF00, 0xFFFF4094, 0xFF73D9FF, 0xFFCCC700, 0xFF9C33CC, 0xFF5CCC88,
    0xFF990F00, 0xFF263C99, 0xFF6E9945, 0xFFE600B2, 0xFF39E6DA, 0xFFE6B867,
    0xFF5900FF, 0xFF40FF4B, 0xFFFF7394, 0xFF006BCC, 0xFFB0CC33, 0xFFC05CCC,
    0xFF00995C, 0xFF994926, 0xFF464599, 0xFF3FE600, 0xFFE6399B, 0xFF67D4E6,
    0xFFFFD800, 0xFFAA40FF, 0xFF73FF98, 0xFFCC0006, 0xFF3364CC, 0xFFA0CC5C,
    0xFF99008A, 0xFF269983, 0xFF997045, 0xFF3300E6, 0xFF45E639, 0xFFE66795,
    0xFF00A7FF, 0xFFF5FF40, 0xFFDE73FF, 0xFF00CC60, 0xFFCC4E33, 0xFF5C68CC,
    0xFF3E9900, 0xFF992676, 0xFF459899, 0xFFE6A500, 0xFF8339E6, 0xFF67E679,
    0xFFFF0028, 0xFF4095FF, 0xFFDAFF73, 0xFFC600CC, 0xFF33CC9B, 0xFFCC875C,
    0xFF0E0099, 0xFF3D9926, 0xFF99456E, 0xFF00B3E6, 0xFFE6D939, 0xFFB767E6,
    0xFF00FF58, 0xFFFF4A40, 0xFF7394FF, 0xFF6DCC00, 0xFFCC33B1, 0xFF5CCCBF,
    0xFF995B00, 0xFF492699, 0xFF459946, 0xFFE60041, 0xFF399CE6, 0xFFD5E667,
    0xFFD700FF, 0xFF40FFA9, 0xFFFF9773, 0xFF0007CC, 0xFF65CC33, 0xFFCC5CA1,
    0xFF008B99, 0xFF998226, 0xFF704599, 0xFF00E631, 0xFFE63946, 0xFF6796E6,
    0xFFA8FF00, 0xFFFF40F6, 0xFF73FFDD, 0xFFCC5F00, 0xFF4D33CC, 0xFF69CC5C,
    0xFF99003F, 0xFF267799, 0xFF999945, 0xFFA400E6, 0xFF39E682, 0xFFE67867,
    0xFF0029FF, 0xFF96FF40, 0xFFFF73DB, 0xFF00CCC5, 0xFFCC9A33, 0xFF865CCC,
    0xFF00990D, 0xFF99263E, 0xFF456F99, 0xFFB5E600, 0xFFD839E6, 0xFF67E6B7,
    0xFFFF5600, 0xFF4840FF, 0xFF95FF73, 0xFFCC006E, 0xFF33B2CC, 0xFFCCBE5C,
    0xFF5A0099,
};

namespace {

int32_t g_hexcolorPosition = 0;

size_t PaletteIndex(int index) {
  return static_cast<size_t>(static_cast<uint64_t>(static_cast<int64_t>(index)) % k_paletteSize);
}

}  // namespace

uint32_t GetHexColor() {
  g_hexcolorPosition = (g_hexcolorPosition + 1) % k_hexcolorCount;
  return k_hexcolors[g_hexcolorPosition];
}

std::string GetHexString(int index) {
  const size_t i = PaletteIndex(index);
  char text[9];
  std::snprintf(text, sizeof(text), "%02x%02x%02xff", static_cast<unsigned>(k_red[i]),
                static_cast<unsigned>(k_green[i]), static_cast<unsigned>(k_blue[i]));
  return text;
}

glm::ivec3 GetiVec3Color(int index) {
  const size_t i = PaletteIndex(index);
  return {k_red[i], k_green[i], k_blue[i]};
}

glm::ivec4 GetiVec4Color(int index) { return glm::ivec4(GetiVec3Color(index), 255); }

glm::vec3 GetVec3Color(int index) { return glm::vec3(GetiVec3Color(index)); }

glm::vec4 GetVec4Color(int index) { return glm::vec4(GetVec3Color(index), 255.0f); }

void PrintFirstN(int count) {
  constexpr float kByteToUnit = 0.003921569f;
  std::string text;
  for (int n = 0; n < count; ++n) {
    const glm::vec3 colour = GetVec3Color(n) * kByteToUnit;
    char item[64];
    std::snprintf(item, sizeof(item), "vec4(%.3f, %.3f, %.3f, 0.0), ", colour.r, colour.g, colour.b);
    text += item;
  }
  Log(0, "%s", text.c_str());
}
