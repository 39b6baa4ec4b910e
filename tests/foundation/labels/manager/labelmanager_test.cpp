// Placed labels on a live manager (no display, so pictures are empty):
// selection, picking, what reaches the database and the room and when,
// exercise mode, moving and deleting, the frame's intake, drawing and
// clamp, and the label CSV on the live manager and on one without a Core.
#include "foundation/labels/manager/labelmanager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqrecords/nqserialisation.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/metadatafixture.h"
#include "projects/usercoordinateframetransformation.h"
#include "statesync/stateprocessorregister.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"

namespace {

using PlacedLabel = LabelManager::PlacedLeaderLabelInfo;

// Drives one live LabelManager per test and compares its own list with two other places a label
// can reach: the records under this key prefix and the LeaderLabels section of the world state's
// buffer. Texts go into the database as records and are loaded; placing, moving, saving and
// deleting then act on the selected text and the placed labels. For the opposite direction a test
// writes labels into the state buffer, marks the state as remote and calls Update, which takes
// them over and hands the drawing to a renderer. PlaceLabel needs an available text, so tests that
// place labels load texts first.
const std::string kPlacedLabelKeys = "default::labelInstancesScaledLeadEnabled::";

// The members depend on their order of declaration: m_core must exist before m_manager takes its
// address, and m_fixture before m_db is created from it. Destruction runs the other way, so the
// manager goes before the database and the Core it was given.
class LabelManagerTest : public testing::Test {
 protected:
  // Update draws nothing while showLabels is off, so the drawing tests rely on it being set here.
  // The database is injected while it still holds no texts; AddTexts has to load again after
  // writing.
  LabelManagerTest() {
    ConfigManager::SetBoolVariable("showLabels", true);
    m_manager.InjectDB(m_db);
  }
  // The body of a destructor runs before the members are destroyed, so the client is shut down and
  // the background tasks are waited for while the Core, the database and the manager still exist.
  ~LabelManagerTest() override {
    m_core.GetMultiplayerClient()->Deinit();
    TaskManager::GetInstance().WaitForAll();
  }
  // Gives each text a key one second after the last, so that the key order is the order of the
  // arguments, also across several calls. The seconds are written as "0" plus the counter, which
  // keeps two digits, and with them the order, for up to ten texts in a test.
  void AddTexts(const std::vector<std::string>& texts) {
    for (const std::string& text : texts) {
      m_db.PutExperimentRecord("labels::2024-03-05T14:07:0" + std::to_string(m_nextSecond++) + "Z", text);
    }
    m_manager.LoadLabelsFromDB();
  }
  // Cuts the common prefix off, which leaves the text, the first anchor and the scale, as in
  // "a1.000000_1.000000_1.000000_scale:1.000000". The second anchor is not part of the key; a test
  // that cares about it has to load the record.
  std::vector<std::string> StoredKeys() const {
    std::vector<std::pair<std::string, std::string>> values;
    m_db.GetValuesWithPrefix(kPlacedLabelKeys, values);
    std::vector<std::string> keys;
    for (const auto& value : values) keys.push_back(value.first.substr(kPlacedLabelKeys.size()));
    return keys;
  }
  // Reads the world state's buffer and not the manager, so a change the manager made but did not
  // publish shows up as a difference.
  std::vector<PlacedLabel> Published() const {
    std::vector<PlacedLabel> labels;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::LeaderLabels, labels);
    return labels;
  }
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  LabelManager m_manager{&m_core};
  UserCoordinateFrameTransformation m_frame;
  int m_nextSecond = 0;
};

TEST_F(LabelManagerTest, TheIndexIsClampedAndStepsWrap) {
  AddTexts({"a", "b", "c"});
  // With three texts the valid indices are 0 to 2: 7 comes down to 2, -3 goes up to 0 and 1 stays.
  const struct {
    int set;
    int expected;
  } cases[] = {{7, 2}, {-3, 0}, {1, 1}};
  for (const auto& c : cases) {
    // Cleared in every round, so that the two true flags below can come only from the
    // SetCurrentLabelIndex that follows.
    m_manager.SetAreMenusDirty({false, false});
    m_manager.SetCurrentLabelIndex(c.set);
    EXPECT_EQ(m_manager.GetCurrentLabelIndex(), c.expected) << c.set;
    EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
  }
  m_manager.SetCurrentLabelIndex(0);
  // A step back from 0 lands on the last text, index 2, and the step forward from there returns to
  // 0; a clamp would have stayed put in both cases.
  m_manager.SwitchToPreviousLabel();
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 2);
  EXPECT_EQ(m_manager.GetCurrentLabelText(), "c");
  m_manager.SwitchToNextLabel();
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 0);
}

