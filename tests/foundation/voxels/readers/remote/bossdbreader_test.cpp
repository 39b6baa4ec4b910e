/*
 * Runs BossDBReader and its client against a local scripted server and checks both the voxels
 * returned and the requests made for them. Test and server share a folder: Steer writes
 * control.json to choose how the server misbehaves, and requests.log tells what it was asked.
 * SetUp points the settings at the server's port and starts the request service, which requests
 * need. Most tests then call Open, which clears the request log, steer the server and read a
 * block. Expected voxels come from a formula on frame coordinates, so a wrong offset, axis order
 * or channel shows as a wrong value.
 */
#include "foundation/voxels/readers/remote/bossdbreader.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "foundation/voxels/readers/remote/bossdbclient.h"
#include "foundation/voxels/readers/shared/openrefusal.h"
#include "online/connectionsettings.h"
#include "online/httpsfixture.h"
#include "online/webservice.h"
#include "support/freshsettings.h"
#include "support/jsonlines.h"
#include "support/logcapture.h"
#include "support/scriptserver.h"
#include "support/tempfolder.h"

namespace {

using testing_support::LogCapture;

// The macro must expand to a string literal, since it is joined to the rest of the path at compile
// time.
const char* const kScript = VELQUOR_TESTS_SOURCE_DIR "/foundation/voxels/bossdb_fixture_server.py";

// The fixture server's voxels: channel "em" (offset 0) and "second" (50) are
// these modulo 256, "deep" (1000) is 16-bit.
uint32_t Voxel(const glm::ivec3& p, int offset) { return p.x * 7 + p.y * 13 + p.z * 29 + offset; }

uint32_t SampleAt(const Raster& raster, const glm::ivec3& p, int channel) {
  // Asks for the row's own address instead of computing it from the width, because raster rows may
  // be padded.
  const uint8_t* row = raster.GetScanLinePtr(p.y, p.z);
  const int channels = Raster::GetChannelCount(raster.GetDataType());
  const int sample = Raster::GetSampleSize(raster.GetDataType());
  const uint8_t* at = row + (p.x * channels + channel) * sample;
  // Two-byte samples are put together low byte first. Channels lie side by side within a pixel, so
  // the offset counts x times the channels before adding the channel.
  return sample == 1 ? at[0] : uint32_t(at[0]) | uint32_t(at[1]) << 8;
}

// Every voxel of `raster`, read at `origin` of the frame, is the fixture's.
void ExpectVoxels(const Raster& raster, const glm::ivec3& origin, std::vector<int> offsets) {
  // ASSERT leaves this helper but not the test that called it, so a test continues after a
  // mismatch, though it is marked as failed.
  ASSERT_TRUE(raster.Valid());
  // The formula outgrows 8 bits: at (101, 202, 13) it gives 3710, which an 8-bit channel holds as
  // 126. The mask brings the expected value to the raster's width.
  const uint32_t mask = Raster::GetSampleSize(raster.GetDataType()) == 1 ? 0xFF : 0xFFFF;
  const glm::ivec3 size = raster.GetSize();
  for (int z = 0; z < size.z; ++z) {
    for (int y = 0; y < size.y; ++y) {
      for (int x = 0; x < size.x; ++x) {
        // `offsets` has one entry for each raster channel, in raster order; a channel without an
        // entry would go unchecked.
        for (size_t c = 0; c < offsets.size(); ++c) {
          const glm::ivec3 p(x, y, z);
          ASSERT_EQ(SampleAt(raster, p, int(c)), Voxel(origin + p, offsets[c]) & mask)
              << x << " " << y << " " << z << " channel " << c;
        }
      }
    }
  }
}

class BossDBTest : public testing::Test {
 protected:
  // One server serves the whole suite, which spares a start for each test. State in the shared
  // folder therefore outlives a test, and SetUp has to clear it.
  static void SetUpTestSuite() {
    s_folder = new testing_support::TempFolder();
    s_server = new testing_support::ScriptServer(kScript, s_folder->Path().string(), 1);
  }
  static void TearDownTestSuite() {
    // The server goes first because it works in the folder.
    delete s_server;
    delete s_folder;
  }

