// The card store (keys, listing, damage, card files, saving with pictures)
// and card restore in step with the multiplayer room, a narration and the
// key frames.
#include "cards/cardmanager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <glm/gtc/quaternion.hpp>
#include <fstream>
#include <iterator>
#include <leveldb/db.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core.h"
#include "datalibraries/exerciselibrary.h"
#include "datalibraries/narrationfilewriter.h"
#include "datalibraries/narrationlibrary.h"
#include "misc/csharpcallback.h"
#include "datalibraries/volumelibrary.h"
#include "foundation/learningmodules/meshselectionexercise.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/readers/openers.h"
#include "keyframes/keyframemanager.h"
#include "misc/base64.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "multiplayer/multiplayerclienttestaccess.h"
#include "multiplayer/multiplayertestpackets.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projects/itransformation.h"
#include "projectfileio/projectcreation.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/fulldisk.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/recordednarration.h"
#include "support/recordingbuilder.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "support/waituntil.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace fs = boost::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Stands in for the host's callbacks and keeps what it was told in public members that the tests
// read directly. The members have no lock, so the tests read them after TaskManager's Update has
// run on their own thread.
class CountingCallback : public CSharpCallback {
 public:
  void PerformVoidCallback() override { ++calls; }
  void PerformVoidCallbackStringArg(const std::string& value) override { strings.push_back(value); }
  // Counts the calls without an argument; calls that carry a string go to strings instead, so a
  // test looks at the one that fits its callback.
  int calls = 0;
  std::vector<std::string> strings;
};

// Fills just the two names and leaves the other fields at CardRecord's defaults. The project here
// goes into the record; the project in the store's key is passed to SaveCardToDB separately, so
// callers have to give the same name twice.
CardRecord NamedCard(const std::string& project, const std::string& title) {
  CardRecord card;
  card.m_projectName = project;
  card.m_title = title;
  return card;
}

// Keeps the order in which ProjectCards iterates, so an ElementsAre on the result checks the order
// of the identifiers as well as the titles.
std::vector<std::string> Titles(const ProjectCards& cards) {
  std::vector<std::string> titles;
  for (const auto& [id, card] : cards) titles.push_back(card.m_title);
  return titles;
}

// Width and height from a PNG file's header.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
  // A PNG starts with an 8-byte signature, then the IHDR chunk's 4-byte length and 4-byte type, so
  // the width lies at offset 16 and the height at 20. Both end by byte 24; anything shorter gives
  // {0, 0}, which matches no expected size.
  if (png.size() < 24) return {0, 0};
  auto at = [&](size_t offset) {
    // The numbers are big-endian: 00 00 00 64 reads as 100. Each char goes through uint8_t first,
    // because where char is signed a byte such as C8 would widen to FFFFFFC8 and spoil the higher
    // bytes.
    return (uint32_t(uint8_t(png[offset])) << 24) | (uint32_t(uint8_t(png[offset + 1])) << 16) |
           (uint32_t(uint8_t(png[offset + 2])) << 8) | uint32_t(uint8_t(png[offset + 3]));
  };
  return {at(16), at(20)};
}

// Tests of a CardManager on its own, without a Core. The store and the pictures folder lie under
// folders_, which is made anew for each test, so cards of one test do not show up in the next.
class CardStoreTest : public testing::Test {
 protected:
  // Runs before the fixture's members are destroyed: a save still at work on a worker ends while
  // the redirected folders and the log capture exist.
  void TearDown() override { TaskManager::GetInstance().WaitForAll(); }

  testing_support::RedirectedUserFolders folders_;
  testing_support::LogCapture log_;
};

TEST_F(CardStoreTest, KeysAreTheNameTwoColonsAndAFreshHexIdentifier) {
  const std::string id = CardManager::NewCardId();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(id[12], '4') << "a version-4 identifier";
  // The digit at index 16 carries the variant, whose two top bits are 10 in a version-4
  // identifier. That leaves 1000 to 1011, the digits 8, 9, a and b.
  EXPECT_NE(std::string("89ab").find(id[16]), std::string::npos);
  EXPECT_NE(CardManager::NewCardId(), id);
  // Five characters of the name, two colons and 32 hex digits make 39.
  EXPECT_EQ(CardManager::CardKey("Brain", id).size(), 39u);
  EXPECT_EQ(CardManager::CardKey("Brain", id), "Brain::" + id);
}

TEST_F(CardStoreTest, AProjectListsExactlyItsOwnCardsInIdentifierOrder) {
  CardManager manager;
  ASSERT_TRUE(manager.IsStoreOpen());
  // The later identifier is saved first, so a list in the order of saving would give "second"
  // before "first" and fail below.
  ASSERT_TRUE(manager.SaveCardToDB("Brain", "b2", NamedCard("Brain", "second")));
  ASSERT_TRUE(manager.SaveCardToDB("Brain", "a1", NamedCard("Brain", "first")));
  // Names whose keys sort close to "Brain::" on both sides. '2' and '.' come before ':' in ASCII,
  // and so does "Brai::c", as ':' is below 'n'; "Brain:x::c" and "Brainz::c" come after. A scan
  // that starts too early or stops too late would pick one of them up.
  for (const char* other : {"Brain2", "Brain.old", "Brai", "Brain:x", "Brainz"}) {
    ASSERT_TRUE(manager.SaveCardToDB(other, "c", NamedCard(other, other)));
  }
  ASSERT_TRUE(manager.SaveCardToDB("a:b", "d", NamedCard("a:b", "colon")));
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain")), ElementsAre("first", "second"));
  EXPECT_THAT(manager.GetProjectCards("Brain").begin()->first, "a1");
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain:x")), ElementsAre("Brain:x"));
  EXPECT_THAT(Titles(manager.GetProjectCards("a:b")), ElementsAre("colon")) << "names with a colon list their cards";
  // The keys of a project named with the separator begin like another
  // project's: each lists its own cards alone.
  ASSERT_TRUE(manager.SaveCardToDB("Brain::v2", "e", NamedCard("Brain::v2", "separated")));
  // The key here is "Brain::v2::e", which also reads as card "v2::e" of project Brain. The last
  // check of this test lists Brain again with this card still stored, and expects it to stay out.
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain::v2")), ElementsAre("separated"));
  EXPECT_THAT(manager.GetProjectCards("Bra"), IsEmpty());
  EXPECT_EQ(manager.GetCard("Brain", "b2").m_title, "second");
  // A card that is absent comes back as a record with frame -1 and no exception. This differs from
  // a damaged card, for which GetCard throws.
  EXPECT_EQ(manager.GetCard("Brain", "none").m_currentFrame, -1);
  EXPECT_TRUE(manager.DeleteCard("Brain", "a1"));
  EXPECT_TRUE(manager.DeleteCard("Brain", "a1")) << "deleting an absent card succeeds";
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain")), ElementsAre("second"));
}