TEST_F(LabelManagerTest, WithNoTextsTheIndexHasNoLabelAndStepsChangeNothing) {
  m_manager.SetCurrentLabelIndex(2);
  // The last index of an empty list is -1, so 2 is brought down to -1, while -3 below is raised to
  // 0. An index of 0 therefore does not prove that there is a text.
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), -1);
  EXPECT_EQ(m_manager.GetCurrentLabelText(), "");
  EXPECT_EQ(m_manager.GetCurrentLabel().texture, nullptr);
  m_manager.SetCurrentLabelIndex(-3);
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 0);
  m_manager.SetAreMenusDirty({false, false});
  m_manager.SwitchToNextLabel();
  m_manager.SwitchToPreviousLabel();
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 0);
  // Stepping through an empty list leaves the menu flags alone as well, so the menus are not
  // rebuilt for nothing.
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(false, false));
}

TEST_F(LabelManagerTest, LoadLabelsListsOnlyTheGivenTextsAndTouchesNoRecord) {
  m_manager.SetAreMenusDirty({false, false});
  // The second argument becomes the list of placed labels. Its text "elsewhere" is not added to
  // the available ones, which stay at two, and unlike SetCurrentLabelIndex the call does not mark
  // the menus dirty.
  m_manager.LoadLabels({"a", "b"}, {{3, {0, 0, 0}, "elsewhere", 1, {0, 0, 0}}});
  EXPECT_EQ(m_manager.GetAvailableLabelsSize(), 2);
  EXPECT_EQ(m_manager.GetPlacedLabels().size(), 1u);
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(false, false));
  EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(LabelManagerTest, TheNearestAnchorWithinReachIsPickedTheFirstPlacedOnATie) {
  AddTexts({"a"});
  m_manager.PlaceLabel({0.039f, 0, 0}, 1);
  m_manager.PlaceLabel({-0.039f, 0, 0}, 1);
  m_manager.PlaceLabel({0, 0.02f, 0}, 1);
  // From this point the third anchor is 0.02 away and the first two about 0.056, so the label
  // placed last wins.
  EXPECT_EQ(m_manager.GetNearestLabel({0, 0.04f, 0}, m_frame)->position, glm::vec3(0, 0.02f, 0));
  // Both first labels lie 0.039 from the origin once the third is gone.
  m_manager.ClearLabels();
  m_manager.PlaceLabel({0.039f, 0, 0}, 1);
  m_manager.PlaceLabel({-0.039f, 0, 0}, 1);
  // Both are exactly 0.039 away. The first placed must win, so a later label has to be strictly
  // nearer to replace it.
  EXPECT_EQ(m_manager.GetNearestLabel({0, 0, 0}, m_frame)->position.x, 0.039f);
  m_manager.ClearLabels();
  m_manager.PlaceLabel({0, 0, 0}, 1);
  // The reach ends just short of 0.04: an anchor at that distance is not picked, while the one at
  // 0.039 in the next call is.
  EXPECT_EQ(m_manager.GetNearestLabel({0.04f, 0, 0}, m_frame), nullptr);
  const PlacedLabel* plain = m_manager.GetNearestLabel({0, 0.039f, 0}, m_frame);
  ASSERT_NE(plain, nullptr);
  // A label placed without a move has both anchors in one spot. The distances are equal, and a tie
  // counts as the first anchor.
  EXPECT_FALSE(LabelManager::GetIsNearestSecondAnchor(plain, {1, 1, 1}, m_frame));
}

