/*
 * Checks the ordered colour list that a cut-plane manager keeps, starting from ten defaults.
 * Colours change place through moves to the back, and the whole list is replaced when a stored one
 * is loaded from the database. A load that finds nothing usable must leave the current list as it
 * is, with a warning only if the stored bytes are damaged. Each test gets its own manager and
 * database.
 */
#include "foundation/cutplanes/cutplanemanager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "projectfileio/metadatafixture.h"
#include "support/logcapture.h"

namespace {

// Components run from 0 to 255, not from 0 to 1, and the order matters because colours are read by
// index.
const std::vector<glm::vec4> kDefaultCutPlaneColorsInOrder = {
    {255, 51, 51, 255}, {0, 102, 0, 255}, {255, 153, 51, 255},  {255, 0, 255, 255}, {255, 255, 51, 255},
    {0, 255, 0, 255},   {0, 0, 255, 255}, {255, 153, 204, 255}, {0, 255, 255, 255}, {127, 0, 255, 255}};

// Returns a copy, so a list taken before a move or a load can be compared with the manager's list
// after it.
std::vector<glm::vec4> CutPlaneColorsOf(const CutPlaneManager& manager) { return manager.GetColorList(); }

// The stored layout: an int32 count, then four float32 per colour.
std::string CutPlaneColorBytes(int32_t count, const std::vector<glm::vec4>& colors) {
  // The count is passed separately from the colours so that a record can claim more entries than
  // it has.
  std::string bytes(reinterpret_cast<const char*>(&count), 4);
  for (const glm::vec4& color : colors) bytes.append(reinterpret_cast<const char*>(&color), 16);
  return bytes;
}

class CutPlaneManagerTest : public testing::Test {
 protected:
  // Members are constructed in this order: the log is captured before the fixture and the manager
  // exist, and the database needs the fixture above it.
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  CutPlaneManager m_manager{nullptr};
};

TEST_F(CutPlaneManagerTest, AFreshManagerHasTheTenDefaultsAndBothMenusRefresh) {
  EXPECT_EQ(CutPlaneColorsOf(m_manager), kDefaultCutPlaneColorsInOrder);
  EXPECT_EQ(m_manager.GetColor(0), glm::vec4(255, 51, 51, 255));
  EXPECT_EQ(m_manager.GetColor(9), glm::vec4(127, 0, 255, 255));
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(true, true));
  m_manager.SetAreMenusDirty({false, true});
  EXPECT_EQ(m_manager.GetAreMenusDirty(), std::make_pair(false, true));
}

TEST_F(CutPlaneManagerTest, IndicesOutsideTheListReadWhiteAndMoveNothing) {
  // Index 10 is the first one past the ten defaults, and -1 the first one below them.
  for (int index : {-1, 10, 11, 1000}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(m_manager.GetColor(index), glm::vec4(255, 255, 255, 255));
    m_manager.MoveColorToBack(index);
    EXPECT_EQ(CutPlaneColorsOf(m_manager), kDefaultCutPlaneColorsInOrder);
  }
}

TEST_F(CutPlaneManagerTest, MovingAColourToTheBackKeepsTheOthersInOrder) {
  // Index 9 is already the last, so the move changes nothing; moving 0 then shifts the other nine
  // forward by one.
  m_manager.MoveColorToBack(9);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), kDefaultCutPlaneColorsInOrder);
  m_manager.MoveColorToBack(0);
  std::vector<glm::vec4> expected(kDefaultCutPlaneColorsInOrder.begin() + 1, kDefaultCutPlaneColorsInOrder.end());
  expected.push_back(kDefaultCutPlaneColorsInOrder[0]);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), expected);
}

TEST_F(CutPlaneManagerTest, AStoredListOfAnyLengthReplacesTheColours) {
  const std::vector<glm::vec4> three = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  m_db.PutExperimentValue("cutPlanesColorList", three);
  m_manager.LoadColorListFromDB(m_db);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), three);
  // A shorter list: reads past it are white and moves past it do nothing.
  EXPECT_EQ(m_manager.GetColor(3), glm::vec4(255, 255, 255, 255));
  m_manager.MoveColorToBack(5);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), three);

  // Twelve is more than the ten defaults, so the list can grow as well as shrink on loading.
  std::vector<glm::vec4> twelve;
  for (int i = 0; i < 12; ++i) twelve.emplace_back(static_cast<float>(i), 0.0f, 0.0f, 255.0f);
  m_db.PutExperimentValue("cutPlanesColorList", twelve);
  m_manager.LoadColorListFromDB(m_db);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), twelve);
}

TEST_F(CutPlaneManagerTest, NothingStoredOrAnEmptyListKeepsTheCurrentColours) {
  // The list is first made to differ from the defaults; otherwise a load that reset it to them
  // would go unnoticed.
  m_manager.MoveColorToBack(0);
  const std::vector<glm::vec4> moved = CutPlaneColorsOf(m_manager);
  m_manager.LoadColorListFromDB(m_db);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), moved);
  m_db.PutExperimentValue("cutPlanesColorList", std::vector<glm::vec4>());
  m_manager.LoadColorListFromDB(m_db);
  EXPECT_EQ(CutPlaneColorsOf(m_manager), moved);
  EXPECT_EQ(m_log.Text().find("W: "), std::string::npos) << m_log.Text();
}

TEST_F(CutPlaneManagerTest, ADamagedStoredListKeepsTheColoursWithOneWarning) {
  // The third record keeps the count and 6 of the colour's 16 bytes. The last one states its
  // length of 2, as its second byte is zero and would end a plain literal.
  const struct {
    const char* what;
    std::string bytes;
  } kDamagedCutPlaneLists[] = {
      {"negative count", CutPlaneColorBytes(-1, {})},
      {"count beyond the bytes", CutPlaneColorBytes(3, {{1, 2, 3, 4}})},
      {"cut inside a colour", CutPlaneColorBytes(1, {{1, 2, 3, 4}}).substr(0, 10)},
      {"cut inside the count", std::string("\x02\x00", 2)},
  };
  for (const auto& damaged : kDamagedCutPlaneLists) {
    SCOPED_TRACE(damaged.what);
    // A new capture for each case, so the text holds only that case's messages. The manager is not
    // reset between cases, because a refused load leaves the defaults in place.
    testing_support::LogCapture log;
    ASSERT_TRUE(m_db.Put("default::cutPlanesColorList", damaged.bytes));
    m_manager.LoadColorListFromDB(m_db);
    EXPECT_EQ(CutPlaneColorsOf(m_manager), kDefaultCutPlaneColorsInOrder);
    const std::string text = log.Text();
    EXPECT_EQ(text.rfind("W: The cut-plane colours under \"default::cutPlanesColorList\" are damaged", 0), 0u) << text;
    // The text begins with a warning at position 0, so a search from 1 finds only a second one.
    EXPECT_EQ(text.find("W: ", 1), std::string::npos) << text;
  }
}

}  // namespace
