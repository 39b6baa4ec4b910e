#include "projects/roimanager.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/voxels/octreedriver/octreedriver.h"
#include "projects/roiproject.h"
#include "projects/usercoordinateframetransformation.h"
#include "support/glmexpect.h"

namespace {

// A volume project of a 100 x 40 x 20 box about the origin, without
// renderers: the ROI manager reads its placement only.
class BoxProject : public RoiProject {
 public:
  BoxProject() { m_transformation.SetBoundingBox(BoundingBox{glm::vec3(-50, -20, -10), glm::vec3(50, 20, 10)}); }
  ITransformation* GetTransformation() const override { return &m_transformation; }
  GeometryRenderer* GetGrFront() const override { return nullptr; }
  const std::string& GetProjectName() const override { return m_name; }
  RenderSchemes* GetRenderSchemes() const override { return nullptr; }
  std::weak_ptr<DenseVoxelRenderer> GetDVR() const override { return {}; }
  OctreeDriver* GetOctree() override { return &m_octree; }

 private:
  mutable UserCoordinateFrameTransformation m_transformation;
  std::string m_name;
  OctreeDriver m_octree;
};

TEST(ROIManagerTest, ColocalisationChannelsAreSetOneComponentAtATime) {
  ROIManager roi(nullptr);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(0, 0));
  roi.SetColocChannels(1, 3);
  roi.SetColocChannels(0, 2);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(2, 3));
  for (int component : {-1, 2}) roi.SetColocChannels(component, 1);
  EXPECT_EQ(roi.GetColocChannels(), glm::ivec2(2, 3)) << "only 0 and 1 name a component";
}

// The box lies in its project's bounding box; surfaces are extracted over
// its share of that box.
TEST(ROIManagerTest, TheBoxIsHeldInItsProjectsBoundsAndNormalisedForSurfaces) {
  struct Case {
    glm::vec3 a, b;
    glm::vec3 minimum, maximum;
    glm::vec3 normalisedMinimum, normalisedMaximum;
  };
  const Case cases[] = {
      // Corners in either order.
      {glm::vec3(25, 10, 5), glm::vec3(0, -10, -5), glm::vec3(0, -10, -5), glm::vec3(25, 10, 5),
       glm::vec3(0.5f, 0.25f, 0.25f), glm::vec3(0.75f)},
      // Beyond the volume the box ends at its faces.
      {glm::vec3(-80, 0, 0), glm::vec3(60, 30, 40), glm::vec3(-50, 0, 0), glm::vec3(50, 20, 10),
       glm::vec3(0.0f, 0.5f, 0.5f), glm::vec3(1.0f)},
  };
  BoxProject project;
  ROIManager roi(&project);
  for (const Case& c : cases) {
    roi.SetRoiBB(c.a, c.b, false);
    testing_support::ExpectNear(roi.GetMin(), c.minimum);
    testing_support::ExpectNear(roi.GetMax(), c.maximum);
    testing_support::ExpectNear(roi.GetROIDimensions(), c.maximum - c.minimum);
    const BoundingBox normalised = roi.GetNormalizedRoiForMarchingCubes();
    testing_support::ExpectNear(normalised.minimum, c.normalisedMinimum);
    testing_support::ExpectNear(normalised.maximum, c.normalisedMaximum);
    EXPECT_FALSE(roi.GetShowRoi());
  }
}

TEST(ROIManagerTest, WithoutAProjectTheBoxIsOnlyStoredAndSurfacesTakeTheWholeVolume) {
  ROIManager roi(nullptr);
  roi.SetRoiBB(glm::vec3(300, 0, 0), glm::vec3(-300, 5, 5), false);
  testing_support::ExpectNear(roi.GetMin(), glm::vec3(-300, 0, 0));
  testing_support::ExpectNear(roi.GetMax(), glm::vec3(300, 5, 5));
  const BoundingBox whole = roi.GetNormalizedRoiForMarchingCubes();
  testing_support::ExpectNear(whole.minimum, glm::vec3(0.0f));
  testing_support::ExpectNear(whole.maximum, glm::vec3(1.0f));
}

}  // namespace