  void SetUp() override {
    // The single number is the port. Base indexes into the list, so the test has to stop here if
    // the server did not report one.
    ASSERT_EQ(s_server->Numbers().size(), 1u) << "the fixture server did not start";
    Steer("{}");
    // Removes what an earlier test's failures left in the folder, so that they do not count in
    // this one.
    boost::filesystem::remove(*s_folder / "failed");
    ForgetRequests();
    ConfigManager::SetStringVariable("bossDBBaseUrl", Base());
    ConfigManager::SetStringVariable("bossDBToken", "quartz");
    // Two retries mean up to three attempts, the number that the request counts and messages below
    // expect. The pause of zero keeps failing tests quick.
    ConfigManager::SetIntVariable("bossDBRetries", 2);
    ConfigManager::SetIntVariable("bossDBRetryPauseSeconds", 0);
    StartService(WebUtils::ConnectionSettings(2, 10));
  }
  // Pairs with the Init in SetUp, so every test starts with a service of its own.
  void TearDown() override { WebUtils::Service::GetInstance().Free(); }

  // Apart from SetUp, the log test calls this in mid-test to change the settings of a service that
  // is already running.
  static void StartService(const WebUtils::ConnectionSettings& settings) {
    WebUtils::Service::GetInstance().Init(4, settings);
  }
  static std::string Base() {
    return "http://127.0.0.1:" + std::to_string(s_server->Numbers()[0]) + "/v1";
  }
  // Takes effect on requests made afterwards, so a test can open a reader normally and have its
  // reads fail. Control values stay until the next call.
  static void Steer(const std::string& control) { s_folder->WriteFile("control.json", control); }
  // Removing a file that does not exist is no error. A missing log must also read back as no
  // requests, which the test of unsent names relies on.
  static void ForgetRequests() { boost::filesystem::remove(*s_folder / "requests.log"); }

  // What the server was asked, in order.
  static std::vector<Json::Value> Requests() {
    return testing_support::ReadJsonLines(s_folder->ReadFile("requests.log"));
  }
  static std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (const Json::Value& request : Requests()) paths.push_back(request["path"].asString());
    return paths;
  }

  // A reader on "col"/"exp" with the region at (100, 200, 10).
  static std::shared_ptr<BossDBReader> Open(const std::string& channel = "em") {
    // Clearing the log after the open means that request counts and indices in the tests begin
    // with their own reads, without the requests for the experiment's description. A failed open
    // is recorded, but the reader is still returned.
    auto reader = std::make_shared<BossDBReader>();
    EXPECT_TRUE(reader->OpenExperiment("col", "exp", channel, {100, 200, 10}, {512, 512, 40}));
    ForgetRequests();
    return reader;
  }

  testing_support::FreshSettings m_settings;
  LogCapture m_log;

 private:
  static testing_support::TempFolder* s_folder;
  static testing_support::ScriptServer* s_server;
};

testing_support::TempFolder* BossDBTest::s_folder = nullptr;
testing_support::ScriptServer* BossDBTest::s_server = nullptr;

