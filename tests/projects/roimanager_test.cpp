#include "projects/roimanager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "projectfileio/dbaccessor.h"
#include "projectfileio/project.h"
#include "support/freshsettings.h"
#include "support/glmexpect.h"
#include "support/logcapture.h"
#include "support/roiboxproject.h"
#include "support/tempfolder.h"

namespace {

using testing_support::BoxProject;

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
      // Mixed corners give the component-wise minimum and maximum.
      {glm::vec3(5, -1, 2), glm::vec3(1, 3, 0), glm::vec3(1, -1, 0), glm::vec3(5, 3, 2),
       glm::vec3(0.51f, 0.475f, 0.5f), glm::vec3(0.55f, 0.575f, 0.6f)},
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

// A manager over a box project with a database of its own, as an opened
// project gives it.
class ROIManagerStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ConfigManager::SetBoolVariable("demoMode", false);
    ConfigManager::SetIntVariable("imagingPlaneFor2DSegmentation", 2);
  }
  void Store(int32_t id, const glm::vec3& minimum, const glm::vec3& maximum) {
    database_.PutRecord("default::roiMeta::" + std::to_string(id), RoiRecords::RoiMeta{id, {minimum, maximum}});
  }
  static std::vector<int32_t> Ids(const ROIManager& roi) {
    std::vector<int32_t> ids;
    for (const ROIManager::RoiMeta& meta : roi.GetRoiList()) ids.push_back(meta.id);
    return ids;
  }

  testing_support::FreshSettings settings_;
  testing_support::TempFolder folder_;
  testing_support::LogCapture log_;
  ProjectIO::DBAccessor database_ = ProjectIO::DBAccessor::Create(folder_ / "p.vqg");
  BoxProject project_;
  ROIManager roi_{&project_};
};

// Saved ids count up past the largest stored one, temporary ids down past
// the smallest; a damaged record's id stays taken.
TEST_F(ROIManagerStoreTest, StoredIdsOrderTheListAndChooseTheNextIds) {
  Store(3, glm::vec3(0), glm::vec3(1));
  Store(7, glm::vec3(0), glm::vec3(2));
  Store(-2, glm::vec3(0), glm::vec3(3));
  roi_.InjectDB(database_);
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{3, 7, -2}));
  EXPECT_EQ(roi_.GetNextRoiID(), 8);
  EXPECT_EQ(roi_.GetNextTemporaryRoiID(), -3);
  EXPECT_EQ(roi_.GetROICount(), 3);

  database_.Put("default::roiMeta::12", std::string("\x0c\x00\x00\x00", 4));
  roi_.InjectDB(database_);
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{3, 7, -2})) << "a second injection replaces the list";
  EXPECT_EQ(roi_.GetNextRoiID(), 13) << "the damaged record's id is not given again";
}

// A record whose box is not finite (a damaged or foreign file) is left out
// as a short one is, its id still taken: every box operation would refuse
// its corners.
TEST_F(ROIManagerStoreTest, ARecordWhoseBoxIsNotFiniteIsLeftOutAndItsIdKept) {
  const float nan = std::nanf("");
  Store(2, glm::vec3(0), glm::vec3(1));
  Store(5, glm::vec3(nan, 0, 0), glm::vec3(1));
  Store(6, glm::vec3(0), glm::vec3(std::numeric_limits<float>::infinity()));
  database_.PutVec3("voxelSize", glm::vec3(1, 1, 1e30f));
  Store(7, glm::vec3(0), glm::vec3(1, 1, 1e30f));
  roi_.InjectDB(database_);
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{2}));
  EXPECT_EQ(roi_.GetNextRoiID(), 8);
  for (const char* key : {"roiMeta::5", "roiMeta::6", "roiMeta::7"}) {
    EXPECT_TRUE(log_.Contains(std::string("Skipping the damaged ROI record default::") + key +
                              ": its box is not finite"))
        << log_.Text();
  }
}

