// Decorations on a live manager: ids and counters, what reaches the
// database and when, what is sent to the room, the voxel-size round trip,
// marks and their end, the room's lists taken over and the drawing.
#include "foundation/decorations/manager/decoratortoolmanager.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "projectfileio/metadatafixture.h"
#include "projects/owningproject.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"

namespace {

using StateRecords::Arrow;
using StateRecords::Box;

// A project without a placement: decorations are sized at scale 1.
class UnplacedDecorationProject : public OwningProject {
 public:
  ITransformation* GetTransformation() const override { return nullptr; }
  GeometryRenderer* GetGrFront() const override { return nullptr; }
  const std::string& GetProjectName() const override { return m_name; }

 private:
  std::string m_name = "decorations";
};

class DecoratorToolManagerTest : public testing::Test {
 protected:
  // InjectDB also loads the lists from the database, which is why tests call it again to stand for
  // reopening a project.
  DecoratorToolManagerTest() {
    m_manager.InjectCore(&m_core);
    m_manager.InjectDB(m_db);
  }
  // This body runs before the members are destroyed, so the core is torn down with its client back
  // at Offline, whatever state a case has forced.
  ~DecoratorToolManagerTest() override {
    MultiplayerClientTestAccess::SetState(*m_core.GetMultiplayerClient(), MultiplayerClient::Offline);
  }
  // Adds the experiment prefix itself, so callers pass the same short name that the experiment
  // calls of the accessor take.
  bool Has(const std::string& name) const {
    std::string bytes;
    return m_db.Get("default::" + name, bytes);
  }
  // Every key of the experiment, to show that nothing was written.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    // Keys are kept in iteration order, so two results can be compared directly as vectors.
    for (ProjectIO::DBIterator it(m_db, "default::"); it.IsValid(); it.Next()) keys.push_back(it.GetKey());
    return keys;
  }
  // Reads the list back from the core's own world state. It shows what was sent only while the
  // client is not connected.
  std::vector<Arrow> SentArrows() const {
    std::vector<Arrow> sent;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::ArrowDecorations, sent);
    return sent;
  }
  std::vector<Box> SentBoxes() const {
    std::vector<Box> sent;
    m_core.GetWorldState()->GetStateBuffer().ReadSection(StateBuffer::BoxDecorations, sent);
    return sent;
  }
  // The shaft runs from (x, 0, 0) to (x, 1, 0) with radius 0.1, so the point (x, 0.5, 0) picks
  // this arrow and no neighbour one unit away.
  void PushUnitArrow(float x) { m_manager.PushArrow({x, 0, 0, 1}, {x, 1, 0, 1}, 0.1f, {255, 0, 0, 255}); }
  // A single Update takes over received lists, draws and then ends the marks, so anything that
  // relies on a mark has to happen before it.
  void Frame() { m_manager.Update(m_renderer, m_project, 0.016f); }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  Core m_core{glm::ivec2(96, 96), true, false};
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  GeometryRenderer m_renderer{0};
  UnplacedDecorationProject m_project;
  // Declared after the core and the database so that it is destroyed before them, since it was
  // given a pointer to the core.
  DecoratorToolManager m_manager;
};

TEST_F(DecoratorToolManagerTest, PushingDeletingAndClearingKeepIdsAndCountersInStep) {
  for (float x : {0.0f, 1.0f, 2.0f}) PushUnitArrow(x);
  const std::vector<Arrow> arrows = m_manager.GetArrowContainer();
  ASSERT_EQ(arrows.size(), 3u);
  EXPECT_EQ(arrows[0].id, 0);
  EXPECT_EQ(arrows[2].id, 2);
  EXPECT_EQ(m_db.GetExperimentInt("m_arrow_count", -1), 3);
  EXPECT_EQ(m_db.GetExperimentInt("m_next_arrow_id", -1), 3);

  // The middle of the second arrow's shaft, so only id 1 is marked.
  m_manager.SelectArrow({1, 0.5f, 0, 1});
  m_manager.DeleteSelectedArrows();
  // The count falls to 2 but the next id stays 3: deleting leaves a gap at 1 and the remaining
  // arrows keep their ids and keys.
  EXPECT_EQ(m_db.GetExperimentInt("m_arrow_count", -1), 2);
  EXPECT_EQ(m_db.GetExperimentInt("m_next_arrow_id", -1), 3);
  EXPECT_FALSE(Has("arrowDecorations::1"));
  EXPECT_TRUE(Has("arrowDecorations::0"));
  EXPECT_TRUE(Has("arrowDecorations::2"));
  EXPECT_EQ(SentArrows().size(), 2u);

  m_manager.ClearArrows();
  EXPECT_EQ(m_db.GetExperimentInt("m_arrow_count", -1), 0);
  // Only clearing the whole list restarts the ids, so the arrow pushed below gets 0 again.
  EXPECT_EQ(m_db.GetExperimentInt("m_next_arrow_id", -1), 0);
  EXPECT_FALSE(Has("arrowDecorations::0"));
  EXPECT_TRUE(SentArrows().empty());
  PushUnitArrow(5.0f);
  EXPECT_EQ(m_manager.GetArrowContainer()[0].id, 0);
}