TEST_F(LabelManagerTest, PickingAndTheNearerAnchorFollowTheProjectsPlacement) {
  AddTexts({"a"});
  m_manager.PlaceLabel({0, 0, 0}, 1);
  // The pointer leads to the manager's own label and not to a copy, which is why MoveLabel can
  // change the label through it.
  PlacedLabel* label = m_manager.GetNearestLabel({0, 0, 0}, m_frame);
  m_manager.MoveLabel(label, true, {1, 0, 0});
  // At scale 0.5 the second anchor, at 1 in project units, lies at 0.5 in the space of the query.
  // The point 0.49 is 0.01 from it and far from the first anchor, so picking has to look at both
  // anchors.
  m_frame.SetScale(0.5f);
  EXPECT_EQ(m_manager.GetNearestLabel({0.49f, 0, 0}, m_frame), m_manager.GetNearestLabel({0, 0, 0}, m_frame));
  // From 0.3 the first anchor is 0.3 away and the second 0.2, so the second is nearer. From 0.25
  // both are 0.25 away and the first one wins the tie.
  EXPECT_TRUE(LabelManager::GetIsNearestSecondAnchor(label, {0.3f, 0, 0}, m_frame));
  EXPECT_FALSE(LabelManager::GetIsNearestSecondAnchor(label, {0.25f, 0, 0}, m_frame));
}

TEST_F(LabelManagerTest, APlacedLabelIsStoredInVoxelsPublishedInProjectUnitsAndReloaded) {
  // The voxel size has to be there before the label is placed, because the stored position is
  // divided by it: (2, 4, 6) becomes (1, 2, 3) in the key. The published position is not divided.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  AddTexts({"Cell"});
  m_manager.PlaceLabel({2, 4, 6}, 1);
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"Cell1.000000_2.000000_3.000000_scale:1.000000"});
  ASSERT_EQ(Published().size(), 1u);
  EXPECT_EQ(Published()[0].position, glm::vec3(2, 4, 6));
  // A second manager on the same database shows what is really in the record. InjectDB alone loads
  // the placed labels, and multiplying by the voxel size gives (2, 4, 6) again.
  LabelManager reopened(&m_core);
  reopened.InjectDB(m_db);
  ASSERT_EQ(reopened.GetPlacedLabels().size(), 1u);
  EXPECT_EQ(reopened.GetPlacedLabels()[0].position, glm::vec3(2, 4, 6));
}

TEST_F(LabelManagerTest, PlacingWithoutAnAvailableTextDoesNothing) {
  m_manager.PlaceLabel({1, 1, 1}, 1);
  EXPECT_TRUE(m_manager.GetPlacedLabels().empty());
  // Starts with one element, so that an empty result proves that the section was read as empty and
  // the vector was not just left untouched.
  std::vector<PlacedLabel> published{{}};
  m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::LeaderLabels, published);
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(LabelManagerTest, EachPartOfTheStoreRuleHoldsTheWritesBackButNotThePublish) {
  AddTexts({"a"});
  bool exercise = false;
  // The probe reads the variable by reference, so changing it switches exercise mode without
  // setting a new probe.
  m_manager.SetExerciseModeProbe([&] { return exercise; });
  ConfigManager::SetBoolVariable("demoMode", true);
  m_manager.PlaceLabel({1, 1, 1}, 1);
  ConfigManager::SetBoolVariable("demoMode", false);
  exercise = true;
  // Without a second argument the placed labels are emptied too. The label at (1, 1, 1) is gone
  // from here on, and the two published further down are those at 2 and 3.
  m_manager.LoadLabels({"a"});
  m_manager.PlaceLabel({2, 2, 2}, 1);
  exercise = false;
  EXPECT_TRUE(StoredKeys().empty());
  // A narration's replay holds the narration's labels.
  NarrationPlayerTestAccess::SetState(*m_core.GetNarrationPlayer(), NarrationPlayer::Playing);
  // The exercise took the text off the list.
  m_manager.LoadLabels({"a"}, m_manager.GetPlacedLabels());
  // Demo mode and exercise mode are both off by now, so the playing narration is the one condition
  // left that can hold this write back.
  m_manager.PlaceLabel({3, 3, 3}, 1);
  EXPECT_TRUE(StoredKeys().empty());
  EXPECT_EQ(Published().size(), 2u);
  PlacedLabel moved = m_manager.GetPlacedLabels().back();
  m_manager.MoveLabel(m_manager.GetNearestLabel({3, 3, 3}, m_frame), false, {4, 4, 4});
  m_manager.SaveMovedLabel(moved, {3, 3, 3});
  EXPECT_TRUE(StoredKeys().empty());
  m_manager.ClearLabels();
  EXPECT_TRUE(Published().empty());
  NarrationPlayerTestAccess::SetState(*m_core.GetNarrationPlayer(), NarrationPlayer::Idle);
}