TEST_F(CardStoreTest, ADamagedCardIsSkippedInListsAndRefusedByGetCard) {
  {
    // The manager lives in a block of its own because LevelDB lets one holder open a database at a
    // time; its lock has to be released before the raw open that follows.
    CardManager manager;
    ASSERT_TRUE(manager.SaveCardToDB("Brain", "good", NamedCard("Brain", "kept")));
  }
  {
    leveldb::DB* raw = nullptr;
    // create_if_missing is false by default in LevelDB, so the open succeeds only if the manager
    // really made its store in this folder.
    leveldb::Options options;
    ASSERT_TRUE(leveldb::DB::Open(options, (folders_.LocalAppData() / "cards").string(), &raw).ok());
    // Owns the raw handle and closes the database at the end of the block. Without that the
    // manager below would find the store locked.
    std::unique_ptr<leveldb::DB> database(raw);
    // Writes past CardManager, under a key of the right form, a value that is no card record. The
    // list must go on past it to the intact card, while a direct request for it must fail loudly.
    ASSERT_TRUE(database->Put(leveldb::WriteOptions(), "Brain::bad", "short").ok());
  }
  CardManager manager;
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain")), ElementsAre("kept"));
  EXPECT_TRUE(log_.Contains("Skipped the damaged card bad of Brain"));
  EXPECT_THROW(manager.GetCard("Brain", "bad"), std::runtime_error);
}

TEST_F(CardStoreTest, CardFilesHoldTheBlobAlone) {
  testing_support::TempFolder folder;
  CardManager manager;
  CardRecord card = NamedCard("Brain", "filed");
  card.m_hasPose = true;
  card.m_has_2 = true;
  // The attached project's name is set together with m_has_2, the mark that the card has one.
  // Reading it back shows that the second project's fields go into the file too.
  card.m_projectName_2 = "Other";
  const std::string path = (folder / "view.vqc").string();
  ASSERT_TRUE(manager.SaveCardToFile(card, path));
  const CardRecord read = manager.GetSupplementalCard(path);
  EXPECT_EQ(read.m_title, "filed");
  EXPECT_EQ(read.m_projectName_2, "Other");
  // The folder "missing" does not exist and is not created on the way: the save reports false.
  EXPECT_FALSE(manager.SaveCardToFile(card, (folder / "missing" / "x.vqc").string()));
  EXPECT_EQ(manager.GetSupplementalCard((folder / "none.vqc").string()).m_title, "");
  // Keeps the first 30 bytes of a good card file. Reading it gives a record with an empty title,
  // the same answer as for a file that is not there, so a caller cannot tell the two apart from
  // the record.
  folder.WriteFile("cut.vqc", folder.ReadFile("view.vqc").substr(0, 30));
  EXPECT_EQ(manager.GetSupplementalCard((folder / "cut.vqc").string()).m_title, "");
}

// A card file the disk cannot take whole (a full disk, a failing sync or
// rename) fails, naming the file and the cause, and leaves the card saved
// there before, and nothing beside it.
TEST_F(CardStoreTest, ACardFileThatCannotBeWrittenKeepsTheEarlierOne) {
  using Operation = testing_support::FaultStorage::Operation;
  struct Case {
    Operation operation;
    int error;
  };
  // Three points at which replacing a file can fail: the data does not fit, the sync is refused,
  // or the finished file cannot take its final name. The expected log text is built from the same
  // errno through strerror.
  const Case rows[] = {{Operation::kWrite, ENOSPC}, {Operation::kSync, EIO}, {Operation::kRename, EIO}};
  for (const Case& row : rows) {
    testing_support::TempFolder folder;
    CardManager manager;
    const std::string path = (folder / "view.vqc").string();
    ASSERT_TRUE(manager.SaveCardToFile(NamedCard("Brain", "earlier"), path));
    {
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      // Puts the failing storage in place of the disk until the block ends. It is declared after
      // faults, so it is undone before the object it refers to goes away; the checks below then
      // read through the real disk.
      NQ::ScopedStorage scope(faults);
      // The count starts with this object, so the first operation of this kind belongs to the
      // second save. The first save ran before and is not touched.
      faults.FailNth(row.operation, 1, row.error);
      EXPECT_FALSE(manager.SaveCardToFile(NamedCard("Brain", "later"), path));
    }
    EXPECT_TRUE(log_.Contains(path + ": the file could not be written: " + std::strerror(row.error))) << log_.Text();
    EXPECT_EQ(manager.GetSupplementalCard(path).m_title, "earlier");
    // A count of one means that view.vqc stands alone: a half-written file left beside it would
    // make two. The empty braces are the default iterator, which marks the end.
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folder.Path()), {}), 1);
  }
}

TEST_F(CardStoreTest, SavingWritesThePictureThenStoresTheCardWithAnEighthSizedThumbnail) {
  CardManager manager;
  CountingCallback saved;
  manager.SetCardSavedCallback(&saved);
  // The size is chosen so that an eighth does not come out even: 100 / 8 is 12.5 and 60 / 8 is
  // 7.5. The checks at the end expect both cut down, to 12 by 7.
  Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(100, 60, 1));
  std::memset(picture.GetData(), 200, picture.GetLength());
  CardRecord card = NamedCard("../Brain/x", "pictured");
  const std::string path = manager.SaveCard(card, picture);
  // Each dot and slash of the project name becomes an underscore: "../" gives "___" and the later
  // "/" one more, hence "___Brain_x". The name therefore makes a single folder and cannot lead out
  // of the pictures folder. The rfind with position 0 tests for a prefix.
  EXPECT_EQ(path.rfind("___Brain_x/", 0), 0u) << path;
  EXPECT_EQ(path.substr(path.size() - 4), ".png");
  // The completion reaches the render thread's update once the task ends.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        // The callback is delivered from Update, so the wait has to call it on each pass; waiting
        // without it would run into the time limit.
        TaskManager::GetInstance().Update();
        return saved.calls > 0;
      },
      std::chrono::seconds(30), "the card-saved callback"));
  EXPECT_EQ(saved.calls, 1);
  const fs::path pictures = folders_.Root() / "home" / "PICTURES" / "Velquor";
  EXPECT_TRUE(fs::is_regular_file(pictures / path));
  // The store keeps the project name as it was given; the underscores belong to the folder's name
  // alone.
  const ProjectCards cards = manager.GetProjectCards("../Brain/x");
  ASSERT_EQ(cards.size(), 1u);
  const CardRecord& stored = cards.begin()->second;
  EXPECT_EQ(stored.m_title, "pictured");
  // The record holds the picture as the Base64 text of a PNG file, so it is decoded first and its
  // size is then read from the header.
  EXPECT_EQ(PngSize(Base64Decode(stored.m_imageDataFull)), std::make_pair(100u, 60u));
  EXPECT_EQ(PngSize(Base64Decode(stored.m_imageDataThumbnail)), std::make_pair(12u, 7u));
}

// Pictures are named by the second they are taken in: two of the same
// second keep both, the second one's name numbered, and so does a picture
// whose name a file holds already.
TEST_F(CardStoreTest, CardsOfTheSameSecondKeepTheirOwnPictures) {
  CardManager manager;
  CountingCallback saved;
  manager.SetCardSavedCallback(&saved);
  std::vector<std::string> paths;
  // One grey for each picture makes the three files differ in content, which the comparison of
  // their bytes below relies on. The calls follow each other without a wait, so names can meet
  // within one second.
  for (const uint8_t grey : {40, 120, 200}) {
    Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(16, 8, 1));
    std::memset(picture.GetData(), grey, picture.GetLength());
    paths.push_back(manager.SaveCard(NamedCard("Brain", "pictured"), picture));
  }
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        TaskManager::GetInstance().Update();
        // Waits for all three saves before the files and the store are read, since each card is
        // saved by its own task.
        return saved.calls == 3;
      },
      std::chrono::seconds(30), "the card-saved callbacks"));
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), 3u) << paths[0] << " " << paths[1];
  const fs::path pictures = folders_.Root() / "home" / "PICTURES" / "Velquor";
  std::set<std::string> contents;
  for (const std::string& path : paths) {
    std::ifstream file((pictures / path).string(), std::ios::binary);
    // Gathers the raw bytes of each file in a set. Three distinct names alone would not show that
    // each picture reached its own file; three distinct contents do.
    contents.insert(std::string(std::istreambuf_iterator<char>(file), {}));
  }
  EXPECT_EQ(contents.size(), 3u);
  EXPECT_EQ(manager.GetProjectCards("Brain").size(), 3u);
}

