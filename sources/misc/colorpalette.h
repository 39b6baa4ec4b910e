#pragma once
// Fixed colour tables for colouring annotations, meshes and tools by index:
// the 24-colour palette (components 0 to 255) and the 253-entry cycling
// list of ARGB colours. Built at load, never changed; the only mutable value
// is the cycling list's position. The free functions are also offered to
// the hosts.
//
// Thread: any; GetHexColor advances its position without a lock, so two
// threads calling it at once may get the same colour.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

constexpr int k_paletteSize = 24;
constexpr int k_hexcolorCount = 253;

// Entry i of the three lists together is palette colour i; k_paletteSize
// entries each. The hosts read them too (read-only).
extern const std::vector<int32_t> k_red;
extern const std::vector<int32_t> k_green;
extern const std::vector<int32_t> k_blue;
// k_hexcolorCount entries: 0xFF in the top byte, the colour below it.
extern const std::vector<uint32_t> k_hexcolors;

// The next entry of the cycling list: the first call returns entry 1, the
// 253rd entry 0, and so on round.
uint32_t GetHexColor();

// Every index selects a palette entry: it is reduced modulo 24 (a negative
// index taken as a 64-bit unsigned number first).
// "rrggbbff", lower-case.
std::string GetHexString(int index);
// Components 0 to 255 as floats; GetVec4Color adds w = 255.
glm::vec3 GetVec3Color(int index);
glm::vec4 GetVec4Color(int index);
glm::ivec3 GetiVec3Color(int index);
glm::ivec4 GetiVec4Color(int index);

// Logs the first `count` palette entries (wrapping past 24) as one
// information line of "vec4(r, g, b, 0.0), " items, components 0 to 1.
void PrintFirstN(int count);