TEST_F(LabelManagerTest, OutsideTheStoreRuleSavingAMoveNeitherStoresNorPublishes) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  ConfigManager::SetBoolVariable("demoMode", true);
  // A copy: changing its position does not touch the manager's list, so the published label could
  // become 5 only if SaveMovedLabel published it.
  PlacedLabel label = m_manager.GetPlacedLabels()[0];
  label.position = glm::vec3(5.0f);
  m_manager.SaveMovedLabel(label, {1, 1, 1});
  EXPECT_EQ(Published()[0].position, glm::vec3(1.0f));
  // Demo mode came on after the placing, so the record from before must still be there under its
  // old key.
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"a1.000000_1.000000_1.000000_scale:1.000000"});
}

TEST_F(LabelManagerTest, AMoveIsStoredOnlyWhenSavedAndThenOnlyUnderItsNewKey) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  PlacedLabel* label = m_manager.GetNearestLabel({1, 1, 1}, m_frame);
  // A move is published at once, so that others can follow a drag, but the record stays under the
  // old anchor until SaveMovedLabel is called.
  m_manager.MoveLabel(label, false, {2, 2, 2});
  EXPECT_EQ(Published()[0].position, glm::vec3(2.0f));
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"a1.000000_1.000000_1.000000_scale:1.000000"});
  m_manager.MoveLabel(label, true, {3, 3, 3});
  // The caller passes the anchor from before the move, because the old record's key is built from
  // it and the label itself no longer holds it.
  m_manager.SaveMovedLabel(*label, {1, 1, 1});
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"a2.000000_2.000000_2.000000_scale:1.000000"});
  LabelManager reopened(&m_core);
  reopened.InjectDB(m_db);
  // The key names only the first anchor, (2, 2, 2), so the second one can be checked only by
  // loading the record again.
  EXPECT_EQ(reopened.GetPlacedLabels()[0].secondPosition, glm::vec3(3.0f));
  // A null label is ignored, so the result of GetNearestLabel can be passed on without a check.
  // MoveLabelExercise below moves the second anchor and publishes it too.
  m_manager.MoveLabel(nullptr, false, {9, 9, 9});
  m_manager.MoveLabelExercise(label, {7, 7, 7});
  EXPECT_EQ(Published()[0].secondPosition, glm::vec3(7.0f));
}

// A tool or host position that is not finite (a project scaled to 0) was
// stored under a key of "nan" and sent to the room: drawn nowhere, loaded
// with every opening and impossible to pick.
TEST_F(LabelManagerTest, APositionOrScaleThatIsNotFiniteIsNeitherPlacedMovedNorStored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AddTexts({"a"});
  // Not-a-number and infinity are tried in both the position and the scale, in different
  // components and with a negative sign, since a check of one axis or of one kind of value would
  // let others through.
  const struct {
    glm::vec3 position;
    float scale;
  } refused[] = {{{nan, 0, 0}, 1}, {{0, inf, 0}, 1}, {{1, 1, 1}, nan}, {{1, 1, 1}, -inf}};
  for (const auto& label : refused) m_manager.PlaceLabel(label.position, label.scale);
  EXPECT_TRUE(m_manager.GetPlacedLabels().empty());
  EXPECT_TRUE(Published().empty());
  EXPECT_TRUE(StoredKeys().empty());
  EXPECT_TRUE(m_log.Contains("A label at (nan, 0, 0) is refused")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("A label of scale nan is refused")) << m_log.Text();

  m_manager.PlaceLabel({1, 1, 1}, 1);
  PlacedLabel* placed = m_manager.GetNearestLabel({1, 1, 1}, m_frame);
  ASSERT_NE(placed, nullptr);
  // The two kinds of move and the exercise move each get a bad value in another axis. The whole
  // position has to be refused: the label stays at 1 in all components and does not take over the
  // finite ones.
  m_manager.MoveLabel(placed, false, {nan, 2, 2});
  m_manager.MoveLabel(placed, true, {2, -inf, 2});
  m_manager.MoveLabelExercise(placed, {2, 2, nan});
  EXPECT_EQ(placed->position, glm::vec3(1.0f));
  EXPECT_EQ(placed->secondPosition, glm::vec3(1.0f));
  // The moves above refuse such values, so a bad label has to be made from a copy. SaveMovedLabel
  // must check for itself, and also the second anchor, which would not show in the key.
  PlacedLabel moved = *placed;
  moved.secondPosition.x = nan;
  m_manager.SaveMovedLabel(moved, {1, 1, 1});
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"a1.000000_1.000000_1.000000_scale:1.000000"});
  ASSERT_EQ(Published().size(), 1u);
  EXPECT_EQ(Published()[0].secondPosition, glm::vec3(1.0f));
}

