#pragma once
// What the octree driver's GL suites share: one hidden context for the
// whole suite, optionally the packed data archive (mounted until the suite
// ends) with the shader and
// texture roots, the settings that make the driver stream every block of a
// small volume at once, a camera looking down -z and a video memory that
// always has room. Tests run on the thread that made the context.
#include <cstdint>

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

#include "foundation/voxels/octreedriver/ivideomemoryquery.h"
#include "support/glcontext.h"
#include "support/restoredmounts.h"
#include "support/scopedmount.h"

namespace NQ {
class Camera;
}

namespace testing_support {

class PlentyOfVideoMemory : public IVideoMemoryQuery {
 public:
  uint64_t GetFreeKiB(uint64_t) override { return 1u << 20; }
};

class VolumeGLTest : public testing::Test {
 public:
  // Also for rigs that set up a drawing outside a fixture.
  // The driver loads the finest level of every block in view within a few
  // updates, sampling between voxels or not.
  static void StreamEverything(bool interpolateVoxels);
  // `camera` at `eye` looking down -z, y up, 45 degrees square.
  static void LookDownZ(NQ::Camera& camera, const glm::vec3& eye);

 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Fails the test when the suite has no context.
  void SetUp() override;

  // For suites that draw: mounts the data archive for the rest of the
  // suite and roots the shader and texture managers in it. False when there
  // is no context or archive.
  static bool UseDataArchive();

  static RestoredMounts* s_mounts;
  static HiddenGLContext* s_context;
  static ScopedMount* s_archive;
};

}  // namespace testing_support
