// The legacy database import: a fixture database made with SQLite becomes
// cards; the database and its pictures go only when the import was whole.
#include "cards/legacydatabaseimport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <sqlite3.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cards/cardmanager.h"
#include "misc/base64.h"
#include "misc/filehelpers/stringutils.h"
#include "pngencoder.h"
#include "support/logcapture.h"
#include "support/userfolders.h"

namespace fs = boost::filesystem;

namespace {

// Inserts into these tables give values by position, so column order is part of the fixture. The
// columns named c4 to c11 only hold places that the tests fill with 0. The TEXT type of the card
// column matters too: SQLite turns a number stored there into text.
constexpr const char* kSchema =
    "CREATE TABLE PravikNotebookBackend_volumeattachment (id INTEGER, project TEXT, renderer TEXT, pose TEXT,"
    " options TEXT, frame INTEGER);"
    "CREATE TABLE PravikNotebookBackend_slidertable (id INTEGER, name TEXT, value REAL, attachment INTEGER);"
    "CREATE TABLE PravikNotebookBackend_card (id INTEGER, title TEXT, picture TEXT, description TEXT, c4, c5, c6,"
    " pose TEXT, c8, c9, card TEXT, c11, attachment INTEGER);";

// Each test builds a database between OpenFixture and CloseFixture, adds pictures if it needs
// them, runs the import, then checks the folders and what a new CardManager reads back.
class LegacyImportTest : public testing::Test {
 protected:
  fs::path Database() const { return folders_.LocalAppData() / "localdb.sqlite"; }
  fs::path Media() const { return folders_.LocalAppData() / "media"; }

  // Runs the statements with bound texts, in order, one '?' each.
  void Execute(const std::string& sql, const std::vector<std::string>& texts = {}) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
    for (size_t i = 0; i < texts.size(); ++i) {
      // SQLite numbers parameters from 1, hence i + 1. SQLITE_TRANSIENT makes it copy the text.
      sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    // SQLITE_DONE means the statement finished without giving a row, so this helper suits CREATE
    // and INSERT, not a SELECT with results.
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db_);
    sqlite3_finalize(statement);
  }
  void OpenFixture(bool withTables = true) {
    // SQLite creates a missing database file but not its folder.
    fs::create_directories(folders_.LocalAppData());
    ASSERT_EQ(sqlite3_open(Database().string().c_str(), &db_), SQLITE_OK);
    if (withTables) {
      ASSERT_EQ(sqlite3_exec(db_, kSchema, nullptr, nullptr, nullptr), SQLITE_OK);
    }
  }
  // Call this before the import, so that the fixture holds no handle on a file the import may have
  // to delete.
  void CloseFixture() {
    sqlite3_close(db_);
    db_ = nullptr;
  }
  // Every card gets row id 1, a description made from its title and the position (1, 2, 3). The
  // attachment is joined into the SQL because Execute binds texts only; it refers to the id of a
  // volumeattachment row.
  void AddCard(const std::string& title, const std::string& picture, const std::string& cardId, int attachment) {
    Execute("INSERT INTO PravikNotebookBackend_card VALUES (1, ?, ?, ?, 0, 0, 0, ?, 0, 0, ?, 0, " +
                std::to_string(attachment) + ");",
            {title, picture, "about " + title, R"({"position": {"X": 1, "Y": 2, "Z": 3}})", cardId});
  }
  // Writes a plain grey picture, three bytes per pixel. The name is appended to the media path as
  // given, so one starting with "../" lands beside the media folder.
  void WritePicture(const std::string& name, int width, int height) const {
    fs::create_directories(Media());
    const std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 128);
    std::ofstream(Media() / name, std::ios::binary) << EncodePng(rgb.data(), width, height);
  }
  static Json::Value Parse(const std::string& text) {
    Json::Value value;
    std::istringstream(text) >> value;
    return value;
  }
  // Width and height from a PNG's header.
  static std::pair<int, int> PngSize(const std::string& png) {
    // PNG stores its sizes with the highest byte first: 1000 is the bytes 0, 0, 3, 232, and 3 *
    // 256 + 232 gives 1000.
    auto at = [&](size_t offset) {
      return (static_cast<uint8_t>(png[offset]) << 24) | (static_cast<uint8_t>(png[offset + 1]) << 16) |
             (static_cast<uint8_t>(png[offset + 2]) << 8) | static_cast<uint8_t>(png[offset + 3]);
    };
    // Width starts at byte 16, after the 8-byte signature and the length and type of the first
    // chunk; height follows at 20. Anything too short to hold both gives (0, 0).
    return png.size() < 24 ? std::make_pair(0, 0) : std::make_pair(at(16), at(20));
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
  // Open only between OpenFixture and CloseFixture, null otherwise.
  sqlite3* db_ = nullptr;
};