// Saving a move deletes the record under the old anchor and stores one
// under the new: a disk that took the deletion but not the record lost the
// label at the next opening.
TEST_F(LabelManagerTest, AMoveTheDiskCannotHoldKeepsTheLabelWhereItWasStored) {
  // The text is part of the key, so a long one makes the new record big enough to exceed the space
  // left below.
  const std::string text(600, 'n');
  AddTexts({text});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  PlacedLabel* label = m_manager.GetNearestLabel({1, 1, 1}, m_frame);
  ASSERT_NE(label, nullptr);
  m_manager.MoveLabel(label, false, {2, 2, 2});
  {
    // Room for the deletion's small record, not for the new label's.
    const testing_support::FullDisk full(m_fixture.DatabaseFolder(), 1000);
    // The limit lasts as long as the object above, to the end of this block, so the reopened
    // manager reads with the disk back to normal.
    m_manager.SaveMovedLabel(*label, {1, 1, 1});
  }
  EXPECT_TRUE(m_log.Contains("could not be stored")) << m_log.Text();
  // The live manager has already moved its label to 2. Only a fresh load tells what the database
  // kept, which must be the label at 1.
  LabelManager reopened(&m_core);
  reopened.InjectDB(m_db);
  ASSERT_EQ(reopened.GetPlacedLabels().size(), 1u);
  EXPECT_EQ(reopened.GetPlacedLabels()[0].position, glm::vec3(1.0f));
}

TEST_F(LabelManagerTest, DeleteRemovesTheFirstLabelEqualInAnchorTextAndScale) {
  AddTexts({"a", "b"});
  m_manager.SetCurrentLabelIndex(1);
  // Three labels end up at the same anchor with the same scale, "b" first and then "a" twice, so
  // the text alone tells which one a deletion means.
  m_manager.PlaceLabel({1, 1, 1}, 1);
  m_manager.SetCurrentLabelIndex(0);
  m_manager.PlaceLabel({1, 1, 1}, 1);
  m_manager.PlaceLabel({1, 1, 1}, 1);
  m_manager.DeleteLabel({3, {1, 1, 1}, "a", 1, {1, 1, 1}});
  ASSERT_EQ(m_manager.GetPlacedLabels().size(), 2u);
  EXPECT_EQ(m_manager.GetPlacedLabels()[0].text, "b");
  EXPECT_EQ(m_manager.GetPlacedLabels()[1].text, "a");
  EXPECT_EQ(Published().size(), 2u);
  // Differs from the remaining "a" in its scale only, and the next one from "b" in one coordinate
  // of the anchor; neither removes a label.
  m_manager.DeleteLabel({3, {1, 1, 1}, "a", 2, {1, 1, 1}});
  m_manager.DeleteLabel({3, {1, 1, 2}, "b", 1, {1, 1, 1}});
  EXPECT_EQ(m_manager.GetPlacedLabels().size(), 2u);
  // The two "a" labels had the same key and so shared one record, which went with the first
  // deletion. That leaves the record of "b".
  EXPECT_EQ(StoredKeys(), std::vector<std::string>{"b1.000000_1.000000_1.000000_scale:1.000000"});
  m_manager.DeleteLabel({3, {1, 1, 1}, "b", 1, {1, 1, 1}});
  EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(LabelManagerTest, InExercisesPlacingTakesTheTextAndDeletingGivesItBack) {
  m_manager.SetExerciseModeProbe([] { return true; });
  m_manager.LoadLabels({"t0", "t1", "t2", "t3", "t4"});
  m_manager.SetCurrentLabelIndex(2);
  m_manager.SetAreMenusDirty({false, false});
  // Takes "t2" off the list and sets the index to 0; had it stayed at 2, it would now mean "t3".
  m_manager.PlaceLabel({1, 1, 1}, 1);
  EXPECT_EQ(m_manager.GetAvailableLabels(), (std::vector<std::string>{"t0", "t1", "t3", "t4"}));
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 0);
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
  m_manager.DeleteLabel(m_manager.GetPlacedLabels()[0]);
  // The text comes back at the end of the list, not at its old place between "t1" and "t3".
  EXPECT_EQ(m_manager.GetAvailableLabels().back(), "t2");
  EXPECT_TRUE(m_manager.GetPlacedLabels().empty());
  EXPECT_TRUE(StoredKeys().empty());
}

