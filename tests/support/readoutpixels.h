#pragma once
// The pixels of a tool's tablet readout texture that show one colour:
// within 3 of it on every colour channel and nearly opaque. -1 without a
// texture. Needs the GL context the readout was drawn with.
#include <glm/vec3.hpp>

class TabletReadout;

namespace testing_support {

int CountReadoutPixels(const TabletReadout& readout, const glm::ivec3& colour);

}  // namespace testing_support
