// The avatar manager's downloads, cache and loads against the loopback
// HTTPS fixture, which serves small GLB heads (tests/online/
// https_fixture_server.py). No GL: models reach GL at their first draw. A
// manager without a Core serves only the local user; one with a Core also
// the users the world state names.
#include "avatarmanager/avatarmanager.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "narration/narrationplayer.h"
#include "narration/narrationplayertestaccess.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "online/webservicetestutil.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

// Counts log calls, not occurrences: a call that contains the text twice still adds one.
size_t CountOf(const testing_support::LogCapture& log, const std::string& needle) {
  size_t count = 0;
  for (const std::string& call : log.Calls()) count += call.find(needle) != std::string::npos ? 1 : 0;
  return count;
}

class AvatarManagerTest : public testing_support::FixtureServerTest {
 protected:
  // Starts each test with no avatar URL, version 0 and a limit of 1 MiB (1 << 20 is 1048576
  // bytes), so that the versions the tests expect do not depend on earlier settings.
  void SetUp() override {
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable("avatarGlbURL", "");
    ConfigManager::SetIntVariable("avatarGlbVersion", 0);
    ConfigManager::SetIntVariable("avatarMaxDownloadBytes", 1 << 20);
  }
  // The file name in the URL decides the cached name: abc.glb at version 0 is looked for as
  // abc.0.glb.
  std::string Url(const std::string& name) { return Server().Base() + "/avatars/" + name; }
  bool Cached(const std::string& name) {
    return boost::filesystem::exists(m_folders.LocalAppData() / "avatars" / name);
  }
  // Pumps the manager's completions until the local model is there.
  testing::AssertionResult LocalModelLoads(AvatarManager& manager) {
    // User -1 is the local user. Loading finishes over several updates, so the manager has to be
    // updated inside the wait; a plain sleep would never see the model arrive.
    return testing_support::WaitUntil([&] {
      manager.Update(0.01f);
      return manager.HasUserAvatar(-1);
    }, std::chrono::seconds(10), "the local avatar loaded");
  }

  // Members are built in this order and destroyed in reverse, so the settings and the log exist
  // only while the user folders are redirected.
  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
};

TEST_F(AvatarManagerTest, DownloadsMoveTheVersionOnAndReplaceTheCachedFile) {
  AvatarManager manager(nullptr);
  // The download is complete when the call returns: settings and cache are checked at once,
  // without an update. Only the load of the model needs the waiting below.
  ASSERT_TRUE(manager.DownloadAvatar(Url("abc.glb")));
  EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), Url("abc.glb"));
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
  EXPECT_TRUE(Cached("abc.0.glb"));
  EXPECT_TRUE(LocalModelLoads(manager));

  // The same URL again moves the version from 0 to 1, and the file of the old version goes.
  ASSERT_TRUE(manager.DownloadAvatar(Url("abc.glb"), 0));
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 1);
  EXPECT_TRUE(Cached("abc.1.glb"));
  EXPECT_FALSE(Cached("abc.0.glb"));

  // Versions wrap around after 255: the next download of the same URL is version 0 again.
  ConfigManager::SetIntVariable("avatarGlbVersion", 255);
  ASSERT_TRUE(manager.DownloadAvatar(Url("abc.glb"), 0));
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
  // A new URL starts again at version 0.
  ASSERT_TRUE(manager.DownloadAvatar(Url("other.glb"), 0));
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
  EXPECT_TRUE(Cached("other.0.glb"));

  // Deleting takes both the cached file and the stored URL, so nothing is left to load from.
  manager.DeleteAvatar();
  EXPECT_FALSE(Cached("other.0.glb"));
  EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), "");
}

// A model the disk cannot take whole is not cached, and the avatar stays
// the one cached before: its file and its version.
TEST_F(AvatarManagerTest, AModelTheDiskCannotTakeKeepsTheCachedAvatar) {
  AvatarManager manager(nullptr);
  // This first download must succeed, as it is the avatar the failed one has to leave in place.
  ASSERT_TRUE(manager.DownloadAvatar(Url("abc.glb")));
  ASSERT_TRUE(Cached("abc.0.glb"));
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    // The same URL would become version 1, which is why the warning names abc.1.glb while the
    // setting has to stay at 0.
    EXPECT_FALSE(manager.DownloadAvatar(Url("abc.glb")));
  }
  EXPECT_TRUE(m_log.Contains(std::string("Avatar abc.1.glb could not be cached: ") + std::strerror(ENOSPC)))
      << m_log.Text();
  EXPECT_TRUE(Cached("abc.0.glb"));
  EXPECT_EQ(ConfigManager::GetIntVariable("avatarGlbVersion"), 0);
  // Counting the folder's entries also catches a partial file under a name the test does not know.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(m_folders.LocalAppData() / "avatars"), {}), 1);
}

