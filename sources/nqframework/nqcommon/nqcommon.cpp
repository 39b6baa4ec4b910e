#include "nqframework/nqcommon/nqcommon.h"

#include "nqframework/nqbase/nqassert.h"

int32_t ipow(int32_t base, int32_t exp) {
  VQASSERT(exp >= 0, "Exponent of ipow must be > 0");
  if (exp < 0) return 0;
  // Unsigned arithmetic wraps where signed overflow would be undefined.
  uint32_t result = 1;
  uint32_t factor = static_cast<uint32_t>(base);
  while (exp != 0) {
    if ((exp & 1) != 0) result *= factor;
    factor *= factor;
    exp /= 2;
  }
  return static_cast<int32_t>(result);
}
