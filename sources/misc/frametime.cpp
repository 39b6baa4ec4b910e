/*
 * Turns a raw frame time into one within 0 to 3600 seconds.
 */
#include "misc/frametime.h"

#include <algorithm>
#include <cmath>

#include "nqframework/nqbase/nqlog.h"

float FrameSeconds(float seconds) {
  // Without isfinite, +infinity would pass as 3600.
  if (std::isfinite(seconds) && seconds >= 0.0f) return std::min(seconds, kLongestFrameSeconds);
  Log(2, "A frame time of %g seconds is refused: the frame moves nothing on", static_cast<double>(seconds));
  return 0.0f;
}