// Listings work on a reader that has opened no experiment. Each call below costs one request,
// seven in all, so the indices into the paths follow the order of the calls.
TEST_F(BossDBTest, ListingsFollowTheRepliesAndEscapeEachName) {
  BossDBReader reader;
  EXPECT_EQ(reader.GetCollections(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(reader.GetCollectionExperiments("col"),
            (std::vector<std::string>{"bare", "exp", "wide"}));
  // A slash inside a name has to be escaped, or the server would see two path segments. The path
  // check below expects a%2Fb, and %20 for the space.
  EXPECT_EQ(reader.GetCollectionExperimentsChannels("a/b", "x y"), std::vector<std::string>{"em"});
  EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "deep"), 16);  // "UINT16" in the reply
  EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "labels"), 64);
  // The channel "odd" holds float32 data, for which the bit depth is 0, as it also is for a name
  // that is refused.
  EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", "odd"), 0);
  // A failed listing comes back empty, and the server's own explanation goes to the log.
  EXPECT_TRUE(reader.GetCollectionExperimentsChannels("col", "nowhere").empty());
  EXPECT_TRUE(m_log.Contains("No such resource"));
  const std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 7u);
  EXPECT_EQ(paths[0], "/v1/collection/");
  EXPECT_EQ(paths[2], "/v1/collection/a%2Fb/experiment/x%20y/");
  EXPECT_EQ(paths[3], "/v1/collection/col/experiment/exp/channel/deep/");
  for (const Json::Value& request : Requests()) {
    EXPECT_EQ(request["authorization"].asString(), "Token quartz");
  }
}

TEST_F(BossDBTest, NamesThatWouldChangeThePathAreNeverSent) {
  BossDBReader reader;
  // An empty name would leave two slashes in a row, and dot segments are resolved as steps within
  // a path, so each could address a resource other than the one asked for.
  for (const char* name : {"", ".", ".."}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(reader.GetCollectionExperiments(name).empty());
    EXPECT_TRUE(reader.GetCollectionExperimentsChannels("col", name).empty());
    EXPECT_EQ(reader.GetChannelBitDepth("col", "exp", name), 0);
  }
  // The bad name is caught before anything is sent, in either position: as a collection, an
  // experiment or a channel.
  EXPECT_TRUE(Paths().empty());
  EXPECT_TRUE(m_log.Contains("BossDB names may not be empty"));
}

TEST_F(BossDBTest, UrlsHaveTheServicesForm) {
  const BossDBClient client;
  const BossDBClient::Channel channel{"col", "exp", "em", 0};
  // Ranges are half open, from the offset to offset plus size: x 10 with size 64 becomes 10:74,
  // and z 30 with size 16 becomes 30:46. The last range, 0:1, is frame 0 alone.
  EXPECT_EQ(client.CutoutUrl(channel, {10, 20, 30}, {64, 64, 16}, 0),
            Base() + "/cutout/col/exp/em/0/10:74/20:84/30:46/0:1/");
  EXPECT_EQ(client.ChannelInfoUrl("col", "exp", "a/b"), Base() + "/collection/col/experiment/exp/channel/a%2Fb");
  EXPECT_EQ(client.CoordinateFrameUrl("frame"), Base() + "/coord/frame/");
}

TEST_F(BossDBTest, OpeningReadsTheFrameAndKeepsAllButSixtyFourBitChannels) {
  const auto reader = Open();
  // The total size is that of the coordinate frame, while GetSize gives the opened region, whose
  // coordinates start at zero for ReadBlock.
  EXPECT_EQ(reader->GetTotalSize(), glm::ivec3(1000, 800, 50));
  EXPECT_EQ(reader->GetSize(), glm::ivec3(512, 512, 40));
  EXPECT_EQ(reader->GetVoxelDimensions(), glm::vec3(4.0f, 4.5f, 40.0f));
  EXPECT_EQ(reader->GetVoxelUnit(), "\xB5m");
  // The 64-bit "labels" is missing here, but "odd" is listed although opening it is refused.
  // Positions in this list are what SetIncludedChannels takes.
  EXPECT_EQ(reader->GetChannelNames(), (std::vector<std::string>{"em", "deep", "second", "odd"}));
  EXPECT_EQ(reader->GetDataType(), ProjectIO::UINT8);
  EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::SingleChannel);
  EXPECT_EQ(reader->GetFrameCount(), 1);
  EXPECT_TRUE(reader->HasSupportOfArbitraryReads());
  // The data type is that of the channel opened, not one shared by the whole experiment.
  EXPECT_EQ(Open("deep")->GetDataType(), ProjectIO::UINT16);
}