// A project whose records reach the ends of the id range (an old or
// damaged file) gives no further id in that direction: saving is refused
// and the records stay as they are, rather than an id wrapping round to
// one of the other kind.
TEST_F(ROIManagerStoreTest, IdsAtTheEndsOfTheRangeRefuseFurtherSavesInThatDirection) {
  const int32_t largest = std::numeric_limits<int32_t>::max();
  const int32_t smallest = std::numeric_limits<int32_t>::min();
  Store(largest, glm::vec3(0), glm::vec3(1));
  Store(smallest, glm::vec3(0), glm::vec3(2));
  roi_.InjectDB(database_);
  EXPECT_EQ(roi_.GetNextRoiID(), 0);
  EXPECT_EQ(roi_.GetNextTemporaryRoiID(), 0);
  roi_.SetRoiBB(glm::vec3(-1), glm::vec3(1), false);
  roi_.SaveRoiMeta();
  roi_.SaveRoiMeta(true);
  roi_.CreateProofreadingROIs(glm::ivec3(2, 1, 1));
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{largest, smallest}));
  EXPECT_EQ(roi_.GetSelectedRoiID(), 0);
  EXPECT_TRUE(log_.Contains("No saved ROI id is left in this project; the box is not saved.")) << log_.Text();
  EXPECT_TRUE(log_.Contains("No temporary ROI id is left in this project")) << log_.Text();

  database_.DeleteExperimentKey("roiMeta::" + std::to_string(smallest));
  Store(largest - 1, glm::vec3(0), glm::vec3(1));
  database_.DeleteExperimentKey("roiMeta::" + std::to_string(largest));
  roi_.InjectDB(database_);
  roi_.CreateProofreadingROIs(glm::ivec3(3, 1, 1));
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{largest - 1, largest})) << "the grid stops at the last id";
  roi_.SaveRoiMeta(true);
  EXPECT_EQ(roi_.GetSelectedRoiID(), -1);
}

TEST_F(ROIManagerStoreTest, SavingStoresTheBoxUnderANewIdAndSelectsIt) {
  database_.PutVec3("voxelSize", glm::vec3(2, 2, 4));
  Store(3, glm::vec3(0), glm::vec3(1));
  roi_.InjectDB(database_);
  roi_.SaveRoiMeta();
  EXPECT_EQ(roi_.GetNextRoiID(), 4) << "an all-zero box is not saved and takes no id";
  EXPECT_EQ(roi_.GetROICount(), 1);

  roi_.SetRoiBB(glm::vec3(-4, -2, -8), glm::vec3(4, 6, 8), false);
  roi_.SaveRoiMeta();
  EXPECT_EQ(roi_.GetSelectedRoiID(), 4);
  roi_.SaveRoiMeta(true);
  EXPECT_EQ(roi_.GetSelectedRoiID(), -1);
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{3, 4, -1}));
  const RoiRecords::RoiMeta stored = database_.GetValue("default::roiMeta::4", RoiRecords::RoiMeta{});
  testing_support::ExpectNear(stored.bb.minimum, glm::vec3(-2, -1, -2));
  testing_support::ExpectNear(stored.bb.maximum, glm::vec3(2, 3, 2));
  testing_support::ExpectNear(database_.GetVec3OrDefault("default::roiMin::4", glm::vec3(0)), glm::vec3(-4, -2, -8));

  roi_.EraseROI(4);
  roi_.EraseROI(99);
  EXPECT_EQ(Ids(roi_), (std::vector<int32_t>{3, -1}));
  std::string bytes;
  EXPECT_FALSE(database_.Get("default::roiMeta::4", bytes));
}

// A damaged or hand-made project can store a voxel size that is not a
// length on every side (or too short a record): boxes are saved and loaded
// as with a voxel size of 1, said once a read, instead of dividing by it and
// storing infinities or NaNs the next load skips as damaged.
TEST_F(ROIManagerStoreTest, AStoredVoxelSizeThatIsNoLengthCountsAsOne) {
  const float nan = std::nanf("");
  const float infinity = std::numeric_limits<float>::infinity();
  const glm::vec3 sizes[] = {glm::vec3(0, 1, 1), glm::vec3(1, -2, 1), glm::vec3(1, 1, nan),
                             glm::vec3(infinity, 1, 1)};
  for (const glm::vec3& size : sizes) {
    database_.PutVec3("voxelSize", size);
    roi_.InjectDB(database_);
    roi_.SetRoiBB(glm::vec3(-4, -2, -8), glm::vec3(4, 6, 8), false);
    roi_.SaveRoiMeta();
    const int32_t id = roi_.GetSelectedRoiID();
    const RoiRecords::RoiMeta stored = database_.GetValue("default::roiMeta::" + std::to_string(id),
                                                          RoiRecords::RoiMeta{});
    testing_support::ExpectNear(stored.bb.minimum, glm::vec3(-4, -2, -8));
    testing_support::ExpectNear(stored.bb.maximum, glm::vec3(4, 6, 8));
    roi_.InjectDB(database_);
    const std::vector<int32_t> ids = Ids(roi_);
    EXPECT_TRUE(!ids.empty() && ids.back() == id) << "the saved box loads again";
    EXPECT_TRUE(log_.Contains("Using a voxel size of 1 for the ROIs: the stored size")) << log_.Text();
  }
  database_.Put("voxelSize", std::string("\x00\x00", 2));
  roi_.InjectDB(database_);
  EXPECT_TRUE(log_.Contains("Using a voxel size of 1 for the ROIs: IO Error.")) << log_.Text();
}

