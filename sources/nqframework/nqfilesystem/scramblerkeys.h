#pragma once
// The built-in scrambler values: the password of the packed data archive and
// the two seeds that turn any password into keystream state. Archives and
// crash logs written with one set of values are readable only with the same
// set, so they never change. The settings store carries them under the same
// values; until then this is the one place that holds them.
#include <cstdint>

namespace NQ::ScramblerKeys {

// The packed data archive's password (22 letters).
inline constexpr char kDataArchivePassword[] = "QuorvelMistralTundraPx";

// XXH64 seeds of the two state words derived from a password.
inline constexpr uint64_t kFirstSeed = 0x9E3779B97F4A7C15ull;
inline constexpr uint64_t kSecondSeed = 0xC2B2AE3D27D4EB4Full;

}  // namespace NQ::ScramblerKeys