TEST_F(BossDBTest, ExperimentsThatCannotBeReadAreRefusedWithTheirReason) {
  struct Case {
    const char* experiment;
    const char* channel;
    glm::ivec3 offset;
    glm::ivec3 size;
    const char* message;
  };
  // The last three boxes miss the 1000 x 800 x 50 frame in different ways: 990 + 11 ends at 1001,
  // one voxel too far; a size of zero holds nothing; and a negative offset starts before the
  // frame.
  const Case cases[] = {
      {"wide", "labels", {0, 0, 0}, {8, 8, 8}, "UINT64 data is not supported."},
      {"bare", "em", {0, 0, 0}, {8, 8, 8}, "Experiment has no channels"},
      {"exp", "odd", {0, 0, 0}, {8, 8, 8}, "cannot be read (data type \"float32\")"},
      {"exp", "gone", {0, 0, 0}, {8, 8, 8}, "The BossDB channel \"gone\" cannot be read"},
      {"nowhere", "em", {0, 0, 0}, {8, 8, 8}, "The BossDB experiment col/nowhere cannot be read"},
      {"exp", "em", {990, 0, 0}, {11, 8, 8}, "does not lie inside the coordinate frame"},
      {"exp", "em", {0, 0, 0}, {8, 0, 8}, "does not lie inside the coordinate frame"},
      {"exp", "em", {-1, 0, 0}, {8, 8, 8}, "does not lie inside the coordinate frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.experiment + std::string(" ") + c.channel);
    LogCapture log;
    EXPECT_FALSE(GetBossDBDataProvider("col", c.experiment, c.channel, c.offset, c.size).Valid());
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
  }
  // The largest box that fits from x 990: 990 + 10 is exactly 1000, and the other axes are used in
  // full. It shows that the upper bound itself is allowed.
  EXPECT_TRUE(GetBossDBDataProvider("col", "exp", "em", {990, 0, 0}, {10, 800, 50}).Valid());
}

// The refusal is the one line a user sees: it names what could not be had
// and why, whatever the service did instead of answering.
TEST_F(BossDBTest, AnExperimentTheServiceDoesNotDescribeIsRefusedWithTheCause) {
  struct Case {
    const char* control;
    const char* experiment;
    const char* refusal;
  };
  // `control` steers how the experiment's description is answered. The texts are compared whole,
  // so the cause has to follow the experiment's name without anything lost or added.
  const Case cases[] = {
      {R"({"meta": "html"})", "exp", "The BossDB experiment col/exp cannot be read: the reply is not JSON"},
      {R"({"meta": "bare500"})", "exp", "The BossDB experiment col/exp cannot be read: the server answered 500"},
      {"{}", "nowhere",
       "The BossDB experiment col/nowhere cannot be read: the server answered 404: No such resource"},
      {R"({"meta": "file"})", "exp",
       "The BossDB experiment col/exp cannot be read: the redirect to file:// was not followed: only https is "
       "spoken, and plain http to this machine"},
      {R"({"meta": "close"})", "exp",
       "The BossDB experiment col/exp cannot be read: Server returned nothing (no headers, no data)"},
      // A description is small: 4 MiB of it is plenty, 8 MiB is hostile.
      {R"({"meta": "huge"})", "exp", "The BossDB experiment col/exp cannot be read: the reply exceeds 4194304 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Steer(c.control);
    // A new reader for each case keeps an error from one case from being taken for that of the
    // next.
    BossDBReader reader;
    EXPECT_FALSE(reader.OpenExperiment("col", c.experiment, "em", {0, 0, 0}, {8, 8, 8}));
    EXPECT_EQ(reader.GetError(), c.refusal);
  }
  Steer("{}");
  // Port 1 on this machine stands for a service that is down. The setting is changed before the
  // reader is made.
  ConfigManager::SetStringVariable("bossDBBaseUrl", "http://127.0.0.1:1/v1");
  BossDBReader unreachable;
  EXPECT_FALSE(unreachable.OpenExperiment("col", "exp", "em", {0, 0, 0}, {8, 8, 8}));
  EXPECT_EQ(unreachable.GetError(), "The BossDB experiment col/exp cannot be read: Couldn't connect to server");
}

// Each listed channel costs a request: a listing of thousands would keep
// the open busy for as long as the service likes.
TEST_F(BossDBTest, AnExperimentListingMoreChannelsThanAreEverReadIsRefusedAtOnce) {
  // The experiment lists five channels of its own, "labels" included, so 2000 more give the 2005
  // in the message.
  Steer(R"({"extra_channels": 2000})");
  BossDBReader reader;
  EXPECT_FALSE(reader.OpenExperiment("col", "exp", "em", {0, 0, 0}, {8, 8, 8}));
  EXPECT_EQ(reader.GetError(), "The BossDB experiment col/exp lists 2005 channels; at most 256 are read");
  // The count has to be checked before any channel is described: asking about the channels one by
  // one would take far more than three requests.
  EXPECT_LE(Paths().size(), 3u);
}

TEST_F(BossDBTest, ABlockIsOneCutoutAtTheRegionsOffsetWithPaddedRows) {
  const auto reader = Open();
  // Three 8-bit voxels a row: the reply's rows are packed, the raster's padded.
  const Raster block = reader->ReadBlock({1, 2, 3}, {3, 2, 2}, 0);
  // The box position is relative to the region, so (1, 2, 3) is added to (100, 200, 10), and the
  // ranges in the request start at 101, 202 and 13.
  ExpectVoxels(block, {101, 202, 13}, {0});
  EXPECT_EQ(block.GetDataType(), Raster::R8);
  const std::vector<Json::Value> requests = Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["path"].asString(), "/v1/cutout/col/exp/em/0/101:104/202:204/13:15/0:1/");
  EXPECT_EQ(requests[0]["accept"].asString(), "application/blosc");
  EXPECT_EQ(requests[0]["authorization"].asString(), "Token quartz");

  // Open clears the request log, so path 0 is the cutout of "deep". The number after the channel
  // name is 1 here and 0 for "em", so it has to come from the channel's description.
  const Raster deep = Open("deep")->ReadBlock({0, 0, 0}, {5, 3, 2}, 0);
  ExpectVoxels(deep, {100, 200, 10}, {1000});
  EXPECT_EQ(Paths().at(0), "/v1/cutout/col/exp/deep/1/100:105/200:203/10:12/0:1/");
}

TEST_F(BossDBTest, ARefusedBoxIsFetchedAsEightHalvesWithTheSameVoxels) {
  const auto reader = Open();
  const Raster whole = reader->ReadBlock({0, 0, 0}, {5, 4, 4}, 0);
  // The box has 5 * 4 * 4 = 80 voxels, one more than the server now accepts. Its largest part has
  // 3 * 2 * 2 = 12, so one split is enough.
  Steer(R"({"max_voxels": 79})");
  ForgetRequests();
  const Raster split = reader->ReadBlock({0, 0, 0}, {5, 4, 4}, 0);
  ASSERT_TRUE(split.Valid());
  ASSERT_EQ(split.GetLength(), whole.GetLength());
  // Compares the raw memory, row padding included, so padding bytes must come out the same whether
  // the box arrived whole or in parts.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(split.GetData()), split.GetLength()),
            std::string(reinterpret_cast<const char*>(whole.GetData()), whole.GetLength()));
  const std::vector<std::string> paths = Paths();
  // The refused request for the whole box and one for each of its eight parts.
  ASSERT_EQ(paths.size(), 9u);
  // x outermost: the lower part of 2 voxels at 0, then the upper of 3 at 2.
  EXPECT_EQ(paths[1], "/v1/cutout/col/exp/em/0/100:102/200:202/10:12/0:1/");
  // z changes fastest, so the second part differs from the first in its z range alone, and the
  // last is the upper part on all three axes.
  EXPECT_EQ(paths[2], "/v1/cutout/col/exp/em/0/100:102/200:202/12:14/0:1/");
  EXPECT_EQ(paths[8], "/v1/cutout/col/exp/em/0/102:105/202:204/12:14/0:1/");
}