TEST_F(ROIManagerStoreTest, InDemoModeOnlyTheCornersAreWrittenAndNothingIsErased) {
  roi_.InjectDB(database_);
  ConfigManager::SetBoolVariable("demoMode", true);
  roi_.SetRoiBB(glm::vec3(1), glm::vec3(5), false);
  roi_.SaveRoiMeta();
  std::string bytes;
  EXPECT_FALSE(database_.Get("default::roiMeta::1", bytes));
  EXPECT_TRUE(database_.Get("default::roiMax::1", bytes));
  database_.PutVec3("default::roiMask::1", glm::vec3(1));
  roi_.EraseROI(1);
  EXPECT_TRUE(roi_.GetRoiList().empty());
  EXPECT_TRUE(database_.Get("default::roiMask::1", bytes));
}

// Selecting shows and locks a stored box; an id not stored resets it.
// A preview shows a box without selecting it.
TEST_F(ROIManagerStoreTest, SelectionShowsAndLocksAStoredBoxAndOtherIdsReset) {
  Store(2, glm::vec3(-10, -5, -2), glm::vec3(10, 5, 2));
  Store(5, glm::vec3(0), glm::vec3(4));
  roi_.InjectDB(database_);
  roi_.SelectRoiByID(2);
  EXPECT_EQ(roi_.GetSelectedRoiID(), 2);
  EXPECT_TRUE(roi_.GetShowRoi());
  EXPECT_TRUE(roi_.GetLocked());
  EXPECT_TRUE(roi_.GetIsRoiDrawn());
  EXPECT_TRUE(roi_.ResetNeedRunCountShader());
  EXPECT_FALSE(roi_.ResetNeedRunCountShader());
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(10, 5, 2));

  roi_.PreviewRoiByID(5);
  EXPECT_EQ(roi_.GetSelectedRoiID(), 2);
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(4));
  EXPECT_TRUE(roi_.GetIsResizingMaskOctree());
  roi_.PreviewRoiByID(6);  // not stored: nothing changes
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(4));

  for (int32_t id : {0, 6}) {
    roi_.SelectRoiByID(2);
    roi_.SelectRoiByID(id);
    EXPECT_FALSE(roi_.GetShowRoi());
    EXPECT_FALSE(roi_.GetLocked());
    EXPECT_FALSE(roi_.GetIsRoiDrawn());
    testing_support::ExpectNear(roi_.GetMin(), glm::vec3(0));
    testing_support::ExpectNear(roi_.GetMax(), glm::vec3(0));
  }
}

TEST(ROIManagerTest, DataSizesReadInPowersOfAThousandWithTwoSpacesBeforeTheUnit) {
  const struct {
    uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0.00  B"},          {1000, "1000.00  B"},          {1500, "1.50  KB"},
      {2500000, "2.50  MB"},   {1000000001, "1.00  GB"},      {2500000000000, "2.50  TB"},
  };
  for (const auto& c : cases) EXPECT_EQ(ROIManager::ConvertROIDataSizeToString(c.bytes), c.text) << c.bytes;
  ROIManager roi(nullptr);
  EXPECT_EQ(roi.GetROIDataSize(0, 1), 0u) << "no project file";
}

