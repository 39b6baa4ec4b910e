#pragma once
// Small arithmetic helpers shared by the engine's subsystems.
// Thread: stateless, any thread.
#include <cstdint>

// base to the power exp, products wrapping around in 32 bits; ipow(b, 0) is
// 1. A negative exponent breaks the rule: it is reported (VQASSERT) and 0
// is returned.
int32_t ipow(int32_t base, int32_t exp);
