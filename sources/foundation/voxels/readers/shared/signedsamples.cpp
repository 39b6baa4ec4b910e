/*
 * Gives the offset that undoes the shift to unsigned: a stored 200 in signed UINT8 samples means
 * -128 + 200 = 72.
 */
#include "foundation/voxels/readers/shared/signedsamples.h"

#include <cmath>

ProjectIO::SampleMapping SignedSampleMapping(ProjectIO::DataType type, bool isSigned) {
  if (!isSigned) return {};
  switch (type) {
    case ProjectIO::UINT8: return {-std::ldexp(1.0, 7), 1.0};
    case ProjectIO::UINT16: return {-std::ldexp(1.0, 15), 1.0};
    case ProjectIO::UINT32: return {-std::ldexp(1.0, 31), 1.0};
    default: return {};
  }
}