TEST_F(LabelManagerTest, ClearingRemovesThePlacedRecordsAndKeepsTheLegacyOnes) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  // Written after the placing and not followed by a load, because loading on a manager with a Core
  // removes such records. PutExperimentRecord puts "default::" before the key, so the Get below
  // asks for the longer one.
  m_db.PutExperimentRecord("labelInstances::zz1.000000_1.000000_1.000000",
                           StateRecords::LegacyLabel{{1, 1, 1}, "zz"});
  m_manager.ClearLabels();
  EXPECT_TRUE(StoredKeys().empty());
  std::string bytes;
  EXPECT_TRUE(m_db.Get("default::labelInstances::zz1.000000_1.000000_1.000000", bytes));
}

TEST_F(LabelManagerTest, TheFrameTakesTheWorldStatesLabelsOverAndDropsADamagedItem) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  StateSync::WorldState& world = *m_core.GetWorldState();
  // A label in this older section has no version and no second anchor. It is taken over as version
  // 3 with the second anchor on the first, here (5, 5, 5), and comes before the leader labels in
  // the list.
  world.GetStateBuffer().SetLabels(StateBuffer::Labels, {{{5, 5, 5}, "old", 2.0f}});
  world.GetStateBuffer().SetLeaderLabels(StateBuffer::LeaderLabels, {{3, {1, 2, 3}, "lead", 1.0f, {4, 5, 6}}});
  world.SetIsRemoteState(true);
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, &m_frame);
  const std::vector<PlacedLabel> labels = m_manager.GetPlacedLabels();
  // Two and not three: the world state's lists replace the label placed here instead of being
  // added to it.
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].version, 3);
  EXPECT_EQ(labels[0].secondPosition, glm::vec3(5.0f));
  EXPECT_EQ(labels[0].scale, 2.0f);
  EXPECT_EQ(labels[1].secondPosition, glm::vec3(4, 5, 6));
  // Texts first drawn from the world state become available.
  EXPECT_EQ(m_manager.GetAvailableLabels(), (std::vector<std::string>{"a", "old", "lead"}));
  // The one record is that of the label placed at the start. Labels taken over from the world
  // state are not stored, nor is the own record deleted.
  EXPECT_EQ(StoredKeys().size(), 1u);
}

TEST_F(LabelManagerTest, AnOldFormLabelsItemFromAPeerBecomesAPlainCurrentLabel) {
  NQ::FileHandle item(new NQ::MemoryFileAppenable());
  NQSerialisation::Serialiser writer = NQSerialisation::Serialiser::ForWriting(item);
  NQSerialisation::WriteUInt(writer, 527);
  NQSerialisation::WriteInt(writer, 1);
  // The fields must be written in the order in which they are read: three floats of position, the
  // text, then the scale. There is no second anchor in this form, so the label gets its position
  // for both.
  for (const float v : {1.0f, 2.0f, 3.0f}) NQSerialisation::WriteFloat(writer, v);
  NQSerialisation::WriteString(writer, "peer");
  NQSerialisation::WriteFloat(writer, 0.5f);
  // Writing left the handle at its end; the processor has to read from the start.
  item.Seek(0);
  StateProcessorRegister::ProcessState(m_core.GetWorldState(), item, false);
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, &m_frame);
  ASSERT_EQ(m_manager.GetPlacedLabels().size(), 1u);
  const PlacedLabel label = m_manager.GetPlacedLabels()[0];
  EXPECT_EQ(label.version, 3);
  EXPECT_EQ(label.text, "peer");
  EXPECT_EQ(label.scale, 0.5f);
  EXPECT_EQ(label.secondPosition, glm::vec3(1, 2, 3));
}

