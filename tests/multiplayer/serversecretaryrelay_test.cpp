// The room directory client against the loopback HTTPS fixture, which plays
// the directory (tests/online/https_fixture_server.py), and the session
// server's status report to it.
#include "multiplayer/serversecretaryrelay.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cmath>

#include "configsettings/configmanager.h"
#include "multiplayer/multiplayerserver.h"
#include "multiplayer/multiplayerservertestaccess.h"
#include "online/webservicetestutil.h"
#include "statesync/stateprocessorregister.h"
#include "support/freshsettings.h"
#include "support/userfolders.h"
#include "support/waituntil.h"

namespace {

// Points the roomDirectoryBase setting at the loopback server before each test body, and can ask
// that server which paths it has received. The two members are constructed with the fixture
// object, so they are in place before SetUp writes the setting.
class ServerSecretaryRelayTest : public testing_support::FixtureServerTest {
 protected:
  void SetUp() override {
    FixtureServerTest::SetUp();
    ConfigManager::SetStringVariable("roomDirectoryBase", Server().Base());
  }
  // The paths the directory saw, in order.
  std::vector<std::string> Requests() {
    const auto done = testing_support::RunRequest(
        testing_support::MakeRequest(WebUtils::UrlRequest::kGet, Server().Base() + "/serverApp/requests/"));
    std::vector<std::string> paths;
    for (const Json::Value& request : done->response->GetJson()) paths.push_back(request["path"].asString());
    return paths;
  }

  testing_support::RedirectedUserFolders m_folders;
  testing_support::FreshSettings m_settings;
};

TEST_F(ServerSecretaryRelayTest, ListsAndFindsRoomsFromTheDirectorysKeys) {
  const std::vector<ServerSecretaryRelay::ServerInfo> servers = ServerSecretaryRelay::GetServerInfos();
  // ASSERT rather than EXPECT: the lines below index both entries, so a shorter list must end the
  // test here.
  ASSERT_EQ(servers.size(), 2u);
  // The first octet sits in the highest byte: 10 << 24 puts 10 there, and 7 is the last octet.
  EXPECT_EQ(servers[0].address, (10u << 24) | 7u);
  EXPECT_EQ(servers[0].name, "i-7");
  EXPECT_EQ(servers[0].region, "eu-west");
  EXPECT_EQ(servers[0].userCount, 3);
  EXPECT_EQ(servers[0].procHash, "hash-7");
  EXPECT_EQ(servers[1].address, 0xC0A80114u);

  EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("abc123").name, "i-7");
  // Unknown, "DNE" and malformed codes all mean: no room. A malformed code
  // never reaches the directory.
  for (const char* code : {"zzz999", "dne000", "../x", "ABC123", "abc1234"}) {
    EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom(code).name, "") << code;
  }
  // This runs after all the lookups, so a request built from "../x" would show here as a path
  // containing "..".
  for (const std::string& path : Requests()) {
    EXPECT_EQ(path.back(), '/') << path;
    EXPECT_EQ(path.find(".."), std::string::npos) << path;
  }
}

TEST_F(ServerSecretaryRelayTest, PrivateRoomsAreListedScheduledAndCancelled) {
  ServerSecretaryRelay relay;
  EXPECT_TRUE(relay.GetPrivateRooms().empty()) << "owner -1 has none";
  relay.SetOwnerKey("owner-1");
  const std::vector<PrivateRoomInfo> rooms = relay.GetPrivateRooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].year, 2026);
  EXPECT_EQ(rooms[0].minute, 30);
  EXPECT_EQ(rooms[0].accessCode, "abc123");
  EXPECT_EQ(rooms[0].duration, 0.0);

  PrivateRoomInfo room = rooms[0];
  // A fraction is rounded up on its way to the directory: 1.2 appears as the 2 after the owner key
  // in the expected path below.
  room.duration = 1.2;
  EXPECT_TRUE(relay.SchedulePrivateInstance(room));
  // 70000 and -40000 both lie outside what 16 bits can hold, signed or unsigned. NaN needs its own
  // case because it compares false with every bound, so a check that only rejects values too large
  // or too small would let it through.
  for (double refused : {70000.0, -40000.0, std::nan("")}) {
    room.duration = refused;
    EXPECT_FALSE(relay.SchedulePrivateInstance(room)) << refused;
  }
  const std::vector<std::string> paths = Requests();
  const std::string expected = "/serverApp/schedulePrivateInstance/2026/12/24/18/30/abc123/owner-1/2/" +
                               StateProcessorRegister::GetProcessorHash() + "/";
  // Exactly one match: the accepted booking was sent, and sent once.
  EXPECT_EQ(std::count(paths.begin(), paths.end(), expected), 1);

  // Cancelling is static and takes only the code, so the owner key set on `relay` plays no part in
  // it.
  EXPECT_TRUE(ServerSecretaryRelay::DeleteScheduledRoom("abc123"));
  EXPECT_FALSE(ServerSecretaryRelay::DeleteScheduledRoom("zzz999"));
}