// A card's picture the disk cannot take whole is logged with its file and
// the cause and leaves no cut file in the pictures folder; the card, which
// holds its own copy of the picture, is stored all the same.
TEST_F(CardStoreTest, ACardPictureTheDiskCannotTakeLeavesNoCutFile) {
  CardManager manager;
  CountingCallback saved;
  manager.SetCardSavedCallback(&saved);
  Raster picture = Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(64, 32, 1));
  std::memset(picture.GetData(), 90, picture.GetLength());
  std::string path;
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    // Cuts the first write short. No other file is written through this storage before the
    // picture, so the fault hits the picture's data.
    faults.ShortWriteNth(1);
    path = manager.SaveCard(NamedCard("Brain", "pictured"), picture);
    // The wait stands inside the block because the picture is written on a worker. Leaving earlier
    // would put the real disk back, and the write might then succeed.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
          TaskManager::GetInstance().Update();
          return saved.calls == 1;
        },
        std::chrono::seconds(30), "the card-saved callback"));
  }
  const fs::path folder = folders_.Root() / "home" / "PICTURES" / "Velquor" / "Brain";
  // The path from SaveCard begins with the project's folder, so it is joined to the parent of that
  // folder; joined to the folder itself it would name Brain twice.
  EXPECT_TRUE(log_.Contains("The card picture " + (folder.parent_path() / path).string() + " could not be written: "))
      << log_.Text();
  // The test does not fix whether the project's folder is made before the failure: it may be
  // absent, or present with nothing in it.
  EXPECT_TRUE(!fs::exists(folder) || fs::is_empty(folder)) << "a cut picture is left";
  EXPECT_EQ(manager.GetProjectCards("Brain").size(), 1u);
}

// A card the store cannot take (a full disk) is saved on a worker, where
// no caller hears of it: the log names the card and LevelDB's reason, and
// the cards stored before stay.
TEST_F(CardStoreTest, ACardTheFullStoreCannotTakeIsLoggedAndTheEarlierCardsStay) {
  CardManager manager;
  ASSERT_TRUE(manager.SaveCardToDB("Brain", "earlier", NamedCard("Brain", "earlier")));
  CountingCallback saved;
  manager.SetCardSavedCallback(&saved);
  CardRecord big = NamedCard("Brain", "big");
  // The long description makes the record at least 300000 bytes, so that storing it needs real
  // room on the disk. The small card was stored before the disk was made full.
  big.m_description.assign(300000, 'x');
  {
    const testing_support::FullDisk full(folders_.LocalAppData() / "cards", 1024);
    manager.SaveCard(big, Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(16, 8, 1)));
    // The callback comes even though the store refuses the card, so it means that the saving has
    // ended, not that it worked. The wait keeps the disk full until then.
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
          TaskManager::GetInstance().Update();
          return saved.calls == 1;
        },
        std::chrono::seconds(30), "the card-saved callback"));
  }
  EXPECT_TRUE(log_.Contains("The card \"big\" of project \"Brain\" could not be stored: ")) << log_.Text();
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain")), ElementsAre("earlier"));
}

// A second engine finds the store held by the first (LevelDB's lock): the
// cards it saves meanwhile are said not to be stored, and the first
// engine's cards are untouched.
TEST_F(CardStoreTest, ACardSavedWhileAnotherEngineHoldsTheStoreSaysItWasNotStored) {
  CardManager first;
  ASSERT_TRUE(first.SaveCardToDB("Brain", "first", NamedCard("Brain", "first")));
  CardManager second;
  // The constructor of the second manager does not throw when the store is taken; IsStoreOpen is
  // how a caller learns of it.
  ASSERT_FALSE(second.IsStoreOpen());
  CountingCallback saved;
  second.SetCardSavedCallback(&saved);
  // Saving without a store is still allowed and still ends with the callback. The card's failure
  // shows up in the log.
  second.SaveCard(NamedCard("Brain", "second"), Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(16, 8, 1)));
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        TaskManager::GetInstance().Update();
        return saved.calls == 1;
      },
      std::chrono::seconds(30), "the card-saved callback"));
  EXPECT_TRUE(log_.Contains("The card \"second\" of project \"Brain\" could not be stored: the card store is not open"))
      << log_.Text();
  EXPECT_THAT(Titles(first.GetProjectCards("Brain")), ElementsAre("first"));
}

// A project renamed in the library kept its cards under the old name, where
// nothing lists or opens them: they follow the project now, with the cards
// showing it attached, and a value that is not a card moves as it is.
TEST_F(CardStoreTest, RenamingAProjectMovesItsCardsAndRenamesItWhereAttached) {
  {
    CardManager manager;
    ASSERT_TRUE(manager.SaveCardToDB("Brain", "a1", NamedCard("Brain", "first")));
    ASSERT_TRUE(manager.SaveCardToDB("Brain", "b2", NamedCard("Brain", "second")));
    // This card is stored under Other and mentions Brain just as its attached project. A rename
    // that looked at Brain's own keys alone would leave the old name in it.
    CardRecord attached = NamedCard("Other", "attached");
    attached.m_has_2 = true;
    attached.m_projectName_2 = "Brain";
    ASSERT_TRUE(manager.SaveCardToDB("Other", "c3", attached));
    // "Brain::v2::d" begins with "Brain::" as the moved cards do. If it were taken for one of
    // them, its key would become "Cortex::v2::d" and the project Brain::v2 would lose its card.
    for (const char* other : {"Brain2", "Brain::v2"}) {
      ASSERT_TRUE(manager.SaveCardToDB(other, "d", NamedCard(other, other)));
    }
  }
  {
    leveldb::DB* raw = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(leveldb::Options(), (folders_.LocalAppData() / "cards").string(), &raw).ok());
    std::unique_ptr<leveldb::DB> database(raw);
    // A value that cannot be read as a card. The rename can move its key but has no project name
    // in it to change, and it must not stop the other cards from moving.
    ASSERT_TRUE(database->Put(leveldb::WriteOptions(), "Brain::bad", "short").ok());
  }
  CardManager manager;
  ASSERT_TRUE(manager.RenameProject("Brain", "Cortex"));
  const ProjectCards moved = manager.GetProjectCards("Cortex");
  // The identifiers stay the same under the new name, a1 before b2, and the damaged value is left
  // out of the list as before.
  EXPECT_THAT(Titles(moved), ElementsAre("first", "second"));
  // The name stands in the key and in the record. Both must change, since RestoreState looks the
  // project up by the record's name.
  for (const auto& [id, card] : moved) EXPECT_EQ(card.m_projectName, "Cortex") << id;
  EXPECT_THAT(manager.GetProjectCards("Brain"), IsEmpty());
  EXPECT_EQ(manager.GetCard("Other", "c3").m_projectName_2, "Cortex");
  EXPECT_EQ(manager.GetCard("Other", "c3").m_projectName, "Other");
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain2")), ElementsAre("Brain2"));
  EXPECT_THAT(Titles(manager.GetProjectCards("Brain::v2")), ElementsAre("Brain::v2"));
  EXPECT_EQ(manager.GetCard("Brain::v2", "d").m_projectName, "Brain::v2");
  EXPECT_THROW(manager.GetCard("Cortex", "bad"), std::runtime_error) << "the damaged value moved along";

  CardManager held;  // another engine holds the store
  // The first manager is still alive and holds LevelDB's lock, so this one has no store. The
  // rename reports false and leaves the cards where they are.
  EXPECT_FALSE(held.RenameProject("Cortex", "Brain"));
  EXPECT_TRUE(log_.Contains("The cards of Cortex could not follow it to Brain: the card store is not open"));
  EXPECT_THAT(Titles(manager.GetProjectCards("Cortex")), ElementsAre("first", "second"));
}