TEST_F(LegacyImportTest, SavedViewsBecomeCardsAndTheDatabaseGoes) {
  OpenFixture();
  // The checks below expect 's' to become "Surface", and of the options 'a,b,c' only b and c to be
  // enabled.
  Execute("INSERT INTO PravikNotebookBackend_volumeattachment VALUES (7, 'Brain', 's', ?, 'a,b,c', 4);",
          {R"({"scale": {"X": 2, "Y": 2, "Z": 2}})"});
  // The three intensities are expected back as one slider, u_intensity_rgb, while gamma stays a
  // single number.
  Execute("INSERT INTO PravikNotebookBackend_slidertable VALUES (1, 'intensityR', 1, 7),"
          " (2, 'intensityG', 0.5, 7), (3, 'intensityB', 0.25, 7), (4, 'gamma', 2, 7);");
  AddCard("First", "one.png", "id1", 7);
  // No attachment has id 99, so this card has no project, frame or renderer to take over.
  AddCard("Orphan", "one.png", "id2", 99);
  // Same identifier and project as "First": the later row must win.
  AddCard("Twice", "one.png", "id1", 7);
  AddCard("No picture", "missing.png", "id3", 7);
  CloseFixture();
  WritePicture("one.png", 1000, 750);

  ImportLegacyLocalDatabase();
  // An orphan, a repeated identifier and a missing picture do not count as a failed import, so the
  // database and media still go.
  EXPECT_FALSE(fs::exists(Database()));
  EXPECT_FALSE(fs::exists(Media()));

  CardManager cards;
  const CardRecord card = cards.GetCard("Brain", "id1");
  EXPECT_EQ(card.m_title, "Twice");
  EXPECT_EQ(card.m_description, "about Twice");
  EXPECT_EQ(card.m_currentFrame, 4);
  EXPECT_TRUE(card.m_hasPose);
  EXPECT_EQ(card.m_user_position, glm::vec3(1, 2, 3));
  EXPECT_EQ(card.m_scene_scale, glm::vec3(2));
  const Json::Value settings = Parse(card.m_shaderSettings);
  EXPECT_EQ(card.m_shaderSettings.find('\n'), std::string::npos);
  EXPECT_EQ(settings["ActiveRenderer"].asString(), "Surface");
  const Json::Value& surface = settings["Renders"]["Surface"];
  ASSERT_EQ(surface["EnabledOptions"].size(), 2u);
  EXPECT_EQ(surface["EnabledOptions"][0].asString(), "b");
  EXPECT_EQ(surface["EnabledOptions"][1].asString(), "c");
  EXPECT_EQ(surface["Sliders"]["u_gamma"].asDouble(), 2.0);
  EXPECT_EQ(surface["Sliders"]["u_intensity_rgb"].asString(), "1.000000 0.500000 0.250000");
  // The thumbnail is 250 wide and keeps the proportions: 750 * 250 / 1000 is 187.5, cut to 187.
  // The full picture keeps its size.
  EXPECT_EQ(PngSize(Base64Decode(card.m_imageDataThumbnail)), std::make_pair(250, 187));
  EXPECT_EQ(PngSize(Base64Decode(card.m_imageDataFull)), std::make_pair(1000, 750));

  const CardRecord orphan = cards.GetCard("", "id2");
  EXPECT_EQ(orphan.m_title, "Orphan");
  EXPECT_EQ(orphan.m_currentFrame, 0);
  EXPECT_EQ(Parse(orphan.m_shaderSettings)["ActiveRenderer"].asString(), "");
  // An empty title is how these tests see that a card was not stored.
  EXPECT_EQ(cards.GetCard("Brain", "id3").m_title, "");
}

TEST_F(LegacyImportTest, MissingTablesImportNothingAndStillFinish) {
  OpenFixture(false);
  // An unrelated table makes this a readable database that merely lacks the three expected ones.
  Execute("CREATE TABLE other (x INTEGER);");
  CloseFixture();
  ImportLegacyLocalDatabase();
  EXPECT_FALSE(fs::exists(Database()));
}

TEST_F(LegacyImportTest, ADatabaseThatCannotBeReadIsKeptForTheNextStart) {
  fs::create_directories(folders_.LocalAppData());
  // This text has no SQLite header, so the file cannot be read as a database.
  std::ofstream(Database().string(), std::ios::binary) << std::string(4096, 'x');
  WritePicture("one.png", 8, 8);
  ImportLegacyLocalDatabase();
  EXPECT_TRUE(fs::exists(Database()));
  EXPECT_TRUE(fs::exists(Media() / "one.png"));
}