TEST_F(BossDBTest, SplittingEndsAtOneVoxelWhichFailsWhenRefused) {
  const auto reader = Open();
  Steer(R"({"refuse_all": true})");
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {1, 1, 1}, 0).Valid());
  // The message names the position in the coordinate frame, not in the region, where it would be
  // (0, 0, 0).
  EXPECT_TRUE(m_log.Contains("BossDB refused the one-voxel cutout at (100, 200, 10)"));
  // One request although two retries are configured: a refusal of the size is not treated as a
  // passing failure.
  EXPECT_EQ(Paths().size(), 1u);
  ForgetRequests();
  // A line of three: refused, then its part of one voxel fails the read.
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {3, 1, 1}, 0).Valid());
  // Three voxels split into one and two. The first part cannot be split further, so the read fails
  // before the part of two is requested.
  EXPECT_EQ(Paths().size(), 2u);
}

TEST_F(BossDBTest, FailedCutoutsAreRetriedAsTheSettingsSayThenTheReadFails) {
  const auto reader = Open();
  // Two failures use up both retries, and the third request succeeds with correct voxels.
  Steer(R"({"fail": 2})");
  ExpectVoxels(reader->ReadBlock({0, 0, 0}, {4, 4, 2}, 0), {100, 200, 10}, {0});
  EXPECT_EQ(Paths().size(), 3u);
  EXPECT_TRUE(m_log.Contains("BossDB request failed: the server answered 503: Service briefly away; retrying..."));

  // The failures now outlast the retries, so the read gives up after the first attempt and two
  // more.
  Steer(R"({"fail": -1})");
  ForgetRequests();
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {4, 4, 2}, 0).Valid());
  EXPECT_EQ(Paths().size(), 3u);
  EXPECT_TRUE(m_log.Contains("failed after 3 attempts"));
}

