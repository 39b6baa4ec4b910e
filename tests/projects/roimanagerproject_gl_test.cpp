// The ROIs of a real project: what a saved ROI leaves in the closed
// project's metadata folder, read back by an independent LevelDB reader,
// and what opening the project again and erasing the ROI leaves there.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>

#include <boost/filesystem.hpp>

#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/countingpointmanager/manager/countproofreader.h"
#include "projectfileio/dbaccessor.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "projects/voxelprojectglfixture.h"
#include "support/glmexpect.h"
#include "taskmanager/taskmanager.h"

namespace {

namespace fs = boost::filesystem;

class ROIManagerProjectGLTest : public testing_support::VoxelProjectGLFixture {
 protected:
  // The keys under `prefix` of the closed project's "<stem>_metadata/"
  // folder, as hex of their values.
  static std::map<std::string, std::string> StoredKeys(const fs::path& project, const std::string& prefix) {
    const fs::path folder = project.parent_path() / (project.stem().string() + "_metadata");
    const std::string command = std::string("/usr/bin/python3 ") + VELQUOR_TESTS_SOURCE_DIR +
                                "/projects/read_project_keys.py '" + folder.string() + "' '" + prefix + "'";
    std::map<std::string, std::string> keys;
    FILE* reader = popen(command.c_str(), "r");
    if (reader == nullptr) {
      ADD_FAILURE() << "cannot run " << command;
      return keys;
    }
    char key[256];
    char value[512];
    while (std::fscanf(reader, "%255s %511s", key, value) == 2) keys[key] = value;
    EXPECT_EQ(pclose(reader), 0) << command;
    return keys;
  }

  static std::string Hex(std::initializer_list<float> values, const std::string& head = "") {
    std::string hex = head;
    for (float value : values) {
      unsigned char bytes[4];
      std::memcpy(bytes, &value, sizeof(bytes));
      for (unsigned char byte : bytes) {
        char text[3];
        std::snprintf(text, sizeof(text), "%02x", byte);
        hex += text;
      }
    }
    return hex;
  }