TEST_F(CardStoreTest, TheSharedCardFlagResetsTheCardAndCallbacksAreOptional) {
  CardManager manager;
  EXPECT_FALSE(manager.GetIsRestoringSharedCard().first);
  manager.SetIsRestoringSharedCard(true);
  EXPECT_TRUE(manager.GetIsRestoringSharedCard().first);
  // Setting the flag also puts a blank record in the second half of the pair; frame -1 is the
  // value of a record that names no time point.
  EXPECT_EQ(manager.GetIsRestoringSharedCard().second.m_currentFrame, -1);
  // Called before a callback is set, so this must do nothing. The count of 1 below stands for the
  // second call, and the presentation tree has a callback of its own, which is not set here.
  manager.RefreshProjectTreeView();
  CountingCallback tree;
  manager.SetRefreshProjectTreeViewCallback(&tree);
  manager.RefreshProjectTreeView();
  manager.RefreshPresentationTreeView();
  EXPECT_EQ(tree.calls, 1);
  EXPECT_FALSE(manager.CreateCard().m_hasPose) << "no core, no view";
  manager.SetIsRestoringSharedCard(false);
  manager.RestoreState(NamedCard("Brain", "t"));
  EXPECT_FALSE(manager.GetIsRestoringSharedCard().first) << "without a core nothing happens";
}

// Restores with a Core (no window) and a converted project in its library.
class CardRestoreTest : public testing::Test {
 protected:
  // Converting takes a whole conversion run, so the two projects are made once and shared by the
  // tests of this class. A test that renames, moves or replaces project files works on its own
  // copy.
  static void SetUpTestSuite() {
    s_projects = new testing_support::TempFolder;
    for (const char* name : {"Brain", "Other"}) MakeProject(s_projects->Path(), name);
  }
  // An empty 16^3 project "<folder>/<name>/<name>.vqg".
  static void MakeProject(const boost::filesystem::path& folder, const std::string& name) {
    ConversionDriver driver;
    driver.SetInput(OpenEmptyReader(glm::ivec3(16), ProjectIO::SingleChannel, ProjectIO::UINT8));
    // The project is created after the input is set and handed to the driver as output. It is
    // closed once the conversion is done, so that the tests can open its file anew.
    ProjectIO::Project created = ProjectIO::CreateProject(folder, name, false);
    driver.SetOutput(created);
    // An ASSERT leaves just this function. The caller goes on, and a failed conversion then shows
    // up again as a project that does not open.
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
    created.Close();
  }
  static void TearDownTestSuite() { delete s_projects; }
  // A project made in `folder` and listed in the library.
  VolumeLibrary::LibraryEntry PutProject(const testing_support::TempFolder& folder, const std::string& name) {
    // Builds the same layout as Path does for the shared projects, but in the caller's folder. The
    // caller has to keep that folder alive while the library lists the entry.
    MakeProject(folder.Path(), name);
    VolumeLibrary::LibraryEntry entry;
    entry.name = name;
    entry.path = (folder.Path() / name / (name + ".vqg")).string();
    Library().PutEntry(entry);
    return entry;
  }

  void SetUp() override {
    multiplayer_test::UseTestAvatar();
    TaskManager::GetInstance().Update();  // nothing of earlier tests is left
    // Made here rather than in a constructor: by now the redirected folders and the fresh settings
    // exist, and the Core reads and writes inside them.
    core_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
    for (const char* name : {"Brain", "Other"}) {
      VolumeLibrary::LibraryEntry entry;
      entry.name = name;
      entry.path = Path(name);
      Library().PutEntry(entry);
    }
  }
  void TearDown() override {
    // Workers end first, then Update runs what they handed to this thread, and the Core goes last.
    // With the Core gone first, a leftover job could reach for objects that no longer exist.
    TaskManager::GetInstance().WaitForAll();
    TaskManager::GetInstance().Update();
    core_.reset();
  }

  static std::string Path(const std::string& name) {
    return (s_projects->Path() / name / (name + ".vqg")).string();
  }
  VolumeLibrary& Library() { return *core_->GetVolumeLibrary(); }
  CardManager& Cards() { return *core_->GetCardManager(); }
  MultiplayerClient& Client() { return *core_->GetMultiplayerClient(); }
  // Reads one section of the shared state, the place where the names of the opened projects are
  // kept for the room. Tests use it to see what a restore has announced.
  std::string RoomName(int section) {
    std::string name;
    core_->GetWorldState()->GetStateBuffer().ReadSection(section, name);
    return name;
  }
  // Writes the room's projects straight into the shared state, as if they had been agreed before,
  // without a card being restored. A single newline as the attached name means that there is none.
  void SetRoom(const std::string& opened, const std::string& attached) {
    core_->GetWorldState()->GetStateBuffer().SetString(StateBuffer::OpenedProject, opened);
    core_->GetWorldState()->GetStateBuffer().SetString(StateBuffer::AttachedProject, attached);
  }
  void Connect() {
    MultiplayerClient::Endpoints endpoints;
    endpoints.serverUDPPort = multiplayer_test::kServerPort;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    // The endpoints come before Init, and Init before Connect. The state is checked directly after
    // Connect, so no answer from a server is awaited; what the client would send stays in its
    // queue, where Sent finds it.
    Client().SetEndpoints(endpoints);
    Client().Init();
    ServerInfo server;
    server.address = multiplayer_test::kServerAddress;
    server.name = "Room";
    Client().Connect(server, "");
    ASSERT_EQ(Client().GetState(), MultiplayerClient::Connected);
  }
  // The datagrams queued for the room so far, as one byte string.
  std::string Sent() {
    std::string bytes;
    for (const Network::Packet& packet : MultiplayerClientTestAccess::Outgoing(Client())) {
      bytes.append(reinterpret_cast<const char*>(packet.GetData()), packet.GetSize());
    }
    // Adds the datagram still being filled, which is not in the queue yet; a message just written
    // could otherwise be missed. The string grows at its end as messages are added, so a test can
    // remember its size and look at the rest.
    const std::vector<uint8_t> current = MultiplayerClientTestAccess::CurrentDatagram(Client());
    return bytes + std::string(current.begin(), current.end());
  }
  static CardRecord CardOf(const std::string& main, const std::string& attached) {
    CardRecord card;
    card.m_projectName = main;
    card.m_projectName_2 = attached;
    // The newline stands for "no attached project". An empty name is different: CardOf("Other",
    // "") sets m_has_2 although there is no name, a case used below.
    card.m_has_2 = attached != "\n";
    return card;
  }