// A cutout that drips, a byte every half second, never falls idle: its
// deadline (sized from the box) ends it, the read fails in bounded time,
// and the next read of the same reader is served.
TEST_F(BossDBTest, ADrippingCutoutEndsAtItsDeadlineAndTheNextReadIsServed) {
  // Without retries a single deadline decides how long the read takes; with them the time would
  // multiply and exceed the bounds below.
  ConfigManager::SetIntVariable("bossDBRetries", 0);
  ConfigManager::SetIntVariable("bossDBDeadlineSeconds", 2);
  const auto reader = Open();
  Steer(R"({"body": "drip"})");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {4, 4, 2}, 0).Valid());
  const auto took = std::chrono::steady_clock::now() - start;
  // The lower bound shows that the deadline ended the read and not some earlier error; it is a
  // little under two seconds to allow for timer rounding.
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  EXPECT_LT(took, std::chrono::seconds(5)) << "the whole drip takes over 20 s";
  EXPECT_TRUE(m_log.Contains("failed after 1 attempts")) << m_log.Text();
  Steer("{}");
  ExpectVoxels(reader->ReadBlock({0, 0, 0}, {4, 4, 2}, 0), {100, 200, 10}, {0});
  EXPECT_EQ(BossDBSettings().DeadlineFor(0), 60);
  EXPECT_EQ(BossDBSettings().DeadlineFor(16 * 1024 * 10 + 1), 71);
}