TEST_F(ROIManagerStoreTest, AShownBoxIsValidOnlyWhenTwoVoxelsDeepOnEveryAxis) {
  database_.PutVec3("voxelSize", glm::vec3(1, 1, 2));
  roi_.InjectDB(database_);
  const struct {
    glm::vec3 maximum;
    bool show;
    bool valid;
  } cases[] = {
      {glm::vec3(4, 4, 3), true, false},  // 1.5 voxels deep
      {glm::vec3(4, 4, 4), true, true},
      {glm::vec3(1.5f, 4, 4), true, false},
      {glm::vec3(4, 4, 3), false, true},  // a hidden box never blocks
  };
  for (const auto& c : cases) {
    roi_.SetRoiBB(glm::vec3(0), c.maximum, c.show);
    EXPECT_EQ(roi_.IsRoiValid(), c.valid) << c.maximum.x << " " << c.maximum.z << " shown " << c.show;
  }
}

TEST_F(ROIManagerStoreTest, TheProofreadingGridOverlapsItsCellsAndStoresThem) {
  BoxProject cube(glm::vec3(10));
  ROIManager roi(&cube);
  roi.InjectDB(database_);
  roi.SetAreMenusDirty(false, false);
  roi.CreateProofreadingROIs(glm::ivec3(2, 1, 1));
  const std::vector<ROIManager::RoiMeta> list = roi.GetRoiList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].id, 1);
  testing_support::ExpectNear(list[0].bb.minimum, glm::vec3(-5));
  testing_support::ExpectNear(list[0].bb.maximum, glm::vec3(1, 5, 5));
  testing_support::ExpectNear(list[1].bb.minimum, glm::vec3(-0.5f, -5, -5));
  testing_support::ExpectNear(list[1].bb.maximum, glm::vec3(5));
  EXPECT_EQ(roi.GetAreMenusDirty(), std::make_pair(true, true));
  std::string bytes;
  EXPECT_TRUE(database_.Get("default::roiMeta::2", bytes));

  for (const glm::ivec3& counts : {glm::ivec3(0, 1, 1), glm::ivec3(2, -1, 1), glm::ivec3(1, 1, 0)})
    roi.CreateProofreadingROIs(counts);
  EXPECT_EQ(roi.GetROICount(), 2) << "a count below 1 creates nothing";

  // A host may ask for any counts: a grid past the limit is refused whole,
  // before a cell is made, however far past (the products would wrap).
  const int most = std::numeric_limits<int>::max();
  for (const glm::ivec3& counts : {glm::ivec3(most), glm::ivec3(32769, 1, 1), glm::ivec3(1, 2, 16385),
                                   glm::ivec3(65536, 65536, 1)}) {
    testing_support::LogCapture log;
    roi.CreateProofreadingROIs(counts);
    EXPECT_TRUE(log.Contains("cells is refused: at most 32768 cells.")) << counts.x << " " << log.Text();
  }
  EXPECT_EQ(roi.GetROICount(), 2);
}

// The lists exist only while the box is drawn; without them no highlight
// is kept and drags leave the box alone.
TEST_F(ROIManagerStoreTest, HandlesExistOnlyWhileTheBoxIsDrawn) {
  roi_.InjectDB(database_);
  const auto expectNoHandles = [this](const char* what) {
    EXPECT_TRUE(roi_.GetRoiCorners().empty()) << what;
    EXPECT_TRUE(roi_.GetRoiEdges().empty()) << what;
    for (bool hand : {true, false}) {
      EXPECT_EQ(roi_.GetHighlightedCornerIndex(hand), -1) << what;
      EXPECT_EQ(roi_.GetHighlightedEdgeIndex(hand), -1) << what;
    }
  };
  roi_.SetRoiBB(glm::vec3(0), glm::vec3(2), true);
  roi_.Update(nullptr);
  EXPECT_EQ(roi_.GetRoiCorners().size(), 8u);
  EXPECT_EQ(roi_.GetRoiEdges().size(), 12u);
  roi_.HighlightCorner(0, true);
  roi_.HighlightEdge(2, false);

  roi_.SetShowRoi(false);
  roi_.Update(nullptr);
  expectNoHandles("hidden");
  roi_.SetShowRoi(true);
  roi_.SetDrawBoundingBox(false);
  roi_.Update(nullptr);
  expectNoHandles("not drawn");

  roi_.HighlightCorner(7, true);
  roi_.HighlightEdge(3, true);
  glm::vec3 point(10, 10, 10);
  roi_.DragCorner(point, true);
  point = glm::vec3(10, 10, 10);
  roi_.DragEdge(point, true);
  testing_support::ExpectNear(roi_.GetMin(), glm::vec3(0));
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(2));

  roi_.SetDrawBoundingBox(true);
  roi_.Update(nullptr);
  point = glm::vec3(3, 1, 1);
  roi_.HighlightCorner(0, true);
  roi_.DragCorner(point, true);
  EXPECT_EQ(roi_.GetHighlightedCornerIndex(true), 4);
  testing_support::ExpectNear(roi_.GetMin(), glm::vec3(2, 1, 1));
  testing_support::ExpectNear(roi_.GetROIDimensions(), glm::vec3(1));
}