TEST_F(DecoratorToolManagerTest, BoxesFollowTheSameRules) {
  m_manager.PushBox({3, 1, 5, 1}, {1, 4, 2, 1}, 0.2f, {0, 255, 0, 255});
  m_manager.PushBox({10, 10, 10, 1}, {11, 11, 11, 1}, 0.2f, {0, 255, 0, 255});
  EXPECT_EQ(m_db.GetExperimentInt("m_box_count", -1), 2);
  EXPECT_EQ(SentBoxes().size(), 2u);
  m_manager.SelectBox({3, 4, 5, 1});  // a corner of the first
  m_manager.DeleteSelectedBoxes();
  ASSERT_EQ(m_manager.GetBoxContainer().size(), 1u);
  // The remaining box keeps id 1 although it now stands first, so a position in the list must not
  // be used as an id.
  EXPECT_EQ(m_manager.GetBoxContainer()[0].id, 1);
  EXPECT_FALSE(Has("boxDecorations::0"));
  EXPECT_EQ(m_db.GetExperimentInt("m_next_box_id", -1), 2);
  m_manager.ClearBoxes();
  EXPECT_FALSE(Has("boxDecorations::1"));
  EXPECT_EQ(m_db.GetExperimentInt("m_box_count", -1), 0);
}

// A corner or end that is not finite (a host's NaN) is refused in one line
// and nothing is kept, stored or sent: it was stored and sent to the room,
// drawn nowhere and reloaded with every opening.
TEST_F(DecoratorToolManagerTest, ADecorationAtAPointThatIsNotFiniteIsRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Taken after the setup, so the comparison below covers only what the refused pushes might
  // write.
  const std::vector<std::string> before = Keys();
  m_manager.PushArrow({nan, 0, 0, 1}, {0, 1, 0, 1}, 0.1f, {255, 0, 0, 255});
  // The start is valid and only the end is not, so both points have to be tested. The warning
  // names the offending point, not the first one.
  m_manager.PushArrow({0, 0, 0, 1}, {0, inf, 0, 1}, 0.1f, {255, 0, 0, 255});
  m_manager.PushBox({0, 0, 0, 1}, {1, 1, -inf, 1}, 0.2f, {0, 255, 0, 255});
  EXPECT_TRUE(m_manager.GetArrowContainer().empty());
  EXPECT_TRUE(m_manager.GetBoxContainer().empty());
  EXPECT_EQ(Keys(), before);
  EXPECT_TRUE(SentArrows().empty());
  EXPECT_TRUE(SentBoxes().empty());
  EXPECT_TRUE(m_log.Contains("An arrow's point at (nan, 0, 0) is refused")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("An arrow's point at (0, inf, 0) is refused")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains("A box's corner at (1, 1, -inf) is refused")) << m_log.Text();
  // A valid push afterwards shows that the refusals moved no counter.
  PushUnitArrow(1.0f);
  ASSERT_EQ(m_manager.GetArrowContainer().size(), 1u);
  EXPECT_EQ(m_manager.GetArrowContainer()[0].id, 0) << "a refused arrow takes no id";
}