TEST_F(ServerSecretaryRelayTest, OnlyTheExactTextTrueValidatesARoom) {
  EXPECT_TRUE(ServerSecretaryRelay::checkValidRoomHash("abc123"));
  for (const char* code : {"case00", "space0", "zzz999"}) {
    EXPECT_FALSE(ServerSecretaryRelay::checkValidRoomHash(code)) << code;
  }
}

TEST_F(ServerSecretaryRelayTest, AccessCodesAreFreshAndWellFormed) {
  const ServerSecretaryRelay relay;
  // Several draws, since one good code would say little about the next. Each must differ from
  // "abc123", which the fixture directory already lists as a room.
  for (int i = 0; i < 20; ++i) {
    const std::string code = relay.GetAccessCode();
    EXPECT_TRUE(ServerSecretaryRelay::IsWellFormedCode(code)) << code;
    EXPECT_NE(code, "abc123");
  }
}

TEST_F(ServerSecretaryRelayTest, AnUnreachableOrPlainHttpDirectoryGivesEmptyResults) {
  for (const std::string& base : {std::string("https://127.0.0.1:1"), "http://" + Server().Base().substr(8)}) {
    SCOPED_TRACE(base);
    // Replaces the base that SetUp stored, before the relay is made and any call goes out.
    ConfigManager::SetStringVariable("roomDirectoryBase", base);
    ServerSecretaryRelay relay;
    relay.SetOwnerKey("owner-1");
    EXPECT_TRUE(ServerSecretaryRelay::GetServerInfos().empty());
    EXPECT_EQ(ServerSecretaryRelay::FindPrivateRoom("abc123").name, "");
    EXPECT_TRUE(relay.GetPrivateRooms().empty());
    EXPECT_FALSE(ServerSecretaryRelay::checkValidRoomHash("abc123"));
    // Unlike the calls above, this one must still give a usable result: a well-formed code comes
    // back even when the directory gives no answer.
    EXPECT_TRUE(ServerSecretaryRelay::IsWellFormedCode(relay.GetAccessCode()));
  }
}

TEST_F(ServerSecretaryRelayTest, TheServerReportsItsUserCountAboutEveryTenSeconds) {
  MultiplayerServer server;
  // The sink drops every outgoing packet, as this test looks only at what reaches the directory.
  MultiplayerServerTestAccess::SetSink(server, [](const Network::Packet&) {});
  MultiplayerServerTestAccess::SetDirectoryBase(server, Server().Base());
  // 501 steps of 20 ms: one report, after the timer passed 10 s.
  for (int i = 0; i < 501; ++i) MultiplayerServerTestAccess::Step(server);
  // Reporting is switched on only now, after a full 501 steps without it. Had those steps sent a
  // report as well, the count checked below could reach 2.
  server.SetUpdateSecretary(true);
  // 501 steps of 20 ms make 10.02 s, just over one interval and far short of a second.
  for (int i = 0; i < 501; ++i) MultiplayerServerTestAccess::Step(server);
  Json::Value reports;
  // The report may reach the fixture some time after the last step, so its list is fetched again
  // until it has an entry. `reports` is captured by reference and keeps the last answer for the
  // checks below.
  ASSERT_TRUE(testing_support::WaitUntil([&] {
    reports = testing_support::RunRequest(testing_support::MakeRequest(
                                              WebUtils::UrlRequest::kGet, Server().Base() + "/serverApp/statusReports/"))
                  ->response->GetJson();
    return reports.size() >= 1;
  }, std::chrono::seconds(10), "a status report"));
  EXPECT_EQ(reports.size(), 1u);
  // The report is compared as text, so key order, spacing and the final newline all count. The
  // user count is 0 because nobody joined this server.
  EXPECT_EQ(reports[0].asString(),
            "{\"Processor hash\":\"" + StateProcessorRegister::GetProcessorHash() + "\",\"User count\":0}\n");
}

}  // namespace