// 2-D segmentation: the box is one voxel across the imaging plane (z here,
// 200 units of 4: 50 slices).
class ROIManagerSliceTest : public ROIManagerStoreTest {
 protected:
  void SetUp() override {
    ROIManagerStoreTest::SetUp();
    database_.PutVec3("voxelSize", glm::vec3(2, 2, 4));
    roi_.InjectDB(database_);
    roi_.SetIs2DSegmentationMode(true);
  }
  BoxProject deep_{glm::vec3(40, 40, 200)};
  ROIManager roi_{&deep_};
};

TEST_F(ROIManagerSliceTest, SlicesRunFromOneToTheCount) {
  EXPECT_EQ(roi_.Get2DSegmentationSliceCount(), 50);
  const struct {
    int requested, slice;
  } cases[] = {{0, 1}, {-7, 1}, {80, 50}, {12, 12}};
  for (const auto& c : cases) {
    roi_.SetAreMenusDirty(false, false);
    roi_.Set2DSegmentationSlice(c.requested);
    EXPECT_EQ(roi_.Get2DSegmentationSliceNumber(), c.slice) << c.requested;
    EXPECT_EQ(roi_.GetAreMenusDirty(), std::make_pair(true, true));
  }
  roi_.SetRoiBB(glm::vec3(-10, -10, -50), glm::vec3(10, 10, 50), true);
  testing_support::ExpectNear(roi_.GetMin(), glm::vec3(-10, -10, -56));
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(10, 10, -52));
  testing_support::ExpectNear(roi_.GetROIDimensions(), glm::vec3(20, 20, 4));
}

TEST_F(ROIManagerSliceTest, WithoutAnImagingPlaneThereAreNoSlicesAndTheBoxStays) {
  for (int setting : {3, -1}) {
    ConfigManager::SetIntVariable("imagingPlaneFor2DSegmentation", setting);
    EXPECT_EQ(roi_.Get2DSegmentationSliceCount(), 0);
    roi_.SetRoiBB(glm::vec3(-10), glm::vec3(10), true);
    roi_.Perform2DSegmentationSlice();
    testing_support::ExpectNear(roi_.GetMin(), glm::vec3(-10));
    testing_support::ExpectNear(roi_.GetMax(), glm::vec3(10));
  }
}

// Across the imaging plane a corner stays put and an edge steps whole
// voxels, choosing the slice it lands on.
TEST_F(ROIManagerSliceTest, DragsKeepTheSliceThicknessAndChooseTheSlice) {
  roi_.Set2DSegmentationSlice(1);
  roi_.SetRoiBB(glm::vec3(-10, -10, 0), glm::vec3(10, 10, 0), true);
  roi_.Update(nullptr);
  roi_.HighlightCorner(7, true);
  glm::vec3 point(15, 12, 30);
  roi_.DragCorner(point, true);
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(15, 12, -96));

  roi_.Update(nullptr);
  roi_.HighlightEdge(2, false);  // along x through the minimum y and z
  // The edge's midpoint is (2.5, -10, -100); 9.1 up in z rounds to 2 voxels.
  point = glm::vec3(2.5f, -10, -90.9f);
  roi_.DragEdge(point, false);
  testing_support::ExpectNear(roi_.GetMin(), glm::vec3(-10, -10, -92));
  testing_support::ExpectNear(roi_.GetMax(), glm::vec3(15, 12, -88));
  EXPECT_EQ(roi_.Get2DSegmentationSliceNumber(), 3);
}

}  // namespace
