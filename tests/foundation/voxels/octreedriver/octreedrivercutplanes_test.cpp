// The cut-plane list of the octree driver: no GL and no project needed.
#include <gtest/gtest.h>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "support/logcapture.h"

namespace {

// Exercises the cut-plane slots of an OctreeDriver that is never initialised: ten slots, a current
// index and a count. SetCutPlaneObject writes to the current slot, so a test selects before it
// sets. The three planes differ in axis and distance, which shows which one landed in a slot after
// a shift.
const glm::vec4 kA(1, 0, 0, -0.1f);
const glm::vec4 kB(0, 1, 0, -0.2f);
const glm::vec4 kC(0, 0, 1, -0.3f);

void Place(OctreeDriver& driver, int slot, const glm::vec4& plane) {
  driver.SelectCutplaneIndex(slot);
  driver.SetCutPlaneObject(plane);
}

TEST(OctreeDriverCutPlaneTest, TenNextCallsComeBackToTheFirstSlotAndPreviousStopsThere) {
  OctreeDriver driver;
  for (int i = 1; i <= 9; ++i) {
    driver.NextCutplane();
    EXPECT_EQ(driver.GetCutplaneIndex(), i);
  }
  driver.NextCutplane();
  EXPECT_EQ(driver.GetCutplaneIndex(), 0);
  // Stepping forward wraps from 9 to 0, but stepping back stays at 0.
  driver.PreviousCutplane();
  EXPECT_EQ(driver.GetCutplaneIndex(), 0);
}

TEST(OctreeDriverCutPlaneTest, SelectingOutsideTheTenSlotsIsRefused) {
  OctreeDriver driver;
  driver.SelectCutplaneIndex(4);
  testing_support::LogCapture log;
  for (int index : {-1, 10, 1000}) {
    driver.SelectCutplaneIndex(index);
    EXPECT_EQ(driver.GetCutplaneIndex(), 4) << index;
  }
  EXPECT_TRUE(log.Contains("Cut plane index 10 is outside 0 to 9")) << log.Text();
  // The refused selections left slot 4 current, so the plane lands there.
  driver.SetCutPlaneObject(kA);
  EXPECT_EQ(driver.GetCutPlaneList()[4], kA);
}

TEST(OctreeDriverCutPlaneTest, PlacingInALaterSlotCountsTheEmptySlotsBeforeIt) {
  OctreeDriver driver;
  Place(driver, 5, kA);
  // The count is the highest used slot plus one, here 5 + 1, not the number of planes placed.
  EXPECT_EQ(driver.GetCutPlaneCount(), 6);
  const std::vector<glm::vec4> planes = driver.GetCutPlaneList();
  ASSERT_EQ(planes.size(), 10u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(planes[static_cast<size_t>(i)], glm::vec4(0.0f));
  EXPECT_EQ(planes[5], kA);
}

TEST(OctreeDriverCutPlaneTest, RemovingShiftsTheLaterSlotsDown) {
  OctreeDriver driver;
  Place(driver, 0, kA);
  Place(driver, 1, kB);
  Place(driver, 2, kC);
  driver.RemoveCutplane(1);
  const std::vector<glm::vec4> planes = driver.GetCutPlaneList();
  ASSERT_EQ(planes.size(), 10u);
  EXPECT_EQ(planes[0], kA);
  EXPECT_EQ(planes[1], kC);
  EXPECT_EQ(planes[9], glm::vec4(0.0f));
  EXPECT_EQ(driver.GetCutPlaneCount(), 2);
  // The index is still 2 from the last Place, now the first empty slot.
  EXPECT_EQ(driver.GetCutplaneIndex(), 2);
}

TEST(OctreeDriverCutPlaneTest, RemovingAnUnusedOrMissingSlotKeepsThePlanesInUse) {
  OctreeDriver driver;
  Place(driver, 0, kA);
  Place(driver, 1, kB);
  driver.RemoveCutplane(6);
  EXPECT_EQ(driver.GetCutPlaneCount(), 2);
  for (int index : {-1, 10}) driver.RemoveCutplane(index);
  EXPECT_EQ(driver.GetCutPlaneCount(), 2);
  EXPECT_EQ(driver.GetCutPlaneList()[1], kB);
}

TEST(OctreeDriverCutPlaneTest, ResetEmptiesEverySlot) {
  OctreeDriver driver;
  Place(driver, 3, kC);
  driver.ResetCutplane(false);
  EXPECT_EQ(driver.GetCutPlaneCount(), 0);
  EXPECT_EQ(driver.GetCutplaneIndex(), 0);
  // An empty slot is a zero vector, and the list keeps its ten entries.
  EXPECT_EQ(driver.GetCutPlaneList(), std::vector<glm::vec4>(10, glm::vec4(0.0f)));
}

TEST(OctreeDriverCutPlaneTest, PlanesAreExpressedAboutTheBlockCentre) {
  struct Case {
    glm::vec4 plane;
    glm::vec3 offset;
    glm::vec4 expected;
  };
  // Moving the origin to the offset adds dot(normal, offset) to w, once the plane is divided by
  // its normal's length: -0.5 + 0.25 gives -0.25 in the first case, and 0.2 - 0.5 gives -0.3 in
  // the fourth. The last has no length to divide by and must come back as zeros, not NaN.
  const Case cases[] = {
      {{0, 0, 1, -0.5f}, {0, 0, 0.25f}, {0, 0, 1, -0.25f}},
      {{0, 0, 1, -0.5f}, {0, 0, 0}, {0, 0, 1, -0.5f}},
      // A normal of length 2: the same plane z = 0.25, normalised.
      {{0, 0, 2, -0.5f}, {0.3f, 0.1f, 0.25f}, {0, 0, 1, 0.0f}},
      {{-1, 0, 0, 0.2f}, {0.5f, 0, 0}, {-1, 0, 0, -0.3f}},
      {{0, 0, 0, 0}, {1, 1, 1}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const glm::vec4 moved = OctreeDriver::PlaneInBlockFrame(c.plane, c.offset);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(moved[i], c.expected[i], 1e-6f) << i;
  }
}

}  // namespace