  static testing_support::TempFolder* s_projects;
  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  // Declared last, so it is destroyed before the folders, settings and log even if TearDown did
  // not reset it.
  std::unique_ptr<Core> core_;
};

testing_support::TempFolder* CardRestoreTest::s_projects = nullptr;

TEST_F(CardRestoreTest, WhileConnectedTheRoomsOwnProjectsRestoreAtOnceAndNothingIsSent) {
  Connect();
  SetRoom("Brain", "\n");
  // Taken after connecting and after the room's names are set, so that a difference can come only
  // from the restore.
  const std::string before = Sent();
  Cards().RestoreState(CardOf("Brain", "\n"));
  EXPECT_EQ(Sent(), before);
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
  EXPECT_EQ(core_->GetProject(), nullptr) << "the project opens in a later frame";
  // RestoreState puts the opening in a job, and Update runs it. Before this line the project
  // pointer is null even though the restore was accepted.
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Brain");
  EXPECT_EQ(core_->GetCurrentProject()->GetPathToProjectFile(), Path("Brain"));
}

TEST_F(CardRestoreTest, WhileConnectedOtherProjectsAreSentToTheRoomAndWaitForIt) {
  Connect();
  SetRoom("Brain", "\n");
  const size_t before = Sent().size();
  Cards().RestoreState(CardOf("Other", ""));
  const std::string sent = Sent().substr(before);
  EXPECT_NE(sent.find("Other"), std::string::npos);
  // The attached name goes out as a 32-bit little-endian length of 1 followed by the newline. The
  // size 5 is passed to the string because the zero bytes would otherwise end it after the first
  // character.
  EXPECT_NE(sent.find(std::string("\x01\x00\x00\x00\n", 5)), std::string::npos) << "no attached project: a newline";
  // Plain auto copies the pair, so card stays whole when the second RestoreState below clears the
  // record the manager keeps.
  const auto [shared, card] = Cards().GetIsRestoringSharedCard();
  EXPECT_TRUE(shared);
  EXPECT_EQ(card.m_projectName, "Other");
  // While the room has not answered there is no job to open the projects, so running the update
  // changes nothing.
  TaskManager::GetInstance().Update();
  EXPECT_EQ(core_->GetProject(), nullptr) << "the room brings the projects back";

  // The room's answer: the same card, restored in the room.
  Cards().RestoreState(card, true);
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Other");
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
}

TEST_F(CardRestoreTest, OutsideARoomTheNamesAreSharedAndTheJobClearsTheMark) {
  CountingCallback info;
  Cards().SetRefreshProjectInfoCallback(&info);
  Cards().RestoreState(CardOf("Brain", "Other"));
  // The mark stays from the call until the job has run, so others can see that a restore is on its
  // way in the meantime.
  EXPECT_TRUE(Cards().GetIsRestoringSharedCard().first);
  EXPECT_EQ(RoomName(StateBuffer::OpenedProject), "Brain");
  EXPECT_EQ(RoomName(StateBuffer::AttachedProject), "Other");
  TaskManager::GetInstance().Update();
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
  ASSERT_NE(core_->GetProject(), nullptr);
  ASSERT_NE(core_->GetAttachedProject(), nullptr);
  EXPECT_EQ(core_->GetAttachedProject()->GetProjectName(), "Other");
  // With two projects open the main one stays current; the attached one is open but does not take
  // its place.
  EXPECT_FALSE(core_->GetAttachedProject()->GetIsCurrent());
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Brain");
  // Opening fills the entry from the file, and the host hears its type.
  EXPECT_THAT(info.strings, ElementsAre("8-Bit"));
  EXPECT_EQ(Library().GetEntry("Brain").dataType, "8-Bit");
  EXPECT_FALSE(Library().GetEntry("Brain").creationDate.empty());
}

TEST_F(CardRestoreTest, ARemoteEntryTellsTheHostWhenItsProjectOpens) {
  CountingCallback remote;
  Library().SetRemoteProjectOpenedCallback(&remote);
  // GetEntry's result is kept as a copy, changed and put back, and the entry is replaced by name.
  // Brain stays local, so a single name is expected from the callback although both projects open.
  VolumeLibrary::LibraryEntry other = Library().GetEntry("Other");
  other.local = false;
  Library().PutEntry(other);
  Cards().RestoreState(CardOf("Brain", "Other"));
  TaskManager::GetInstance().Update();
  EXPECT_THAT(remote.strings, ElementsAre("Other"));
}

TEST_F(CardRestoreTest, MissingEntriesAndUnopenableFilesEndTheRestoreCleanly) {
  // An attached project that cannot be had does not fail the card. The main project opens alone
  // and the log gives the reason, first for a name the library lacks and then for an entry without
  // a file.
  Cards().RestoreState(CardOf("Brain", "Missing"));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetProject(), nullptr) << "a missing attached entry leaves the main project alone";
  EXPECT_EQ(core_->GetAttachedProject(), nullptr);
  EXPECT_TRUE(log_.Contains("The card \"\" of project \"Brain\" opens without its attached project \"Missing\": the "
                            "project library has no such project"))
      << log_.Text();
  VolumeLibrary::LibraryEntry gone;
  gone.name = "Gone";
  gone.path = (s_projects->Path() / "Gone" / "Gone.vqg").string();
  Library().PutEntry(gone);
  Cards().RestoreState(CardOf("Brain", "Gone"));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetProject(), nullptr);
  EXPECT_EQ(core_->GetAttachedProject(), nullptr);
  EXPECT_TRUE(log_.Contains("opens without its attached project \"Gone\": its file " + gone.path +
                            " is not there or not a project file"))
      << log_.Text();

  Cards().RestoreState(CardOf("Nowhere", "\n"));
  TaskManager::GetInstance().Update();
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
  EXPECT_TRUE(log_.Contains("The card \"\" of project \"Nowhere\" was not restored: the project library has no "
                            "project of that name"))
      << log_.Text();

  testing_support::TempFolder junk;
  VolumeLibrary::LibraryEntry broken;
  broken.name = "Broken";
  // The file exists but is no project, so it passes a check for a missing file and fails when it
  // is opened. By then the project shown before has been given up, which is why none is open
  // afterwards.
  broken.path = junk.WriteFile("Broken.vqg", "velq but nothing else").string();
  Library().PutEntry(broken);
  Cards().RestoreState(CardOf("Broken", "\n"));
  TaskManager::GetInstance().Update();
  EXPECT_EQ(core_->GetProject(), nullptr) << "a project without its file is not kept";
  EXPECT_TRUE(log_.Contains("The card \"\" of project \"Broken\" was not restored: its project could not be opened"))
      << log_.Text();
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
}