TEST_F(LabelManagerTest, AWorldStateItemThatDoesNotDecodeIsDroppedWithAWarning) {
  StateSync::WorldState& world = *m_core.GetWorldState();
  world.GetStateBuffer().SetLeaderLabels(StateBuffer::LeaderLabels, {{3, {1, 2, 3}, "lead", 1.0f, {4, 5, 6}}});
  // A count of labels that are not there.
  StateBuffer& buffer = world.GetStateBuffer();
  // Overwrites the count in place, after the leader labels were set, so that the offset is that of
  // the finished buffer.
  buffer.m_data.Seek(buffer.m_sectionOffsets[StateBuffer::Labels]);
  NQSerialisation::Serialiser writer = NQSerialisation::Serialiser::ForWriting(buffer.m_data);
  NQSerialisation::WriteInt(writer, 100000);
  world.SetIsRemoteState(true);
  GeometryRenderer renderer(0);
  EXPECT_NO_THROW(m_manager.Update(renderer, &m_frame));
  // The damaged section costs its own labels only; the leader label from the other section still
  // arrives.
  EXPECT_EQ(m_manager.GetPlacedLabels().size(), 1u);
  EXPECT_TRUE(m_log.Contains("Labels"));
}

TEST_F(LabelManagerTest, LabelsAreDrawnAsPictureDotAndLeaderLineAtTheirSizes) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 2);
  m_manager.PlaceLabel({0, 0, 0}, 1);
  m_manager.MoveLabel(m_manager.GetNearestLabel({0, 0, 0}, m_frame), true, {0, 0, 1});
  // Ratio: scale 0.5 over the largest side 2.
  m_frame.SetScale(0.5f);
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, &m_frame);
  const std::vector<GeometryVertex>& vertices = renderer.GetVertices();
  // The plain label gives two vertices, picture and dot. The one with a leader gives four: both
  // ends of the line, then picture and dot.
  ASSERT_EQ(vertices.size(), 6u);
  // The ratio is 0.5 / 2 = 0.25, multiplied by the label's scale: 2 gives 0.5 here, and 1 gives
  // 0.25 for the second picture.
  EXPECT_FLOAT_EQ(vertices[0].size, 0.5f);
  EXPECT_FLOAT_EQ(vertices[1].size, 0.004f);
  EXPECT_FLOAT_EQ(vertices[2].size, 0.002f);
  EXPECT_EQ(vertices[2].color, (GeometryColor{14, 12, 12, 255}));
  EXPECT_EQ(vertices[3].position, glm::vec3(0, 0, 1));
  EXPECT_FLOAT_EQ(vertices[4].size, 0.25f);
  EXPECT_EQ(vertices[5].position, glm::vec3(0, 0, 1));
  EXPECT_EQ(vertices[5].color, (GeometryColor{255, 255, 255, 255}));
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowLines).size(), 2u);
  EXPECT_EQ(renderer.GetTextured(GeometryRenderer::Billboards).size(), 2u);
  EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowPoints).size(), 2u);
}

TEST_F(LabelManagerTest, InExercisesTheBillboardSizeIgnoresTheScaleAndIsCapped) {
  m_manager.SetExerciseModeProbe([] { return true; });
  m_manager.LoadLabels({}, {{3, {0, 0, 0}, "a", 7.0f, {0, 0, 0}}});
  // At scale 0.5 the ratio is 0.25, which gives a quarter of 0.0005. At 8 the ratio would be 4,
  // and the size stops at 0.0005. The label's own scale of 7 shows in neither.
  for (const auto& [scale, size] : {std::pair{0.5f, 0.000125f}, {8.0f, 0.0005f}}) {
    m_frame.SetScale(scale);
    GeometryRenderer renderer(0);
    m_manager.Update(renderer, &m_frame);
    EXPECT_FLOAT_EQ(renderer.GetVertices()[0].size, size) << scale;
  }
}

TEST_F(LabelManagerTest, HiddenLabelsAreNotDrawnButTheIntakeAndTheClampRun) {
  m_manager.LoadLabels({"t0", "t1", "t2", "t3", "t4"});
  m_manager.SetCurrentLabelIndex(4);
  // The shorter list leaves the index at 4 for now; Update is what brings it down to 1, the last
  // of two texts, and marks the menus dirty.
  m_manager.LoadLabels({"t0", "t1"});
  m_manager.SetAreMenusDirty({false, false});
  ConfigManager::SetBoolVariable("showLabels", false);
  m_core.GetWorldState()->GetStateBuffer().SetLeaderLabels(StateBuffer::LeaderLabels,
                                                           {{3, {1, 2, 3}, "x", 1.0f, {1, 2, 3}}});
  m_core.GetWorldState()->SetIsRemoteState(true);
  GeometryRenderer renderer(0);
  m_manager.Update(renderer, &m_frame);
  EXPECT_TRUE(renderer.GetVertices().empty());
  EXPECT_EQ(m_manager.GetPlacedLabels().size(), 1u);
  EXPECT_EQ(m_manager.GetCurrentLabelIndex(), 1);
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
}