TEST_F(AvatarManagerTest, RefusedDownloadsChangeNothing) {
  AvatarManager manager(nullptr);
  // A limit of 100 bytes is too small for the model. It is raised again before the next attempts,
  // so that those are refused for their URLs and not for the size.
  ConfigManager::SetIntVariable("avatarMaxDownloadBytes", 100);
  EXPECT_FALSE(manager.DownloadAvatar(Url("abc.glb")));
  ConfigManager::SetIntVariable("avatarMaxDownloadBytes", 1 << 20);
  EXPECT_FALSE(manager.DownloadAvatar("http://" + Url("abc.glb").substr(8)));
  EXPECT_FALSE(manager.DownloadAvatar(Server().Base() + "/avatars/..glb"));
  // Port 1 on the loopback address stands for a server that cannot be reached.
  EXPECT_FALSE(manager.DownloadAvatar("https://127.0.0.1:1/abc.glb"));
  EXPECT_EQ(ConfigManager::GetStringVariable("avatarGlbURL"), "");
  EXPECT_FALSE(Cached("abc.0.glb"));
}

TEST_F(AvatarManagerTest, AModelThatFailsItsChecksIsFetchedAgainOnceAndNeverShown) {
  for (const char* name : {"badsparse.glb", "broken.glb"}) {
    SCOPED_TRACE(name);
    // Each file gets its own log, so the count of failures starts from zero; m_log would add up
    // both rounds.
    testing_support::LogCapture log;
    AvatarManager manager(nullptr);
    // The download itself succeeds: a faulty model is only found out when it is loaded.
    ASSERT_TRUE(manager.DownloadAvatar(Url(name)));
    EXPECT_TRUE(testing_support::WaitUntil([&] {
      manager.Update(0.01f);
      return CountOf(log, "Failed to load the avatar.") >= 2;
    }, std::chrono::seconds(10), "the load and its one retry failing"));
    // The wait above ends at the second failure; these further updates give an unwanted third
    // attempt the chance to show.
    for (int i = 0; i < 20; ++i) manager.Update(0.01f);
    EXPECT_EQ(CountOf(log, "Failed to load the avatar."), 2u) << "one download again, not more";
    EXPECT_FALSE(manager.HasUserAvatar(-1));
  }
}

TEST_F(AvatarManagerTest, WithoutAURLTheLocalAvatarIsMissing) {
  AvatarManager manager(nullptr);
  // SetUp left the URL empty, so asking for the local user's model has nothing to fetch and must
  // end in the logged failure.
  manager.AddModel(-1);
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    manager.Update(0.01f);
    return m_log.Contains("Failed to load the avatar.");
  }, std::chrono::seconds(10), "the failed load"));
  EXPECT_TRUE(m_log.Contains("Warn: No avatar URL"));
  EXPECT_FALSE(manager.HasUserAvatar(-1));
}

// Outside a room the world state's users are a replayed narration's: its
// narrator (slot 0) is fetched and loaded while it plays, so that the replay
// and its video show the narrator's own avatar.
TEST_F(AvatarManagerTest, AReplayedNarrationsNarratorIsLoadedOutsideARoom) {
  // The manager comes from a Core here, since one built with a null Core serves only the local
  // user.
  Core core(glm::ivec2(96, 96), true, false);
  AvatarManager& manager = *core.GetAvatarManager();
  // The list has an entry for every user slot, and only the narrator's slot 0 is given a URL.
  std::vector<std::string> urls(StateBuffer::kUserSlots);
  urls[0] = Url("narrator.glb");
  core.GetWorldState()->GetStateBuffer().SetStringList(StateBuffer::UserAvatarURLs, urls);
  // The URL is already in the world state, so these updates show that it alone starts no download;
  // playing is what makes the difference.
  for (int i = 0; i < 20; ++i) manager.Update(0.01f);
  EXPECT_FALSE(Cached("narrator.0.glb")) << "nothing replays: nobody to serve";

  NarrationPlayer& player = *core.GetNarrationPlayer();
  // The state is set directly, so no recorded narration is needed.
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Playing);
  EXPECT_TRUE(testing_support::WaitUntil([&] {
    manager.Update(0.01f);
    return manager.HasUserAvatar(0);
  }, std::chrono::seconds(10), "the narrator's avatar loaded"));
  EXPECT_TRUE(Cached("narrator.0.glb"));
  // Ends the pretended playback before the Core is destroyed at the end of the test.
  NarrationPlayerTestAccess::SetState(player, NarrationPlayer::Idle);
}

}  // namespace