TEST_F(DecoratorToolManagerTest, InDemoModeARoomOrANarrationsReplayTheListChangesAndIsSentButNoKeyChanges) {
  MultiplayerClient& client = *m_core.GetMultiplayerClient();
  const struct {
    const char* what;
    bool demo;
    MultiplayerClient::State state;
    int32_t narration;
  } cases[] = {
      {"demo mode", true, MultiplayerClient::Offline, NarrationPlayer::Idle},
      {"connected", false, MultiplayerClient::Connected, NarrationPlayer::Idle},
      {"a narration plays", false, MultiplayerClient::Offline, NarrationPlayer::Playing},
      {"a narration paused", false, MultiplayerClient::Offline, NarrationPlayer::Paused},
  };
  // All cases run on the same manager and its list grows from case to case, so the size is read
  // anew in each and only the difference is checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case sets all three states, so nothing is carried over from the case before.
    ConfigManager::SetBoolVariable("demoMode", c.demo);
    MultiplayerClientTestAccess::SetState(client, c.state);
    NarrationPlayerTestAccess::SetState(*m_core.GetNarrationPlayer(), c.narration);
    const size_t before = m_manager.GetArrowContainer().size();
    PushUnitArrow(1.0f);
    m_manager.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {});
    // Arrows left by earlier cases stand at x = 2, out of reach of this point. The arrow at x = 1
    // is added and deleted again, the one at x = 2 stays, which gives a net change of one.
    m_manager.SelectArrow({1, 0.5f, 0, 1});
    m_manager.DeleteSelectedArrows();
    m_manager.ClearBoxes();
    PushUnitArrow(2.0f);
    EXPECT_EQ(m_manager.GetArrowContainer().size(), before + 1);
    // Connected, the items go to the room only, not into the own world state.
    if (c.state != MultiplayerClient::Connected) {
      EXPECT_EQ(SentArrows().size(), before + 1);
    }
    // No counter may be written either, so the whole experiment has to stay empty, not just the
    // record keys.
    EXPECT_TRUE(Keys().empty());
  }
  // The last case leaves the narration paused, so it is put back to idle before the core is
  // destroyed.
  NarrationPlayerTestAccess::SetState(*m_core.GetNarrationPlayer(), NarrationPlayer::Idle);
}

TEST_F(DecoratorToolManagerTest, AnArrowIsStoredInVoxelsAndComesBackInProjectUnits) {
  // Written after the manager has received the database, and it must still apply to the push that
  // follows.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_manager.PushArrow({10, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {1, 2, 3, 255});
  const Arrow stored = m_db.GetRecord("default::arrowDecorations::0", Arrow{});
  EXPECT_EQ(stored.a, glm::vec4(5, 0, 0, 1));
  EXPECT_FLOAT_EQ(stored.length, 5.0f);
  // The second injection replaces the list with the stored one instead of appending to it, hence
  // the size of 1. The stored 5 comes back as 5 * 2 = 10.
  m_manager.InjectDB(m_db);
  ASSERT_EQ(m_manager.GetArrowContainer().size(), 1u);
  EXPECT_EQ(m_manager.GetArrowContainer()[0].a, glm::vec4(10, 0, 0, 1));
  EXPECT_FLOAT_EQ(m_manager.GetArrowContainer()[0].length, 10.0f);
}

TEST_F(DecoratorToolManagerTest, AMarkLastsUntilTheEndOfTheNextFrame) {
  m_manager.PushArrow({10, 0, 0, 1}, {0, 0, 0, 1}, 0.5f, {1, 2, 3, 255});
  // 0.6 from the line with a radius of 0.5 misses, and the next point lies beyond the shaft's end
  // at t = 1.1. Neither may leave a mark.
  m_manager.SelectArrow({5, 0.6f, 0, 1});
  m_manager.SelectArrow({-1, 0, 0, 1});
  EXPECT_FALSE(m_manager.GetArrowContainer()[0].isSelected);
  m_manager.SelectArrow({5, 0.4f, 0, 1});
  EXPECT_TRUE(m_manager.GetArrowContainer()[0].isSelected);
  Frame();
  EXPECT_FALSE(m_manager.GetArrowContainer()[0].isSelected);
  // The frame has ended the mark, so there is nothing to delete. A caller has to delete before the
  // next Update is over.
  m_manager.DeleteSelectedArrows();
  EXPECT_EQ(m_manager.GetArrowContainer().size(), 1u);
}