TEST_F(LabelManagerTest, TheCsvRoundTripsOnTheLiveManagerAndOnOneWithoutACore) {
  testing_support::TempFolder folder;
  // Covers blanks around a text, an empty line, an empty cell, a trailing comma and a repeated
  // text. Of all cells four texts remain: Nucleus, Membrane, Axon and a.
  const auto input = folder.WriteFile("in.csv", "Nucleus, Membrane\r\n\r\nNucleus,Axon ,\r\n a,  ,\r\n");
  ASSERT_TRUE(m_manager.IngestCSV(input.string()));
  LabelManager exchange(nullptr);
  exchange.InjectDB(m_db);
  ASSERT_TRUE(exchange.IngestCSV(input.string()));
  // Loads from the database, where a text stored twice by the two ingests would show up as a fifth
  // entry.
  m_manager.LoadLabelsFromDB();
  // All within one second or two: the key order is the time, then the text.
  std::vector<std::string> texts = m_manager.GetAvailableLabels();
  EXPECT_EQ(texts.size(), 4u);
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{"Axon", "Membrane", "Nucleus", "a"}));
  // The exchange manager read the texts at InjectDB; its second ingest stored nothing.
  EXPECT_EQ(exchange.GetAvailableLabels(), m_manager.GetAvailableLabels());
  const auto output = folder / "out.csv";
  ASSERT_TRUE(exchange.DumpCSV(output.string()));
  std::string expected;
  // The output does not copy the input's layout: each text gets a line of its own, ended by a
  // comma and a plain line feed.
  for (const std::string& text : m_manager.GetAvailableLabels()) expected += text + ",\n";
  EXPECT_EQ(folder.ReadFile("out.csv"), expected);
  EXPECT_FALSE(exchange.IngestCSV((folder / "missing.csv").string()));
  EXPECT_FALSE(exchange.DumpCSV((folder / "no/such/folder/out.csv").string()));
}

TEST_F(LabelManagerTest, TextsIngestedInOneSecondLoadInByteOrder) {
  testing_support::TempFolder folder;
  // Retried when the second turned between the two texts.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Each attempt starts without stored texts, so that one left from an attempt that crossed a
    // second cannot mix into the order.
    m_db.DeleteExperimentKeysWithPrefix("labels::");
    const auto input = folder.WriteFile("in.csv", "Zeta,Alpha\n");
    const std::string before = ProjectIO::CurrentTimestamp();
    ASSERT_TRUE(m_manager.IngestCSV(input.string()));
    // Equal times before and after mean that both texts were stored in the same second. Otherwise
    // "Zeta", written first, could have the earlier key and rightly load before "Alpha".
    if (ProjectIO::CurrentTimestamp() != before) continue;
    m_manager.LoadLabelsFromDB();
    EXPECT_EQ(m_manager.GetAvailableLabels(), (std::vector<std::string>{"Alpha", "Zeta"}));
    return;
  }
  GTEST_SKIP() << "the clock turned a second during every attempt";
}

TEST_F(LabelManagerTest, AManagerWithoutACoreLeavesEveryStoredRecordAlone) {
  AddTexts({"a"});
  m_manager.PlaceLabel({1, 1, 1}, 1);
  m_db.PutExperimentRecord("labelInstances::gone1.000000_1.000000_1.000000",
                           StateRecords::LegacyLabel{{1, 1, 1}, "gone"});
  LabelManager exchange(nullptr);
  // A manager without a Core still lists the texts, but must not tidy up: both the placed and the
  // legacy record are there afterwards.
  exchange.InjectDB(m_db);
  EXPECT_EQ(exchange.GetAvailableLabels(), std::vector<std::string>{"a"});
  EXPECT_EQ(StoredKeys().size(), 1u);
  std::string bytes;
  EXPECT_TRUE(m_db.Get("default::labelInstances::gone1.000000_1.000000_1.000000", bytes));
  // The same load on the manager with a Core does remove the legacy record, which shows that the
  // difference lies in the Core and not in the record.
  m_manager.LoadLabelsFromDB();
  EXPECT_FALSE(m_db.Get("default::labelInstances::gone1.000000_1.000000_1.000000", bytes));
}

}  // namespace