// A card of a project whose file was moved or deleted since is refused in
// its job, naming the file, and the project shown stays open; with the
// file back the card restores.
TEST_F(CardRestoreTest, ACardOfAProjectWhoseFileWentLeavesTheProjectShown) {
  testing_support::TempFolder folder;
  // Works on a copy, because the folder is renamed below and the shared projects must stay where
  // the other tests expect them.
  fs::copy(fs::path(Path("Other")).parent_path(), folder / "Other", fs::copy_options::recursive);
  VolumeLibrary::LibraryEntry moved;
  moved.name = "Moved";
  moved.path = (folder / "Other" / "Other.vqg").string();
  Library().PutEntry(moved);
  fs::rename(folder / "Other", folder / "Elsewhere");
  // Opens a project first, so that there is something the refused card could wrongly close.
  ASSERT_TRUE(Cards().RestoreState(CardOf("Brain", "\n")));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  for (const bool withAttachedName : {false, true}) {
    // Both forms of RestoreState are tried. The string picks the form with an attached name, and
    // an empty one stands for no attached project.
    const bool queued = withAttachedName ? Cards().RestoreState(CardOf("Moved", "\n"), std::string())
                                         : Cards().RestoreState(CardOf("Moved", "\n"));
    // True means that the job was queued, not that the card will open: the file is looked for when
    // the job runs, and its absence is seen in the log.
    ASSERT_TRUE(queued);
    TaskManager::GetInstance().Update();
    ASSERT_NE(core_->GetCurrentProject(), nullptr) << withAttachedName;
    EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Brain") << withAttachedName;
  }
  EXPECT_TRUE(log_.Contains("The card \"\" of project \"Moved\" was not restored: its project file " + moved.path +
                            " is not there"))
      << log_.Text();
  fs::rename(folder / "Elsewhere", folder / "Other");
  ASSERT_TRUE(Cards().RestoreState(CardOf("Moved", "\n")));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Moved");
}

TEST_F(CardRestoreTest, PlaceholdersTakeTheRoomsNamesAndLoseTheirEntries) {
  VolumeLibrary::LibraryEntry placeholder;
  placeholder.name = "empty";
  // The placeholder points at Brain's file but is called "empty". The project opened from it must
  // take the name RoomProject from the shared state, which shows that the name does not come from
  // the entry or the file.
  placeholder.path = Path("Brain");
  Library().PutEntry(placeholder);
  SetRoom("RoomProject", "\n");
  // The two flags are "from the room" (false) and "placeholder" (true). With the second set, the
  // name "empty" is not shared, so the room's own name stays available for the job to read.
  Cards().RestoreState(CardOf("empty", "\n"), false, true);
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first) << "placeholders are not compared with the room";
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "RoomProject");
  EXPECT_FALSE(Library().HasEntry("empty"));
}

TEST_F(CardRestoreTest, APoseMovesTheViewerAndTheProjectsDefaultPlacement) {
  // The viewer stands off the origin looking along +y (the head looks
  // along its own -z); the card's viewer looked along -x from elsewhere.
  const glm::quat upright = glm::angleAxis(glm::radians(90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  // A quarter turn about x takes the head's own -z to +y, the direction the viewer looks in at the
  // start.
  world.SetHeadPose(glm::mat4_cast(upright));
  world.SetHeadPosition(glm::vec3(0.3f, 0.1f, 1.6f));
  CardRecord card = CardOf("Brain", "\n");
  card.m_hasPose = true;
  card.m_currentFrame = 0;
  card.m_user_position = glm::vec3(1.0f, 2.0f, 1.5f);
  // The factor on the right acts first: upright turns -z to +y, then the quarter turn about z
  // takes +y to -x. In the other order the result would be a different direction. The check below
  // expects (-1, 0, 0).
  card.m_user_rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f)) * upright;
  card.m_scene_scale = glm::vec3(0.5f);
  Cards().RestoreState(card);
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  const glm::vec3 head = world.GetWorldHeadPosition();
  EXPECT_NEAR(head.x, 1.0f, 1e-4f);
  EXPECT_NEAR(head.y, 2.0f, 1e-4f);
  EXPECT_NEAR(head.z, 1.5f, 1e-4f);
  // The fourth component is 0, so the vector is a direction and the head's position does not enter
  // the result.
  const glm::vec4 looking = world.GetRotatedHeadPose() * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f);
  EXPECT_NEAR(looking.x, -1.0f, 1e-4f);
  EXPECT_NEAR(looking.y, 0.0f, 1e-4f);
  EXPECT_NEAR(core_->GetCurrentProject()->GetTransformation()->GetScale(), 0.5f, 1e-5f);
}

TEST_F(CardRestoreTest, ACardOfARenamedProjectListsAndRestoresUnderTheNewName) {
  // The rename gets a project of its own, so the shared Brain and Other keep their names for the
  // other tests.
  const testing_support::TempFolder own;
  const VolumeLibrary::LibraryEntry entry = PutProject(own, "Scan");
  ASSERT_TRUE(Cards().SaveCardToDB("Scan", "c1", CardOf("Scan", "\n")));
  // Returns an empty string on failure. The card was stored under the old name beforehand, so the
  // library's rename has to reach the card store as well.
  ASSERT_NE(Library().RenameEntry("Cortex", entry.path), "");
  const ProjectCards moved = Cards().GetProjectCards("Cortex");
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_TRUE(Cards().GetProjectCards("Scan").empty());
  EXPECT_TRUE(Cards().RestoreState(moved.begin()->second));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr) << log_.Text();
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Cortex");
}

TEST_F(CardRestoreTest, TheNarrationsAndExercisesOfARenamedProjectNameItsNewName) {
  const testing_support::TempFolder own;
  const VolumeLibrary::LibraryEntry entry = PutProject(own, "Scan");
  NarrationFile tour;
  tour.header.formatVersion = 5;
  tour.projectNames = {"Scan"};
  // The project is named twice, in the file's list and inside the recording. The two checks at the
  // end look at what the player reports and at the recording read back from the disk.
  tour.narration.recording = testing_support::RecordingBuilder().Packet(0.0).Project("Scan").Build();
  core_->GetNarrationLibrary()->CreateNarrationFile(tour, "Tour");
  auto exercise = std::make_shared<MeshSelectionExercise>();
  exercise->SetProjectName("Scan");
  // The library shares ownership of the exercise, so the test can see the new name through its own
  // pointer without asking the library again.
  ASSERT_TRUE(core_->GetExerciseLibrary()->AddEntry("Find it", exercise));
  ASSERT_NE(Library().RenameEntry("Cortex", entry.path), "");
  EXPECT_EQ(exercise->GetProjectName(), "Cortex");
  const NarrationPlayer& player = *core_->GetNarrationPlayer();
  EXPECT_THAT(player.GetRecordingRequiredProjects("Tour"), testing::ElementsAre("Cortex"));
  const NarrationFile back = NarrationFileWriter::ReadFileWorkingDir(
      NQ::FileSystem::GetAbsolutePath("narration/Tour.vqn", NQ::Location::ProgramData));
  EXPECT_THAT(NarrationFileWriter::GetNarrationProjects(back.narration.recording), testing::ElementsAre("Cortex"));
}

TEST_F(CardRestoreTest, ACardWithANamedAttachedProjectTellsTheRoomAndOpensBoth) {
  // The card itself has no attached project; the name passed beside it decides. The second call
  // passes an empty name, which closes the attached project again and is shared as the newline.
  Cards().RestoreState(CardOf("Brain", "\n"), std::string("Other"));
  TaskManager::GetInstance().Update();
  EXPECT_EQ(RoomName(StateBuffer::AttachedProject), "Other");
  ASSERT_NE(core_->GetAttachedProject(), nullptr);
  Cards().RestoreState(CardOf("Brain", "\n"), std::string());
  TaskManager::GetInstance().Update();
  EXPECT_EQ(RoomName(StateBuffer::AttachedProject), "\n");
  EXPECT_EQ(core_->GetAttachedProject(), nullptr);
}