TEST_F(BossDBTest, RepliesThatAreNotExactlyTheBoxFailTheRead) {
  const auto reader = Open();
  // The box has 3 * 4 * 2 = 24 one-byte voxels. The second reply unpacks properly but is one byte
  // short, so the unpacked length has to be checked as well.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"body": "garbage"})", "the reply is not a valid Blosc buffer"},
      {R"({"body": "short"})", "the reply holds 23 bytes, not the 24 of the box"},
  };
  for (const auto& [control, message] : cases) {
    SCOPED_TRACE(control);
    Steer(control);
    LogCapture log;
    EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {3, 4, 2}, 0).Valid());
    EXPECT_TRUE(log.Contains(message)) << log.Text();
  }
}

// A conversion names the first failed read's cause (OpenRefusal), so the
// reader keeps it: the box and what went wrong with its cutout.
TEST_F(BossDBTest, AFailedReadKeepsItsCauseForTheConversion) {
  struct Case {
    const char* control;
    const char* refusal;
  };
  // A reply that arrives but cannot be unpacked fails at once, while a broken transfer or a 503
  // goes through three attempts. In the last case the box (3, 4, 2) splits to (1, 2, 1) and then
  // to (1, 1, 1) at the same corner, which is why a one-voxel cutout is named.
  const Case cases[] = {
      {R"({"body": "garbage"})",
       "The BossDB cutout at (100, 200, 10) of extent (3, 4, 2) failed: the reply is not a valid Blosc buffer"},
      {R"({"body": "cut"})",
       "The BossDB cutout at (100, 200, 10) of extent (3, 4, 2) failed after 3 attempts: Transferred a partial file"},
      {R"({"fail": -1})",
       "The BossDB cutout at (100, 200, 10) of extent (3, 4, 2) failed after 3 attempts: the server answered 503: "
       "Service briefly away"},
      {R"({"refuse_all": true})", "BossDB refused the one-voxel cutout at (100, 200, 10)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    // The reader keeps its first cause, so a new one is needed to see the cause of each case.
    const auto reader = Open();
    Steer(c.control);
    EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {3, 4, 2}, 0).Valid());
    const auto* refusal = dynamic_cast<const OpenRefusal*>(reader.get());
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(refusal->GetRefusal(), c.refusal);
    // The next round opens an experiment again and needs the server back in its normal state.
    Steer("{}");
  }
}

TEST_F(BossDBTest, EachIncludedIndexFetchesItsOwnChannel) {
  const auto reader = Open();
  // Indices refer to the channel names, so 2 is "second" and 0 is "em". The raster keeps the order
  // given, hence the expected offsets 50 and then 0, and the cutouts are fetched in that order
  // too.
  reader->SetIncludedChannels({2, 0});
  EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::TwoChannels);
  const Raster two = reader->ReadBlock({0, 0, 0}, {3, 2, 2}, 0);
  EXPECT_EQ(two.GetDataType(), Raster::RG8);
  ExpectVoxels(two, {100, 200, 10}, {50, 0});
  const std::vector<std::string> paths = Paths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].rfind("/v1/cutout/col/exp/second/", 0), 0u);

  reader->SetIncludedChannels({0, 7});
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {3, 2, 2}, 0).Valid());
  EXPECT_TRUE(m_log.Contains("UINT64 data is not supported."));
  // Five indices are reported as four channels, but the read fails instead of returning the first
  // four.
  reader->SetIncludedChannels({0, 2, 0, 2, 0});
  EXPECT_EQ(reader->GetChannelsCount(), ProjectIO::FourChannels);
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {3, 2, 2}, 0).Valid());
}