  void CloseOwn(std::unique_ptr<VoxelProject>& project) {
    TaskManager::GetInstance().WaitForAll();
    project.reset();
    TaskManager::GetInstance().WaitForAll();
  }
};

TEST_F(ROIManagerProjectGLTest, ASavedROIIsStoredInVoxelUnitsBesideItsCornersAndErasedWithThem) {
  testing_support::TempFolder folder;
  const fs::path copy = CopyOf(*s_project, folder);
  ProjectIO::DBAccessor::Open(copy).PutVec3("voxelSize", glm::vec3(2, 2, 4));
  TaskManager::GetInstance().WaitForAll();

  std::unique_ptr<VoxelProject> project = OpenOwn(copy, nullptr);
  ROIManager* roi = project->GetROIManager();
  roi->SetRoiBB(glm::vec3(-10, -20, -40), glm::vec3(30, 40, 80), false);
  roi->SaveRoiMeta();
  EXPECT_EQ(roi->GetSelectedRoiID(), 1);
  // 40 x 60 x 120 units of 16 voxel units each: 18000 voxels of one byte
  // per channel, in two time points.
  EXPECT_EQ(roi->GetROIDataSize(0, 1), 36000u);
  EXPECT_EQ(roi->GetROIDataSize(1, 2), 72000u);
  EXPECT_EQ(roi->GetROIDataSize(9, 1), 0u) << "no such ROI";
  EXPECT_EQ(roi->GetROIDataSize(1, 0), 0u) << "no channels";
  CloseOwn(project);
  // A stored box far larger than the volume (another program's record)
  // counts as the largest size, not as whatever its overflow gives.
  ProjectIO::DBAccessor::Open(copy).PutRecord("default::roiMeta::9",
                                              RoiRecords::RoiMeta{9, {glm::vec3(-1e30f), glm::vec3(1e30f)}});
  TaskManager::GetInstance().WaitForAll();
  project = OpenOwn(copy, nullptr);
  EXPECT_EQ(project->GetROIManager()->GetROIDataSize(9, 1), std::numeric_limits<uint64_t>::max());
  project->GetROIManager()->EraseROI(9);
  CloseOwn(project);

  std::map<std::string, std::string> stored = StoredKeys(copy, "default::roi");
  EXPECT_EQ(stored["default::roiMeta::1"], Hex({-5, -10, -10, 15, 20, 20}, "01000000"));
  EXPECT_EQ(stored["default::roiMin::1"], Hex({-10, -20, -40}));
  EXPECT_EQ(stored["default::roiMax::1"], Hex({30, 40, 80}));

  project = OpenOwn(copy, nullptr);
  roi = project->GetROIManager();
  ASSERT_EQ(roi->GetROICount(), 1) << "opening reads the stored ROIs";
  testing_support::ExpectNear(roi->GetRoiList()[0].bb.minimum, glm::vec3(-10, -20, -40));
  testing_support::ExpectNear(roi->GetRoiList()[0].bb.maximum, glm::vec3(30, 40, 80));
  EXPECT_EQ(roi->GetNextRoiID(), 2);
  roi->EraseROI(1);
  CloseOwn(project);
  EXPECT_TRUE(StoredKeys(copy, "default::roi").empty());
}

// A damaged record does not stop the project opening; its id stays taken.
TEST_F(ROIManagerProjectGLTest, AProjectWithADamagedROIRecordOpensWithoutIt) {
  testing_support::TempFolder folder;
  const fs::path copy = CopyOf(*s_project, folder);
  {
    ProjectIO::DBAccessor database = ProjectIO::DBAccessor::Open(copy);
    database.PutRecord("default::roiMeta::2", RoiRecords::RoiMeta{2, {glm::vec3(-1), glm::vec3(1)}});
    database.Put("default::roiMeta::5", std::string("\x05\x00\x00\x00\x00", 5));
  }
  TaskManager::GetInstance().WaitForAll();
  std::unique_ptr<VoxelProject> project = OpenOwn(copy, nullptr);
  ROIManager* roi = project->GetROIManager();
  ASSERT_EQ(roi->GetROICount(), 1);
  EXPECT_EQ(roi->GetRoiList()[0].id, 2);
  EXPECT_EQ(roi->GetNextRoiID(), 6);
  CloseOwn(project);
}

// Proofreading regions belong to the box they divide: moving the box
// outside a session drops them at the next frame (and the counting menus
// redraw), while a running session keeps its regions.
TEST_F(ROIManagerProjectGLTest, AChangedBoxDropsTheProofreadingRegionsOnlyOutsideASession) {
  std::unique_ptr<VoxelProject> project = OpenOwn(*s_project, nullptr);
  ROIManager* roi = project->GetROIManager();
  CountingPointManager* counting = project->GetCountingPointManager();
  CountProofreader* proofreader = project->GetCountProofreader();
  counting->InsertPoint(glm::vec3(0.0f), 0);
  roi->SetRoiBB(glm::vec3(-10.0f), glm::vec3(10.0f), true);
  project->Update(0.016f);
  counting->SetupProofreading();
  ASSERT_FALSE(proofreader->GetRegions().empty());
  counting->SetAreMenusDirty({false, false});
  project->Update(0.016f);
  EXPECT_FALSE(proofreader->GetRegions().empty()) << "an unchanged box keeps them";

  counting->StartProofreading();
  ASSERT_EQ(counting->GetState(), 1);
  roi->SetRoiBB(glm::vec3(-12.0f), glm::vec3(10.0f), true);
  project->Update(0.016f);
  EXPECT_FALSE(proofreader->GetRegions().empty()) << "a running session keeps its regions";
  counting->StopProofreading();
  counting->SetupProofreading();
  counting->SetAreMenusDirty({false, false});

  roi->SetRoiBB(glm::vec3(-14.0f), glm::vec3(10.0f), true);
  EXPECT_FALSE(proofreader->GetRegions().empty()) << "nothing changes before the frame";
  project->Update(0.016f);
  EXPECT_TRUE(proofreader->GetRegions().empty());
  EXPECT_EQ(proofreader->GetOriginalCount(), 0);
  EXPECT_EQ(counting->GetAreMenusDirty(), std::make_pair(true, true));
  CloseOwn(project);
}

}  // namespace