// A table of another layout would be read as garbage at the wrong columns;
// the database stays for an engine that knows it.
TEST_F(LegacyImportTest, ATableWithFewerColumnsThanTheImportReadsIsRefusedAndTheDatabaseKept) {
  const struct {
    const char* table;
    const char* schema;
  } cases[] = {
      {"PravikNotebookBackend_card", "CREATE TABLE PravikNotebookBackend_card (id INTEGER, title TEXT, picture TEXT);"
                                     "INSERT INTO PravikNotebookBackend_card VALUES (1, 'a', 'one.png'),"
                                     " (2, 'b', 'one.png');"},
      {"PravikNotebookBackend_volumeattachment",
       "CREATE TABLE PravikNotebookBackend_volumeattachment (id INTEGER, project TEXT);"
       "INSERT INTO PravikNotebookBackend_volumeattachment VALUES (7, 'Brain');"},
      {"PravikNotebookBackend_slidertable", "CREATE TABLE PravikNotebookBackend_slidertable (id INTEGER);"
                                            "INSERT INTO PravikNotebookBackend_slidertable VALUES (1);"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    // The previous case's database was kept, and its table would otherwise still be there.
    fs::remove(Database());
    OpenFixture(false);
    // sqlite3_exec runs all statements of the text, which Execute would not.
    ASSERT_EQ(sqlite3_exec(db_, c.schema, nullptr, nullptr, nullptr), SQLITE_OK);
    CloseFixture();
    WritePicture("one.png", 8, 8);
    testing_support::LogCapture log;
    ImportLegacyLocalDatabase();
    EXPECT_TRUE(fs::exists(Database()));
    EXPECT_TRUE(fs::exists(Media() / "one.png"));
    // Cards without an attachment are filed under the empty project name, so a wrongly imported
    // row would show up there.
    EXPECT_TRUE(CardManager().GetProjectCards("").empty());
    const std::vector<std::string> lines = TextLines(log.Text());
    // One single line has to name the table, the database path and the columns.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(c.table) != std::string::npos && line.find(Database().string()) != std::string::npos &&
             line.find("columns") != std::string::npos;
    })) << log.Text();
  }
}

TEST_F(LegacyImportTest, CardsWithoutAnIdentifierAreEachStoredUnderOneOfTheirRow) {
  OpenFixture();
  Execute("INSERT INTO PravikNotebookBackend_volumeattachment VALUES (7, 'Brain', 's', '{}', '', 0);");
  // Written as literals because AddCard binds texts and could not store NULL or a bare number.
  for (const char* row : {"(1, 'null', 'one.png', '', 0, 0, 0, '{}', 0, 0, NULL, 0, 7)",
                          "(2, 'empty', 'one.png', '', 0, 0, 0, '{}', 0, 0, '', 0, 7)",
                          "(3, 'number', 'one.png', '', 0, 0, 0, '{}', 0, 0, 5, 0, 7)"}) {
    Execute(std::string("INSERT INTO PravikNotebookBackend_card VALUES ") + row + ";");
  }
  CloseFixture();
  WritePicture("one.png", 8, 8);
  ImportLegacyLocalDatabase();
  EXPECT_FALSE(fs::exists(Database()));
  std::vector<std::string> titles;
  for (const auto& [id, card] : CardManager().GetProjectCards("Brain")) {
    EXPECT_FALSE(id.empty());
    titles.push_back(card.m_title);
  }
  // The order of the cards depends on their identifiers, so titles are sorted before comparing.
  // Finding all three also shows that no card replaced another.
  std::sort(titles.begin(), titles.end());
  EXPECT_THAT(titles, testing::ElementsAre("empty", "null", "number"));
  // The number 5 became the text "5" in the TEXT column, so this card keeps its own identifier.
  EXPECT_EQ(CardManager().GetCard("Brain", "5").m_title, "number");
}

TEST_F(LegacyImportTest, APictureNameFromTheDatabaseStaysInTheMediaFolder) {
  OpenFixture();
  AddCard("Escape", "../secret.png", "id", 1);
  CloseFixture();
  // The picture really exists, one level above the media folder, so the card is not left out
  // merely for a missing file.
  WritePicture("../secret.png", 8, 8);
  ImportLegacyLocalDatabase();
  CardManager cards;
  EXPECT_EQ(cards.GetCard("", "id").m_title, "");
}

TEST_F(LegacyImportTest, NoDatabaseDoesNothing) {
  EXPECT_NO_THROW(ImportLegacyLocalDatabase());
  // Without a database, not even the folder for cards may appear.
  EXPECT_FALSE(fs::exists(folders_.LocalAppData() / "cards"));
}

}  // namespace