// Once the projects are open the restore rebuilds the project menus (a
// one-channel project leaves no wrist menu), brings up the volume action
// menu and, while a menu is open, takes the menu view off the display;
// both restore forms end the same way.
TEST_F(CardRestoreTest, ARestoredCardReloadsTheProjectMenusAndBringsUpTheActionMenu) {
  struct Case {
    const char* what;
    bool withAttachedName;
    bool menuOpen;
  };
  MenuStateMachine& menus = *core_->GetMenuStateMachine();
  VirtualDisplay& display = *core_->GetVirtualDisplay();
  for (const Case& row : {Case{"a card, no menu open", false, false}, Case{"a card, a menu open", false, true},
                          Case{"a card with an attached name, a menu open", true, true}}) {
    // Both views are shown before each restore. If one is hidden afterwards, the restore did it
    // and not an earlier row.
    display.SetViewVisible(VirtualDisplay::kMenuView, true);
    display.SetViewVisible(VirtualDisplay::kWristMenu, true);
    menus.SetIsMenuOpen(row.menuOpen, false);
    if (row.withAttachedName) {
      Cards().RestoreState(CardOf("Brain", "\n"), std::string("Other"));
    } else {
      Cards().RestoreState(CardOf("Brain", "\n"));
    }
    TaskManager::GetInstance().Update();
    ASSERT_NE(core_->GetCurrentProject(), nullptr) << row.what;
    ASSERT_NE(menus.GetFrontState(), nullptr) << row.what;
    EXPECT_EQ(menus.GetFrontState()->GetID(), IState::kProjectBaseState) << row.what;
    EXPECT_FALSE(display.IsViewVisible(VirtualDisplay::kWristMenu)) << row.what;
    // The menu view is taken away just when a menu was open; with none open it stays as it was.
    EXPECT_EQ(display.IsViewVisible(VirtualDisplay::kMenuView), !row.menuOpen) << row.what;
  }
}

TEST_F(CardRestoreTest, ACardOfTheCurrentViewNamesBothProjectsWithTheirPlacement) {
  Cards().RestoreState(CardOf("Brain", "Other"));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetAttachedProject(), nullptr);
  const CardRecord card = Cards().CreateCard();
  EXPECT_TRUE(card.m_hasPose);
  EXPECT_TRUE(card.m_has_2);
  // The fields without a suffix describe the main project and those ending in _2 the attached one,
  // the same way round as RestoreState reads them.
  EXPECT_EQ(card.m_projectName, "Brain");
  EXPECT_EQ(card.m_projectName_2, "Other");
  EXPECT_EQ(card.m_description, "No Description");
  EXPECT_EQ(card.m_title.size(), 14u);
  EXPECT_EQ(card.m_currentFrame, 0);
  EXPECT_NE(card.m_shaderSettings.find("ActiveRenderer"), std::string::npos);
  // The scale in the card is the main project's own, so restoring the card gives the project the
  // same size.
  EXPECT_NEAR(card.m_scene_scale.x, core_->GetProject()->GetTransformation()->GetScale(), 1e-6f);
}

// A playing narration opens the projects it recorded and places the
// viewer: a card restored meanwhile is neither shared nor announced to the
// room, opens at once and leaves the viewer where the narration put it.
TEST_F(CardRestoreTest, DuringANarrationACardOpensWithoutBeingSharedAnnouncedOrMovingTheViewer) {
  ASSERT_TRUE(testing_support::RecordNarration(*core_, "Tour", [] {}));
  ASSERT_TRUE(testing_support::ReplayNarration(*core_, "Tour", 0.5f));
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  const glm::vec3 placed(3.0f, 4.0f, 0.5f);
  // Moves the viewer to a place that neither the narration nor the card knows. Finding exactly
  // this position at the end shows that the restore did not touch it.
  world.SetPosition(placed);
  // Taken while the narration plays and before the restore, since the replay may have set the
  // room's project itself.
  const std::string replayed = RoomName(StateBuffer::OpenedProject);
  Cards().RestoreState(CardOf("Brain", "\n"));
  EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first);
  EXPECT_EQ(RoomName(StateBuffer::OpenedProject), replayed);
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetProjectName(), "Brain");
  EXPECT_EQ(world.GetPosition(), placed);
}

// A narration played to restore a scene waits for the card's projects: a
// restore that opens them hands the scene's shared state to them (the
// remote-state flag) and ends the restoring; one that fails leaves both.
TEST_F(CardRestoreTest, ANarrationRestoringASceneHandsItOverOnceTheCardsProjectsOpen) {
  ASSERT_TRUE(testing_support::RecordNarration(*core_, "Scene", [] {}));
  NarrationPlayer& player = *core_->GetNarrationPlayer();
  ASSERT_TRUE(player.RestoreState("Scene"));
  StateSync::WorldState& world = *core_->GetWorldState();
  // Clears the flag, so that finding it set later can come only from the handover after the card's
  // projects have opened.
  world.SetIsRemoteState(false);
  // The library has no such project, so the job ends without opening one. The player must go on
  // waiting for a card that succeeds.
  Cards().RestoreState(CardOf("Missing", "\n"));
  TaskManager::GetInstance().Update();
  EXPECT_TRUE(player.GetIsRestoringState());
  EXPECT_FALSE(world.GetIsRemoteState());

  Cards().RestoreState(CardOf("Brain", "\n"));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_FALSE(player.GetIsRestoringState());
  EXPECT_TRUE(world.GetIsRemoteState());
}

// Each opened project sends the viewer back to the start, which ends the
// key frames' intro sequence, unless a narration placed the viewer; then
// only a card with a pose, a view of its own, ends the intro.
TEST_F(CardRestoreTest, DuringANarrationOnlyACardWithAPoseStopsTheKeyFramesIntroSequence) {
  ASSERT_TRUE(testing_support::RecordNarration(*core_, "Tour", [] {}));
  ASSERT_TRUE(testing_support::ReplayNarration(*core_, "Tour", 0.5f));
  KeyFrameManager& keyFrames = *core_->GetKeyFrameManager();
  for (const bool hasPose : {false, true}) {
    // Set again for each round, as the round before may have ended the intro.
    keyFrames.SetPlayIntroSequence(true);
    CardRecord card = CardOf("Brain", "\n");
    card.m_hasPose = hasPose;
    Cards().RestoreState(card);
    TaskManager::GetInstance().Update();
    ASSERT_NE(core_->GetCurrentProject(), nullptr) << "pose " << hasPose;
    EXPECT_EQ(keyFrames.GetPlayIntroSequence(), !hasPose) << "pose " << hasPose;
  }
}