TEST_F(DecoratorToolManagerTest, LegacyKeysAreConvertedOnceAndACleanDatabaseIsNotWritten) {
  // A repeated injection without old keys must not write even a counter.
  m_manager.InjectDB(m_db);
  EXPECT_TRUE(Keys().empty());
  Arrow legacy{};
  legacy.id = 4;
  legacy.a = glm::vec4(1, 0, 0, 1);
  m_db.PutExperimentRecord("arrows::4", legacy);
  // Conversion comes before loading within the same call, so the converted arrow is already in the
  // list without another injection.
  m_manager.InjectDB(m_db);
  EXPECT_FALSE(Has("arrows::4"));
  EXPECT_TRUE(Has("arrowDecorations::4"));
  ASSERT_EQ(m_manager.GetArrowContainer().size(), 1u);
  EXPECT_EQ(m_manager.GetArrowContainer()[0].id, 4);
}

// The next id came from its counter alone: where the counter was damaged
// (read as 0), missing (an older project) or behind the stored records, the
// next decoration took a stored one's id and replaced its record.
TEST_F(DecoratorToolManagerTest, ANewDecorationNeverTakesTheIdOfAStoredOne) {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  // The next id has to lie beyond both the counter and the stored ids: with 0 and 4 stored and a
  // counter of 1 the new id is 5. After the largest int32_t there is no next value, so a free id
  // is taken instead, here 1.
  const struct {
    const char* what;
    std::vector<int32_t> stored;
    const char* counter;  // the stored next-id bytes; null: no counter
    // The length is given separately because the counter bytes contain zeros, at which a plain C
    // string would end.
    size_t counterBytes;
    int32_t newId;
  } cases[] = {
      {"no counter", {0, 1}, nullptr, 0, 2},
      {"a damaged counter", {0, 1}, "\x05\x00", 2, 2},
      {"a counter behind the records", {0, 4}, "\x01\x00\x00\x00", 4, 5},
      {"the largest id stored and counted", {0, kLargest}, "\xff\xff\xff\x7f", 4, 1},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    // Removes the records of the previous case, including the one it pushed, before the next set
    // is stored.
    m_manager.ClearArrows();
    m_manager.ClearBoxes();
    for (const int32_t id : test.stored) {
      Arrow arrow = DecorationGeometry::MakeArrow({0, 0, 0, 1}, {1, 0, 0, 1}, 0.1f, {255, 0, 0, 255}, id);
      // Written straight to the database, past the manager, so neither its list nor its counters
      // know of these records until the injection below.
      m_db.PutExperimentRecord(DecorationStore::ArrowName(id), arrow);
      m_db.PutExperimentRecord(DecorationStore::BoxName(id),
                               DecorationGeometry::MakeBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.1f, {0, 0, 255, 255}, id));
    }
    for (const char* name : {"m_next_arrow_id", "m_next_box_id"}) {
      // Clearing has just stored the counter as 0, so the case without a counter has to delete the
      // key.
      if (test.counter == nullptr) m_db.DeleteExperimentKey(name);
      else m_db.Put(std::string("default::") + name, std::string(test.counter, test.counterBytes));
    }
    m_manager.InjectDB(m_db);
    PushUnitArrow(5.0f);
    m_manager.PushBox({5, 5, 5, 1}, {6, 6, 6, 1}, 0.1f, {0, 0, 255, 255});
    EXPECT_EQ(m_manager.GetArrowContainer().back().id, test.newId);
    EXPECT_EQ(m_manager.GetBoxContainer().back().id, test.newId);
    // Counting after a reload is what reveals an overwritten record: had the new arrow reused an
    // id, two stored arrows would come back as two and not three.
    m_manager.InjectDB(m_db);
    EXPECT_EQ(m_manager.GetArrowContainer().size(), test.stored.size() + 1);
    EXPECT_EQ(m_manager.GetBoxContainer().size(), test.stored.size() + 1);
  }
}

