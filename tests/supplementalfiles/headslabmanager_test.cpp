// The head-following slab: where its planes go for the head, the project's
// scale and the hand's width setting.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "projects/baseproject.h"
#include "projects/usercoordinateframetransformation.h"
#include "supplementalfiles/headslabmanager.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"

namespace {

// A project with a frame of its own that keeps the slab it is given.
class PlacedProject : public BaseProject {
 public:
  PlacedProject() : BaseProject(nullptr, false) { m_pTransformation = &m_transformation; }
  ~PlacedProject() override { LockGeometry(); }
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
  void SetSlab(const glm::vec4& first, const glm::vec4& second, bool share) override {
    m_slab[0] = first;
    m_slab[1] = second;
    m_slabShared = share;
  }
  const glm::vec4& GetSlabPlane(int index) const { return m_slab[index]; }
  bool GetSlabEnabled() const { return m_slabShared; }

  UserCoordinateFrameTransformation m_transformation;

 private:
  glm::vec4 m_slab[2] = {glm::vec4(0.0f), glm::vec4(0.0f)};
  bool m_slabShared = false;
};

void ExpectPlane(const glm::vec4& actual, const glm::vec4& expected) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "component " << i;
}

class HeadSlabManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetFloatVariable("slabWidthR", 0.2f);
    ConfigManager::SetFloatVariable("slabWidthL", 0.5f);
  }
  // Switches the project's slab on for the given hand and runs one frame.
  void Frame(bool rightHand) {
    HeadSlabManager* slab = m_project.GetSlabManager();
    slab->SetIsEnabled(true);
    slab->SetIsRightHand(rightHand);
    slab->Update(&m_world, &m_project);
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  NQ::VRWorldTransform m_world;
  PlacedProject m_project;
};

TEST_F(HeadSlabManagerTest, ProjectsStartWithTheSlabOffAndUntouched) {
  EXPECT_FALSE(m_project.GetSlabManager()->GetIsEnabled());
  m_project.GetSlabManager()->Update(&m_world, &m_project);
  EXPECT_FALSE(m_project.GetSlabEnabled());
}

TEST_F(HeadSlabManagerTest, SlabLiesBetweenPointFourAndTheWidthBeyondInFrontOfTheHead) {
  Frame(true);
  EXPECT_TRUE(m_project.GetSlabEnabled());
  ExpectPlane(m_project.GetSlabPlane(0), glm::vec4(0, 0, -1, -0.4f));
  ExpectPlane(m_project.GetSlabPlane(1), glm::vec4(0, 0, 1, 0.6f));
}

TEST_F(HeadSlabManagerTest, WidthComesFromTheHandAndGrowsWithTheProjectScale) {
  Frame(false);
  ExpectPlane(m_project.GetSlabPlane(1), glm::vec4(0, 0, 1, 0.9f));
  // The right hand's setting does nothing while the left hand is named.
  ConfigManager::SetFloatVariable("slabWidthR", 3.0f);
  Frame(false);
  ExpectPlane(m_project.GetSlabPlane(1), glm::vec4(0, 0, 1, 0.9f));

  ConfigManager::SetFloatVariable("slabWidthR", 0.2f);
  m_project.m_transformation.SetScale(2.0f);
  Frame(true);
  // In the world the far face is at z = -0.8; the project's frame halves
  // every length.
  ExpectPlane(m_project.GetSlabPlane(0), glm::vec4(0, 0, -1, -0.2f));
  ExpectPlane(m_project.GetSlabPlane(1), glm::vec4(0, 0, 1, 0.4f));
}

TEST_F(HeadSlabManagerTest, SlabFollowsTheHeadsTurnAndPosition) {
  // The head at (1, 0, 0) looking along +x: its backward axis is -x.
  m_world.SetHeadPose(glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(0, 1, 0)));
  m_world.SetEyePosition(glm::vec3(1, 0, 0));
  Frame(true);
  ExpectPlane(m_project.GetSlabPlane(0), glm::vec4(1, 0, 0, -1.4f));
  ExpectPlane(m_project.GetSlabPlane(1), glm::vec4(-1, 0, 0, 1.6f));
  // Switching off leaves the planes with the project.
  m_project.GetSlabManager()->SetIsEnabled(false);
  m_world.SetEyePosition(glm::vec3(5, 0, 0));
  m_project.GetSlabManager()->Update(&m_world, &m_project);
  ExpectPlane(m_project.GetSlabPlane(0), glm::vec4(1, 0, 0, -1.4f));
}

}  // namespace