// A project converted again since its card was taken may have fewer time
// points: the card opens at the first one and says which card and time
// point, where it showed no time point at all. A card that never chose one
// opens at the first without a word.
TEST_F(CardRestoreTest, ACardOfATimePointTheProjectNoLongerHasOpensAtTheFirstAndSaysSo) {
  testing_support::TempFolder folder;
  VolumeLibrary::LibraryEntry entry;
  entry.name = "Series";
  // The last argument gives the time points: 3 of them, numbered 0 to 2, as the warning text below
  // says.
  entry.path = testing_support::ConvertGreyCubeProject(folder.Path(), "Series", 2, 3);
  Library().PutEntry(entry);
  CardRecord card = CardOf("Series", "\n");
  card.m_title = "late";
  card.m_hasPose = true;
  struct Case {
    int frame;
    int shown;
    bool warned;
  };
  // Time point 2 is the last one there is and opens as asked. -1 means that none was chosen and
  // opens at 0 in silence. 7 lies past the end and -3 below the start; both open at 0 with the
  // warning.
  for (const Case& row : {Case{2, 2, false}, Case{-1, 0, false}, Case{7, 0, true}, Case{-3, 0, true}}) {
    const testing_support::LogCapture log;  // this row's lines alone
    card.m_currentFrame = row.frame;
    ASSERT_TRUE(Cards().RestoreState(card));
    TaskManager::GetInstance().Update();
    ASSERT_NE(core_->GetCurrentProject(), nullptr) << row.frame;
    EXPECT_EQ(core_->GetCurrentProject()->GetCurrentFrameId(), row.shown) << row.frame;
    EXPECT_EQ(log.Contains("The card \"late\" of project \"Series\" shows time point " + std::to_string(row.frame) +
                            ", which the project (time points 0 to 2) does not have; it opens at time point 0"),
              row.warned)
        << log.Text();
  }

  // Closes the project, so that its files are free before the folder is deleted and written again.
  core_->SetProject(nullptr);
  // What the closed project still writes lands before its folder goes.
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
  fs::remove_all(folder / "Series");
  // The new conversion gives the same path, so the library's entry still fits and need not be put
  // again. With one time point left, frame 2, which was right before, is now out of range.
  ASSERT_EQ(testing_support::ConvertGreyCubeProject(folder.Path(), "Series", 1, 1), entry.path);
  card.m_currentFrame = 2;
  ASSERT_TRUE(Cards().RestoreState(card));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  EXPECT_EQ(core_->GetCurrentProject()->GetCurrentFrameId(), 0);
  EXPECT_EQ(core_->GetCurrentProject()->GetChannelCount(), 1);
  EXPECT_TRUE(log_.Contains("shows time point 2, which the project (time points 0 to 0) does not have")) << log_.Text();
}

// A flipped byte in a card's float reads as any number: a pose of
// not-a-number would put the viewer and the project nowhere and tell the
// room so. Such a card is refused at once, by both restore forms, naming
// the card and the fault; nothing is shared, sent or opened, and the viewer
// stays where it is.
TEST_F(CardRestoreTest, ACardWhosePoseIsNotAPoseIsRefusedBeforeAnythingChanges) {
  struct Case {
    const char* fault;
    // A plain function pointer is enough because the lambdas capture nothing. Each one changes a
    // single thing in an otherwise good card.
    void (*damage)(CardRecord&);
  };
  // Two rotations are made of ordinary numbers and are still no turn. (0, 0, 0, 0) has length zero
  // and cannot be made unit length. 3e20 squared is 9e40, above the largest float of about 3.4e38,
  // so the length overflows to infinity.
  const Case cases[] = {
      {"it names no project", [](CardRecord& card) { card.m_projectName.clear(); }},
      {"the viewer's position is not a number", [](CardRecord& card) { card.m_user_position.y = std::nanf(""); }},
      {"the viewer's rotation is not a turn", [](CardRecord& card) { card.m_user_rotation = glm::quat(0, 0, 0, 0); }},
      {"the project's position is not a number", [](CardRecord& card) { card.m_scene_position.z = INFINITY; }},
      {"the project's rotation is not a number", [](CardRecord& card) { card.m_scene_rotation.w = std::nanf(""); }},
      {"the project's rotation is not a turn",
       [](CardRecord& card) { card.m_scene_rotation = glm::quat(3e20f, 0, 0, 0); }},
      {"the project's scale is not a number above zero", [](CardRecord& card) { card.m_scene_scale.x = 0.0f; }},
      {"the project's scale is not a number above zero", [](CardRecord& card) { card.m_scene_scale = glm::vec3(-1); }},
      {"the attached project's position is not a number", [](CardRecord& card) { card.m_position_2.x = -INFINITY; }},
      {"the attached project's scale is not a number above zero",
       [](CardRecord& card) { card.m_scale_2.y = std::nanf(""); }},
  };
  NQ::VRWorldTransform& world = *core_->GetVRWorldTransform();
  const glm::vec3 placed(0.5f, -1.0f, 0.25f);
  world.SetPosition(placed);
  for (const Case& row : cases) {
    for (const bool withAttachedName : {false, true}) {
      const testing_support::LogCapture log;
      // A new card for each run, so faults do not add up. It has an attached project because the
      // attached pose is checked just for cards that have one.
      CardRecord card = CardOf("Brain", "Other");
      card.m_title = "damaged";
      card.m_hasPose = true;
      row.damage(card);
      const bool restored =
          withAttachedName ? Cards().RestoreState(card, std::string("Other")) : Cards().RestoreState(card);
      EXPECT_FALSE(restored) << row.fault;
      // The name is read from the card after the damage: in the first row it has been cleared, and
      // the log then shows a pair of quotes with nothing between them.
      EXPECT_TRUE(log.Contains("The card \"damaged\" of project \"" + card.m_projectName + "\" was not restored: " +
                                row.fault))
          << log.Text();
      // Refused cards leave no job behind. The update further down would run one if it had been
      // queued, and the null project confirms that none was.
      EXPECT_FALSE(Cards().IsRestorePending()) << row.fault;
      EXPECT_FALSE(Cards().GetIsRestoringSharedCard().first) << row.fault;
      EXPECT_EQ(RoomName(StateBuffer::OpenedProject), "") << row.fault;
      TaskManager::GetInstance().Update();
      EXPECT_EQ(core_->GetProject(), nullptr) << row.fault;
      EXPECT_EQ(world.GetPosition(), placed) << row.fault;
    }
  }
  CardRecord fine = CardOf("Brain", "\n");
  fine.m_hasPose = true;
  fine.m_position_2.x = std::nanf("");  // no attached project: its pose is not used
  EXPECT_TRUE(Cards().RestoreState(fine));
}

// Rotations whose bytes lost a little are still turns: they are applied
// made unit length, so that the project turns without being scaled.
TEST_F(CardRestoreTest, ARotationNotOfUnitLengthIsAppliedAsItsTurn) {
  const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f));
  CardRecord card = CardOf("Brain", "\n");
  card.m_hasPose = true;
  // Doubling the four numbers keeps the turn and makes the length 2. Turned into a matrix
  // unchanged, w = z = 1.414 would give 1 - 2 * 2 = -3 in the first entry, where the unit turn
  // with z = 0.707 gives 1 - 2 * 0.5 = 0.
  card.m_scene_rotation = glm::quat(2.0f * turn.w, 2.0f * turn.x, 2.0f * turn.y, 2.0f * turn.z);
  ASSERT_TRUE(Cards().RestoreState(card));
  TaskManager::GetInstance().Update();
  ASSERT_NE(core_->GetCurrentProject(), nullptr);
  const glm::mat4 rotation = core_->GetCurrentProject()->GetTransformation()->GetRotation();
  const glm::mat4 expected = glm::mat4_cast(turn);
  for (int column = 0; column < 3; ++column) {
    // glm indexes a matrix by column first, then row. The upper 3 by 3 part is compared, which
    // holds the turn and would also show a stray scale.
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(rotation[column][row], expected[column][row], 1e-5f);
  }
}

}  // namespace