TEST_F(DecoratorToolManagerTest, TheRoomsListsReplaceTheOwnOnlyWhenTheyDifferAtTheEnd) {
  PushUnitArrow(0.0f);
  PushUnitArrow(1.0f);
  StateSync::WorldState& world = *m_core.GetWorldState();
  std::vector<Arrow> received = m_manager.GetArrowContainer();
  // Only the first element differs. Length and last element still match, so the frame below must
  // leave the own list alone.
  received[0].a = glm::vec4(9, 9, 9, 1);
  world.GetStateBuffer().SetArrowDecorations(StateBuffer::ArrowDecorations, received);
  world.SetIsRemoteState(true);
  Frame();
  EXPECT_EQ(m_manager.GetArrowContainer()[0].a, glm::vec4(0, 0, 0, 1));
  // A different colour on the last element is enough for the whole list to be taken, including the
  // first element's change that was ignored before.
  received.back().color = glm::ivec4(1, 1, 1, 1);
  world.GetStateBuffer().SetArrowDecorations(StateBuffer::ArrowDecorations, received);
  Frame();
  EXPECT_EQ(m_manager.GetArrowContainer()[0].a, glm::vec4(9, 9, 9, 1));
  EXPECT_EQ(m_db.GetExperimentInt("m_arrow_count", -1), 2);
}

TEST_F(DecoratorToolManagerTest, ADamagedRoomSectionKeepsTheListsWithAWarning) {
  PushUnitArrow(0.0f);
  StateSync::WorldState& world = *m_core.GetWorldState();
  StateBuffer& buffer = world.GetStateBuffer();
  // A count of 1000 arrows in a section of four bytes.
  buffer.m_data.Seek(buffer.m_sectionOffsets[StateBuffer::ArrowDecorations]);
  // The section starts with its element count. 1000 arrows of 88 bytes would need 88000 bytes, so
  // reading has to fail before the list is replaced.
  const int32_t count = 1000;
  buffer.m_data.Write(reinterpret_cast<const char*>(&count), sizeof(count));
  world.SetIsRemoteState(true);
  Frame();
  EXPECT_EQ(m_manager.GetArrowContainer().size(), 1u);
  EXPECT_TRUE(m_log.Contains("Keeping the decorations"));
}

TEST_F(DecoratorToolManagerTest, ArrowsAreDrawnAsThreeCylindersAndBoxesAsFourLinesWhileShown) {
  // Along a length of 3 the second vertex is expected at z = 0.99, which is 0.33 of the way, with
  // 1.75 times the radius: 0.35.
  m_manager.PushArrow({0, 0, 0, 1}, {0, 0, 3, 1}, 0.2f, {10, 20, 30, 255});
  m_manager.PushBox({0, 0, 0, 1}, {1, 1, 1, 1}, 0.4f, {40, 50, 60, 255});
  // Marked before the frame, because the frame draws the mark and only then ends it.
  m_manager.SelectBox({0.5f, 0.5f, 0.5f, 1});
  Frame();
  const std::vector<GeometryVertex>& vertices = m_renderer.GetVertices();
  // Three cylinders in a row share their ends and need 4 vertices and 3 * 2 = 6 indices. Each of
  // the four box lines has 4 vertices and 6 indices, giving 16 and 24.
  ASSERT_EQ(vertices.size(), 4u + 16u);
  EXPECT_EQ(m_renderer.GetIndices(GeometryRenderer::GlowCylinders).size(), 6u);
  EXPECT_FLOAT_EQ(vertices[0].size, 0.001f);
  EXPECT_FLOAT_EQ(vertices[1].size, 0.2f * 1.75f);
  EXPECT_FLOAT_EQ(vertices[1].position.z, 0.99f);
  EXPECT_EQ(m_renderer.GetIndices(GeometryRenderer::GlowLines).size(), 24u);
  // Half of the box's 0.4. Vertex 4 is the first one after the arrow's.
  EXPECT_FLOAT_EQ(vertices[4].size, 0.2f);
  // White replaces the box's own colour (40, 50, 60) while it is marked.
  EXPECT_EQ(vertices[4].color, (GeometryColor{255, 255, 255, 255}));  // marked
  // Vertices gather in the renderer until it is cleared. Without this the 20 from the first frame
  // would still be there and the last check would fail.
  m_renderer.Clear(false);
  m_manager.SetIsShowingDecorations(false);
  Frame();
  EXPECT_TRUE(m_renderer.GetVertices().empty());
}

}  // namespace