TEST_F(BossDBTest, TheTokenIsASettingAndNeverReachesTheLog) {
  const std::string token = "tok-7f3a-secret";
  ConfigManager::SetStringVariable("bossDBToken", token);
  WebUtils::ConnectionSettings traced(2, 10);
  // Tracing is the most talkative setting, so the connection's own log output is covered along
  // with the reader's messages.
  traced.m_debugTrace = true;
  StartService(traced);
  // One failed cutout and, below, one unknown experiment bring error messages into the log, where
  // request details could slip in.
  Steer(R"({"fail": 1})");
  const auto reader = Open();
  ASSERT_TRUE(reader->ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
  EXPECT_TRUE(reader->GetCollectionExperimentsChannels("col", "nowhere").empty());
  for (const Json::Value& request : Requests()) {
    EXPECT_EQ(request["authorization"].asString(), "Token " + token);
  }
  // Without any log text the next check would pass for no reason.
  EXPECT_FALSE(m_log.Text().empty());
  EXPECT_FALSE(m_log.Contains(token));
}

TEST_F(BossDBTest, AServerMessageQuotingTheTokenIsLoggedWithoutIt) {
  const std::string token = "tok-9c1e-secret";
  ConfigManager::SetStringVariable("bossDBToken", token);
  const auto reader = Open();
  // The failing reply repeats the request's authorization header, so the token comes back inside
  // text that the reader logs.
  Steer(R"({"fail": -1, "failure": "quote"})");
  EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {2, 2, 2}, 0).Valid());
  EXPECT_TRUE(m_log.Contains("you sent Authorization: [redacted]")) << m_log.Text();
  EXPECT_FALSE(m_log.Contains(token));
}

// Each of these ends the read alone: the reader and the process go on.
TEST_F(BossDBTest, HostileRepliesFailTheirReadOnly) {
  struct Case {
    const char* control;
    const char* logged;
  };
  // The first reply is stopped by its size: 4096 bytes for the box and a margin of 65536 make
  // 69632. The second is an error reply whose JSON cannot be parsed.
  const Case cases[] = {
      // 16^3 one-byte voxels: the box's 4096 bytes plus the margin.
      {R"({"body": "padded"})", "exceeds 69632 bytes"},
      {R"({"fail": -1, "failure": "deep"})", "A JSON reply could not be read"},
  };
  // One reader goes through all the cases and then a normal read, which proves that a bad reply
  // leaves no lasting state in it.
  const auto reader = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    Steer(c.control);
    LogCapture log;
    EXPECT_FALSE(reader->ReadBlock({0, 0, 0}, {16, 16, 16}, 0).Valid());
    EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
  }
  Steer("{}");
  ExpectVoxels(reader->ReadBlock({0, 0, 0}, {4, 4, 2}, 0), {100, 200, 10}, {0});
}

TEST_F(BossDBTest, UntrustedPeersAndPlainHttpElsewhereAreRefused) {
  testing_support::HttpsFixtureServer https;
  ASSERT_TRUE(https.Running());
  // The first server speaks https with a certificate that is not trusted here; the second address
  // is plain http to a host other than this machine, which is refused by rule.
  const std::pair<std::string, const char*> cases[] = {
      {https.Base() + "/v1", "BossDB request failed: SSL peer certificate or SSH remote key was not OK"},
      {"http://192.0.2.1/v1", "BossDB request failed: only https is spoken, and plain http to this machine"}};
  for (const auto& [base, logged] : cases) {
    SCOPED_TRACE(base);
    ConfigManager::SetStringVariable("bossDBBaseUrl", base);
    LogCapture log;
    EXPECT_TRUE(BossDBReader().GetCollections().empty());
    EXPECT_TRUE(log.Contains(logged)) << log.Text();
  }
}

TEST_F(BossDBTest, WithoutTheRequestServiceRequestsFailAtOnce) {
  // TearDown calls Free again after this, so freeing a service that is already stopped has to be
  // harmless.
  WebUtils::Service::GetInstance().Free();
  EXPECT_TRUE(BossDBReader().GetCollections().empty());
  EXPECT_TRUE(m_log.Contains("the request service is not running"));
}

}  // namespace
