// The room's video decoder on files /usr/bin/ffmpeg writes: where pictures
// land on the 4:3 canvas, how far decoding runs ahead, playback with a
// stand-in narration and a stepped clock, the sound as OpenAL's loopback
// device hears it, failures and their notices, files that name other
// resources, thumbnails, and a render thread that never waits.
#include "audio/mp4decoder.h"

#include <AL/al.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/audiofixtures.h"
#include "audio/openalloopback.h"
#include "audio/videopresenter.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"

// Drives MP4Decoder from the test thread on small generated videos: Open starts background
// decoding, Update steps the clock by a chosen number of seconds, and pictures and notices land in
// a recording presenter that the assertions read. Because decoding runs on its own thread, tests
// wait with a deadline for a state instead of expecting it at once. The accessor class here
// reaches into the decoder's queues and two mutexes, which lets a test freeze decoding or count
// what is queued. Generated videos are shared by the whole suite, while each fixture test gets a
// new decoder and presenter.
class MP4DecoderTestAccess {
 public:
  static size_t QueuedPictures(const MP4Decoder& decoder) { return decoder.m_videoQueued; }
  // Takes m_decodeLock itself, so calling it while holding DecodeLock would lock a std::mutex
  // twice on one thread.
  static int Capacity(MP4Decoder& decoder) {
    std::lock_guard<std::mutex> lock(decoder.m_decodeLock);
    return decoder.m_capacity;
  }
  static std::mutex& QueueLock(MP4Decoder& decoder) { return decoder.m_queueLock; }
  static std::mutex& DecodeLock(MP4Decoder& decoder) { return decoder.m_decodeLock; }
  // Hold DecodeLock around this call when the queues must stay empty; otherwise the decode thread
  // may refill them before the next check.
  static void EmptyQueues(MP4Decoder& decoder) { decoder.ClearQueues(); }
  // Sums the queue under m_queueLock, so it must not be called while the same thread holds
  // QueueLock.
  static size_t QueuedSoundBytes(MP4Decoder& decoder) {
    std::lock_guard<std::mutex> lock(decoder.m_queueLock);
    size_t bytes = 0;
    for (const AudioFrame& sound : decoder.m_audioQueue) bytes += sound.buffer.size();
    return bytes;
  }
};

namespace {

using namespace std::chrono_literals;
using Access = MP4DecoderTestAccess;
namespace fs = boost::filesystem;

// Records what the decoder shows and says; the narration state is the
// test's to set.
struct RecordingPresenter : VideoPresenter {
  int GetNarrationState() const override { return narration; }
  void DisplayRaster(const Raster& picture) override { shown.push_back(picture); }
  void ShowPrompt(const std::string& message, float seconds) override {
    prompts.push_back(message);
    promptSeconds = seconds;
  }
  int narration = NarrationAudio::Idle;
  std::vector<Raster> shown;
  std::vector<std::string> prompts;
  float promptSeconds = 0.0f;
};

// Single quotes keep spaces in a path from splitting the ffmpeg command line; the path must not
// contain a single quote itself.
std::string Quoted(const fs::path& file) { return "'" + file.string() + "'"; }

constexpr const char* kSmallH264 = "-c:v libx264 -preset veryfast -pix_fmt yuv420p";

// Each fixture is written once per run, on first use.
class VideoFiles {
 public:
  // The name must be a key of the recipes, since the lookup throws otherwise. The path is recorded
  // even when ffmpeg fails, so the failure is reported once, on first use, and later callers still
  // get that path.
  fs::path Get(const std::string& name) {
    const auto known = m_written.find(name);
    if (known != m_written.end()) return known->second;
    const fs::path file = m_folder / name;
    EXPECT_TRUE(audio_fixtures::RunFFmpeg(Arguments(name) + " " + Quoted(file))) << name;
    m_written[name] = file;
    return file;
  }
  fs::path Folder() const { return m_folder.Path(); }

 private:
  static std::string Picture(int width, int height, int frames, const char* codec = kSmallH264,
                             const char* format = "yuv420p") {
    // Blue with its top half red: the picture's orientation shows.
    return "-f lavfi -i color=c=blue:s=" + std::to_string(width) + "x" + std::to_string(height) + ",format=" + format +
           " -vf drawbox=x=0:y=0:w=iw:h=ih/2:color=red:t=fill -frames:v " + std::to_string(frames) + " " + codec;
  }
  // Two seconds at 25 pictures a second make 50 pictures, more than the 37 the decoder queues
  // ahead, so the queue can fill before the file ends.
  static std::string Tone(const char* channels) {
    return "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 " +
           std::string(kSmallH264) + " -c:a aac -ac " + channels;
  }
  static std::string Arguments(const std::string& name) {
    // Sizes and lengths here are tied to the tests. still.mp4, for example, has 10 pictures at 25
    // a second, 0.4 s in all, which fits whole into a queue of 37.
    static const std::map<std::string, std::string> recipes = {
        {"square.mp4", Picture(640, 480, 1)},
        {"wide.mp4", Picture(1920, 1080, 1, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p")},
        {"tall.mp4", Picture(1080, 1920, 1, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p")},
        // Odd sides need full-resolution chroma.
        {"odd.mp4", Picture(1005, 753, 1, "-c:v libx264 -preset ultrafast -pix_fmt yuv444p", "yuv444p")},
        {"upright.mp4", Picture(64, 48, 1, "-c:v libx264 -preset veryfast -pix_fmt yuv444p", "yuv444p")},
        {"still.mp4", "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 10 " + std::string(kSmallH264)},
        {"short.mp4", "-f lavfi -i testsrc2=s=64x48:r=25 -frames:v 5 " + std::string(kSmallH264)},
        {"loop.gif", "-f lavfi -i testsrc2=s=64x48:r=10 -frames:v 5"},
        {"stereo.mp4", Tone("2")},
        {"mono.mp4", Tone("1")},
        {"surround.mp4", Tone("6")},
        // Matroska stores a channel count and no layout.
        {"twelve-channels.mkv",
         "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
         "-filter_complex \"[1]asplit=12[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9][a10][a11];"
         "[a0][a1][a2][a3][a4][a5][a6][a7][a8][a9][a10][a11]amerge=inputs=12[a]\" -map 0 -map [a] " +
             std::string(kSmallH264) + " -c:a pcm_s16le"},
        {"sound.m4a", "-f lavfi -i sine=frequency=440:duration=0.5 -c:a aac"},
        // One picture, as a cover, and 100 s of sound; without B-frames the
        // decoder gives the picture at once.
        {"cover.mp4", "-f lavfi -i color=c=blue:s=64x48:r=25:d=0.04 -f lavfi -i "
                      "sine=frequency=440:sample_rate=8000:duration=100 " + std::string(kSmallH264) +
                      " -bf 0 -c:a aac -ac 1"},
        {"two-streams.mp4",
         "-f lavfi -i color=c=red:s=32x24:d=0.2 -f lavfi -i color=c=blue:s=32x24:d=0.2 -map 0 -map 1 " +
             std::string(kSmallH264)},
    };
    return recipes.at(name);
  }

  testing_support::TempFolder m_folder;
  std::map<std::string, fs::path> m_written;
};

const uint8_t* Pixel(const Raster& raster, int x, int y) {
  // Row 0 is the first row in memory, and four bytes make a pixel. The row step comes from the
  // raster rather than from width times 4. Widening to size_t comes before multiplying. Nothing is
  // checked against the size, so callers must stay inside the raster.
  return raster.GetData() + static_cast<size_t>(y) * raster.GetScanLineSize() + static_cast<size_t>(x) * 4;
}

bool RowIsZero(const Raster& raster, int y) {
  const uint8_t* row = Pixel(raster, 0, y);
  // Runs over the whole scan line, so bytes beyond the last pixel, if the raster has such padding,
  // must be zero too.
  for (uint64_t i = 0; i < raster.GetScanLineSize(); ++i) {
    if (row[i] != 0) return false;
  }
  return true;
}

bool ColumnIsZero(const Raster& raster, int x) {
  for (int y = 0; y < raster.GetSize().y; ++y) {
    const uint8_t* pixel = Pixel(raster, x, y);
    if (pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0 || pixel[3] != 0) return false;
  }
  return true;
}

bool SameImage(const Raster& a, const Raster& b) {
  // Sizes and lengths are compared first, so memcmp never reads past the shorter buffer.
  return a.GetSize() == b.GetSize() && a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetData(), b.GetData(), a.GetLength()) == 0;
}

// Frequency by upward zero crossings over [first, first + count).
double CrossingFrequency(const std::vector<int16_t>& samples, size_t first, size_t count, int rate) {
  int crossings = 0;
  // Starts one sample in because each step looks back at the one before. The end is also held to
  // the vector's size, but the division below still uses the full count, so a window reaching past
  // the end reads too low.
  for (size_t i = first + 1; i < first + count && i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++crossings;
  }
  // With 38400 samples at 48000 Hz, a 0.8 s window, a 440 Hz tone crosses about 352 times: 352 *
  // 48000 / 38400 = 440. One crossing more or less moves the result by 1.25 Hz, which the
  // tolerance of 2 Hz at the caller allows.
  return crossings * static_cast<double>(rate) / static_cast<double>(count);
}

class MP4DecoderTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_files = new VideoFiles; }
  static void TearDownTestSuite() {
    delete s_files;
    s_files = nullptr;
  }
  void SetUp() override {
    auto presenter = std::make_unique<RecordingPresenter>();
    // The raw pointer is taken before ownership moves into the decoder, as the unique_ptr is null
    // afterwards. It may be used only while the decoder keeps the presenter alive.
    m_presenter = presenter.get();
    m_decoder = std::make_unique<MP4Decoder>(std::move(presenter));
  }

  // Returns a string by value: the c_str() of the result is good only until the end of the full
  // expression that calls it.
  static std::string File(const std::string& name) { return s_files->Get(name).string(); }
  // The first picture of a stopped video, as shown once decoded.
  Raster FirstPicture() {
    // A step of 0.0 lets pictures appear without moving the clock. Clear `shown` before reopening
    // a file, or a picture of the previous one would satisfy the wait. On a timeout the test is
    // marked failed and an invalid Raster comes back.
    EXPECT_TRUE(testing_support::StepUntil([&] { m_decoder->Update(0.0); }, [&] { return !m_presenter->shown.empty(); },
                                           5000ms, "the first picture shown"));
    return m_presenter->shown.empty() ? Raster() : m_presenter->shown.back();
  }
  // Steps the clock by `step` while the decode thread keeps up, until
  // `done` or the time runs out.
  bool StepWhile(double step, const std::function<bool()>& done) {
    // Each step costs at least 2 ms of real time, so a step of 0.02 plays at most ten times as
    // fast as real time. The pause gives the decode thread a chance to refill the queue.
    return testing_support::StepUntil(
        [&] {
          m_decoder->Update(step);
          std::this_thread::sleep_for(2ms);
        },
        done, 10000ms, "playback");
  }

  static inline VideoFiles* s_files = nullptr;
  testing_support::TempFolder m_scratch;
  testing_support::LogCapture m_log;
  RecordingPresenter* m_presenter = nullptr;
  // Declared last and so destroyed first, while the log capture and scratch folder still exist.
  std::unique_ptr<MP4Decoder> m_decoder;
};

TEST(MP4DecoderCanvas, PicturesAreCentredOnAnEvenFourByThreeCanvasThatHoldsThemWhole) {
  const struct {
    int width, height;
    // The shorter side is widened to 4:3 and the offsets are half the difference, negative where a
    // border appears. 1920x1080 needs 1920 * 3 / 4 = 1440 rows, and (1080 - 1440) / 2 = -180.
    // Halves drop towards zero: (753 - 1340) / 2 gives -293, and a single spare row gives 0.
    int canvasWidth, canvasHeight, vertical, horizontal;
  } cases[] = {
      {640, 480, 640, 480, 0, 0},
      {1920, 1080, 1920, 1440, -180, 0},
      {1080, 1920, 2560, 1920, 0, -740},
      // Rounding down to even would cut a row off the picture.
      {1005, 753, 1005, 754, 0, 0},
      {753, 1005, 1340, 1005, 0, -293},
      {1281, 720, 1281, 960, -120, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const MP4Decoder::Canvas canvas = MP4Decoder::CanvasFor(c.width, c.height);
    EXPECT_EQ(canvas.width, c.canvasWidth);
    EXPECT_EQ(canvas.height, c.canvasHeight);
    EXPECT_EQ(canvas.verticalOffset, c.vertical);
    EXPECT_EQ(canvas.horizontalOffset, c.horizontal);
    EXPECT_GE(canvas.height, c.height);
    EXPECT_GE(canvas.width, c.width);
  }
}

TEST(MP4DecoderCanvas, DecodingRunsOneAndAHalfSecondsAheadOrNinetyPictures) {
  const struct {
    // The frame rate is cut to a whole number before the 1.5 s are applied: 30000/1001 becomes 29,
    // and 29 * 1.5 = 43.5 gives 43, where the exact rate would give 44. For the same reason 1/2
    // counts as 0 and, like a zero denominator or a negative rate, falls back to 90.
    int numerator, denominator, capacity;
  } cases[] = {{30, 1, 45}, {25, 1, 37}, {30000, 1001, 43}, {0, 1, 90}, {30, 0, 90}, {1, 2, 90}, {-25, 1, 90}};
  for (const auto& c : cases) {
    EXPECT_EQ(MP4Decoder::QueueCapacity(c.numerator, c.denominator), c.capacity) << c.numerator << "/" << c.denominator;
  }
}

TEST_F(MP4DecoderTest, PicturesLandBottomUpInsideTheirBorderOnTheCanvas) {
  const struct {
    const char* file;
    int width, height;
    // First and last are inclusive. For wide.mp4 the border is (1440 - 1080) / 2 = 180 rows, so
    // the picture covers rows 180 to 180 + 1079 = 1259. For odd.mp4 the one spare row, 753, lies
    // above the picture.
    int firstRow, lastRow, firstColumn, lastColumn;
  } cases[] = {
      {"square.mp4", 640, 480, 0, 479, 0, 639},
      {"wide.mp4", 1920, 1440, 180, 1259, 0, 1919},
      {"tall.mp4", 2560, 1920, 0, 1919, 740, 1819},
      {"odd.mp4", 1005, 754, 0, 752, 0, 1004},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Without this, FirstPicture could return the picture of the previous case.
    m_presenter->shown.clear();
    ASSERT_TRUE(m_decoder->Open(File(c.file).c_str()));
    const Raster picture = FirstPicture();
    ASSERT_TRUE(picture.Valid());
    EXPECT_EQ(picture.GetDataType(), Raster::RGBA8);
    ASSERT_EQ(picture.GetSize(), glm::ivec3(c.width, c.height, 1));
    // The border around the picture stays transparent black.
    EXPECT_TRUE(c.firstRow == 0 || RowIsZero(picture, c.firstRow - 1));
    // The comparison on the left stops the helper from reading beyond the raster where the picture
    // touches the canvas edge.
    EXPECT_TRUE(c.lastRow + 1 == c.height || RowIsZero(picture, c.lastRow + 1));
    EXPECT_TRUE(c.firstColumn == 0 || ColumnIsZero(picture, c.firstColumn - 1));
    EXPECT_TRUE(c.lastColumn + 1 == c.width || ColumnIsZero(picture, c.lastColumn + 1));
    // The picture's bottom (blue) is the raster's first row of it, its top
    // (red) the last; inside, every pixel is opaque.
    const int middle = (c.firstColumn + c.lastColumn) / 2;
    const uint8_t* bottom = Pixel(picture, middle, c.firstRow);
    const uint8_t* top = Pixel(picture, middle, c.lastRow);
    // Wide limits rather than exact colours, because lossy coding and the conversion from YUV
    // shift the values a little.
    EXPECT_LT(bottom[0], 60);
    EXPECT_GT(bottom[2], 200);
    EXPECT_GT(top[0], 200);
    EXPECT_LT(top[2], 60);
    EXPECT_EQ(bottom[3], 255);
    // Two opposite corners being opaque shows that the picture reaches exactly to the expected
    // edges.
    EXPECT_EQ(Pixel(picture, c.firstColumn, c.firstRow)[3], 255);
    EXPECT_EQ(Pixel(picture, c.lastColumn, c.lastRow)[3], 255);
  }
}

// Phones store a portrait video as landscape pictures and a turn in the
// track's display matrix: the pictures and the thumbnail stand as players
// (and ffmpeg) show them, on a canvas made for the turned size.
TEST_F(MP4DecoderTest, PicturesAreTurnedAsTheTracksDisplayMatrixSays) {
  const struct {
    int rotateTag;
    int width, height;
    // From the picture's centre towards its red half (rows bottom-up).
    glm::ivec2 towardsRed;
  } cases[] = {
      {90, 48, 64, {-1, 0}},
      {180, 64, 48, {0, -1}},
      {270, 48, 64, {1, 0}},
  };
  const auto redTowards = [](const Raster& picture, glm::ivec2 centre, glm::ivec2 towards) {
    // Twelve pixels from the centre is half way to the nearest edge of a 48-pixel side, so both
    // samples lie inside the picture and well away from the red and blue boundary.
    const glm::ivec2 red = centre + towards * 12;
    const glm::ivec2 blue = centre - towards * 12;
    return Pixel(picture, red.x, red.y)[0] > 200 && Pixel(picture, red.x, red.y)[2] < 60 &&
           Pixel(picture, blue.x, blue.y)[0] < 60 && Pixel(picture, blue.x, blue.y)[2] > 200;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotateTag);
    const fs::path turned = m_scratch.Path() / ("turned-" + std::to_string(c.rotateTag) + ".mp4");
    // Copies the stream without encoding it again, so the stored pictures stay 64x48 and upright
    // and only the track's rotation differs.
    ASSERT_TRUE(audio_fixtures::RunFFmpeg("-i " + Quoted(File("upright.mp4")) + " -c copy -metadata:s:v:0 rotate=" +
                                          std::to_string(c.rotateTag) + " " + Quoted(turned)));
    const Raster thumbnail = m_decoder->GetThumbnail(turned.c_str());
    ASSERT_EQ(thumbnail.GetSize(), glm::ivec3(c.width, c.height, 1));
    EXPECT_TRUE(redTowards(thumbnail, glm::ivec2(c.width, c.height) / 2, c.towardsRed));
    m_presenter->shown.clear();
    ASSERT_TRUE(m_decoder->Open(turned.c_str()));
    const Raster picture = FirstPicture();
    // The canvas must come from the turned size, 48x64 for a quarter turn, not from the stored
    // 64x48.
    const MP4Decoder::Canvas canvas = MP4Decoder::CanvasFor(c.width, c.height);
    ASSERT_EQ(picture.GetSize(), glm::ivec3(canvas.width, canvas.height, 1));
    EXPECT_TRUE(redTowards(picture, glm::ivec2(canvas.width, canvas.height) / 2, c.towardsRed));
  }
}

TEST_F(MP4DecoderTest, PlayNeedsAnOpenFileAndStopAlwaysAnswersFalse) {
  EXPECT_FALSE(m_decoder->Play());
  EXPECT_FALSE(m_decoder->GetIsPlaying());
  EXPECT_FALSE(m_decoder->Stop());
  // With no file open, even a whole second of clock must show nothing.
  m_decoder->Update(1.0);
  EXPECT_TRUE(m_presenter->shown.empty());

  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  EXPECT_TRUE(m_decoder->IsOpen());
  EXPECT_FALSE(m_decoder->GetIsPlaying()) << "a new file is stopped";
  EXPECT_TRUE(m_decoder->Play());
  EXPECT_TRUE(m_decoder->GetIsPlaying());
  EXPECT_FALSE(m_decoder->Stop()) << "also when it stopped a playing video";
  EXPECT_FALSE(m_decoder->GetIsPlaying());
  m_decoder->Close();
  EXPECT_FALSE(m_decoder->IsOpen());
  EXPECT_FALSE(m_decoder->Play());
  EXPECT_EQ(Access::QueuedPictures(*m_decoder), 0u);
}

TEST_F(MP4DecoderTest, AStoppedVideoAtItsStartDecodesOnePictureAndShowsItEveryFrame) {
  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  EXPECT_EQ(Access::Capacity(*m_decoder), 37);
  const Raster first = FirstPicture();
  std::this_thread::sleep_for(60ms);  // several decoding passes
  // The picture has already been shown and still counts as queued: a stopped video keeps it there
  // so that the next Update can show it again.
  EXPECT_EQ(Access::QueuedPictures(*m_decoder), 1u);
  const size_t shown = m_presenter->shown.size();
  // Each step of 0.5 s is longer than the whole 0.4 s video, so a clock that moved at all would be
  // noticed.
  for (int frame = 0; frame < 3; ++frame) m_decoder->Update(0.5);
  EXPECT_EQ(m_decoder->GetClock(), 0.0);
  ASSERT_EQ(m_presenter->shown.size(), shown + 3);
  EXPECT_TRUE(SameImage(m_presenter->shown.back(), first));
  // Playing, it decodes ahead up to the capacity (10 pictures here).
  m_decoder->Play();
  // No Update runs during the wait, so no picture is taken out and the count can reach all ten.
  EXPECT_TRUE(
      testing_support::WaitUntil([&] { return Access::QueuedPictures(*m_decoder) == 10; }, 5000ms, "decoding ahead"));
}

TEST_F(MP4DecoderTest, AnMP4AtItsEndShowsEveryPictureThenRewindsAndStopsOnItsFirst) {
  ASSERT_TRUE(m_decoder->Open(File("short.mp4").c_str()));
  const Raster first = FirstPicture();
  m_presenter->shown.clear();
  m_decoder->Play();
  // Steps of 0.02 s are half a picture's 0.04 s, so no picture is skipped and the same one may be
  // shown several times in a row.
  ASSERT_TRUE(StepWhile(0.02, [&] { return !m_decoder->GetIsPlaying(); }));
  // Five pictures, the last ones included, each its own, from the first
  // (the rewound video may show its first again already).
  std::vector<Raster> played = m_presenter->shown;
  while (played.size() > 1 && SameImage(played.back(), first)) played.pop_back();
  // Stops here if too few pictures came, since front() below needs a non-empty vector.
  ASSERT_GE(played.size(), 5u);
  EXPECT_TRUE(SameImage(played.front(), first));
  int distinct = 1;
  // Counts changes between neighbours so that repeats do not add up: five different pictures give
  // four changes, and 1 + 4 = 5.
  for (size_t i = 1; i < played.size(); ++i) distinct += SameImage(played[i], played[i - 1]) ? 0 : 1;
  EXPECT_EQ(distinct, 5);
  EXPECT_EQ(m_decoder->GetClock(), 0.0);
  EXPECT_TRUE(m_decoder->IsOpen());
  // Forgets everything shown during playback, so that the next check can pass only with a picture
  // shown from now on.
  m_presenter->shown.clear();
  EXPECT_TRUE(SameImage(FirstPicture(), first));
}

TEST_F(MP4DecoderTest, AGIFRewindsAndKeepsPlaying) {
  ASSERT_TRUE(m_decoder->Open(File("loop.gif").c_str()));
  FirstPicture();
  m_decoder->Play();
  double latest = 0.0;
  bool rewound = false;
  ASSERT_TRUE(StepWhile(0.05, [&] {
    // A clock lower than on the previous step means the video rewound, and the flag then stays
    // set. Waiting also for a clock above zero shows that it runs on after the rewind instead of
    // standing at the start.
    rewound = rewound || m_decoder->GetClock() < latest;
    latest = m_decoder->GetClock();
    return rewound && latest > 0.0;
  }));
  EXPECT_TRUE(m_decoder->GetIsPlaying());
}

TEST_F(MP4DecoderTest, TheClockFollowsANarrationWhateverTheVideosOwnFlagSays) {
  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  FirstPicture();
  // Recording a narration runs a stopped video.
  m_presenter->narration = NarrationAudio::Recording;
  m_decoder->Update(0.1);
  EXPECT_DOUBLE_EQ(m_decoder->GetClock(), 0.1);
  EXPECT_FALSE(m_decoder->GetIsPlaying());
  // A paused narration holds a playing one.
  m_decoder->Play();
  m_presenter->narration = NarrationAudio::Paused;
  for (int frame = 0; frame < 3; ++frame) m_decoder->Update(0.1);
  EXPECT_DOUBLE_EQ(m_decoder->GetClock(), 0.1);
  m_presenter->narration = NarrationAudio::Playing;
  m_decoder->Stop();
  // The clock does not advance without a decoded picture, so the single step below would be lost
  // if the queue were still empty.
  ASSERT_TRUE(
      testing_support::WaitUntil([&] { return Access::QueuedPictures(*m_decoder) > 0; }, 5000ms, "decoding ahead"));
  m_decoder->Update(0.1);
  EXPECT_DOUBLE_EQ(m_decoder->GetClock(), 0.2);
}

TEST_F(MP4DecoderTest, TheClockStandsStillWhileNoPictureIsDecoded) {
  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  FirstPicture();
  m_decoder->Play();
  {
    // Holding the decode lock keeps the decode thread from filling the emptied queues during the
    // three steps. The scope must end before StepWhile, which needs decoding to go on.
    std::lock_guard<std::mutex> decoding(Access::DecodeLock(*m_decoder));
    Access::EmptyQueues(*m_decoder);
    for (int frame = 0; frame < 3; ++frame) m_decoder->Update(0.1);
    EXPECT_EQ(m_decoder->GetClock(), 0.0);
  }
  ASSERT_TRUE(StepWhile(0.01, [&] { return m_decoder->GetClock() > 0.0; }));
}

// The clock stands still once the only picture is shown, so the sound is
// not taken: decoding stops at kSoundAheadSeconds of it rather than
// queueing all 100 s.
TEST_F(MP4DecoderTest, SoundOutlastingThePicturesIsQueuedOnlySoFarAhead) {
  ASSERT_TRUE(m_decoder->Open(File("cover.mp4").c_str()));
  m_decoder->Play();
  // Mono 16-bit sound at 8000 samples a second is 16000 bytes a second, so all 100 s would come to
  // about 1.6 million bytes.
  const size_t bytesPerSecond = 8000 * 2;
  const auto limit = static_cast<size_t>(MP4Decoder::kSoundAheadSeconds * bytesPerSecond);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Access::QueuedSoundBytes(*m_decoder) >= limit; }, 10000ms,
                                         "the sound queue filling"));
  // The pauses add up to at least half a second of real time, in which a decoder that ignored the
  // limit could go on queueing sound.
  for (int frame = 0; frame < 50; ++frame) {
    m_decoder->Update(0.02);
    std::this_thread::sleep_for(10ms);
  }
  // One AAC frame (1024 samples) past the limit at most.
  EXPECT_LE(Access::QueuedSoundBytes(*m_decoder), limit + 1024 * 2);
  EXPECT_TRUE(m_decoder->IsOpen());
}

TEST_F(MP4DecoderTest, UpdateNeverWaitsForTheDecodeThread) {
  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  FirstPicture();
  m_decoder->Play();
  std::promise<void> held;
  std::promise<void> release;
  // The lock is held by another thread because a std::mutex must not be locked, or even tried,
  // again by the thread that owns it.
  std::thread decodeSide([&] {
    std::lock_guard<std::mutex> queue(Access::QueueLock(*m_decoder));
    held.set_value();
    release.get_future().wait();
  });
  // Waits until the lock is really held; otherwise Update might find it free and the test would
  // prove nothing.
  held.get_future().wait();
  const size_t shown = m_presenter->shown.size();
  const auto start = std::chrono::steady_clock::now();
  // The lock is released only after this returns, so an Update that blocked on it would hang the
  // test rather than fail it. The time limit below catches shorter waits.
  m_decoder->Update(0.04);
  const auto took = std::chrono::steady_clock::now() - start;
  release.set_value();
  decodeSide.join();
  EXPECT_LT(took, 1ms);
  EXPECT_DOUBLE_EQ(m_decoder->GetClock(), 0.04) << "the clock moves before the queue is tried";
  EXPECT_EQ(m_presenter->shown.size(), shown);
}

TEST_F(MP4DecoderTest, FailuresShowTheirNoticeForFiveSecondsAndLeaveTheDecoderClosed) {
  const fs::path folder = s_files->Folder();
  const struct {
    // The prompts join the decoder's own words with the error text of the system or of FFmpeg, so
    // they must match to the letter.
    std::string path;
    const char* prompt;
  } cases[] = {
      {(folder / "missing.mp4").string(), "Could not open file: No such file or directory"},
      {File("sound.m4a"), "Could not find video stream"},
      {m_scratch.WriteFile("noise.mp4", std::string(4096, 'x')).string(),
       "Could not open file: Invalid data found when processing input"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    m_presenter->prompts.clear();
    // Opens a good file first, so that each failure also has to close a video that was open.
    ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
    EXPECT_FALSE(m_decoder->Open(c.path.c_str()));
    EXPECT_FALSE(m_decoder->IsOpen());
    EXPECT_FALSE(m_decoder->Play());
    ASSERT_EQ(m_presenter->prompts.size(), 1u);
    EXPECT_EQ(m_presenter->prompts[0], c.prompt);
    EXPECT_EQ(m_presenter->promptSeconds, 5.0f);
    EXPECT_EQ(Access::QueuedPictures(*m_decoder), 0u);
  }
}

// A listening loopback socket that tells whether anyone connected.
class LoopbackListener {
 public:
  LoopbackListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then reads it back.
    // If any step fails, m_port remains 0, and the test checks for that.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(m_socket, 4) == 0 &&
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      m_port = ntohs(address.sin_port);
    }
  }
  ~LoopbackListener() { ::close(m_socket); }
  int Port() const { return m_port; }
  bool WasContacted() const {
    // A listening socket becomes readable when a connection waits to be accepted. Nothing here
    // accepts, so a connection made earlier still shows, and the timeout of 0 makes this a pure
    // check. poll skips a negative descriptor and would report no contact, so check Port first.
    pollfd waiting{m_socket, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
  }

 private:
  int m_socket = -1;
  int m_port = 0;
};

TEST_F(MP4DecoderTest, AFileNamingOtherFilesOrAddressesDoesNotOpen) {
  LoopbackListener server;
  ASSERT_GT(server.Port(), 0);
  testing_support::TempFolder folder;
  // The list's target really exists beside it, so a refusal cannot come from a missing file.
  // Opening this copy at the end shows that it is a playable video.
  fs::copy_file(s_files->Get("still.mp4"), folder / "part.mp4");
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/part.ts";
  const fs::path lists[] = {
      folder.WriteFile("list.ffconcat", "ffconcat version 1.0\nfile part.mp4\n"),
      folder.WriteFile("list.m3u8", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + url +
                                        "\n#EXT-X-ENDLIST\n"),
  };
  for (const fs::path& list : lists) {
    SCOPED_TRACE(list.filename().string());
    EXPECT_FALSE(m_decoder->Open(list.string().c_str()));
    EXPECT_FALSE(m_decoder->IsOpen());
    // Thumbnails take a path of their own, so they are held to the same refusal as Open.
    EXPECT_FALSE(m_decoder->GetThumbnail(list.string().c_str()).Valid());
  }
  EXPECT_FALSE(server.WasContacted());
  // The file itself opens as usual.
  EXPECT_TRUE(m_decoder->Open((folder / "part.mp4").string().c_str()));
}

TEST_F(MP4DecoderTest, AThumbnailIsTheFirstPictureOfTheLastVideoStreamAtItsOwnSize) {
  // The first stream is red and the second blue, so a blue thumbnail shows that the last stream
  // was chosen.
  const Raster blue = m_decoder->GetThumbnail(File("two-streams.mp4").c_str());
  ASSERT_TRUE(blue.Valid());
  EXPECT_EQ(blue.GetDataType(), Raster::RGBA8);
  EXPECT_EQ(blue.GetSize(), glm::ivec3(32, 24, 1));
  EXPECT_LT(Pixel(blue, 16, 12)[0], 60);
  EXPECT_GT(Pixel(blue, 16, 12)[2], 200);
  // Bottom-up at the video's own size, not on the canvas; a one-picture
  // file has one too.
  const Raster tall = m_decoder->GetThumbnail(File("tall.mp4").c_str());
  ASSERT_EQ(tall.GetSize(), glm::ivec3(1080, 1920, 1));
  EXPECT_GT(Pixel(tall, 540, 1919)[0], 200);
  EXPECT_GT(Pixel(tall, 540, 0)[2], 200);
  // No picture, no thumbnail; and it leaves the decoder as it was.
  EXPECT_FALSE(m_decoder->GetThumbnail(File("sound.m4a").c_str()).Valid());
  EXPECT_FALSE(m_decoder->GetThumbnail((s_files->Folder() / "missing.mp4").string().c_str()).Valid());
  // No file was ever opened in this test, so the thumbnails must not have opened one, and their
  // failures must show no notice.
  EXPECT_FALSE(m_decoder->IsOpen());
  EXPECT_TRUE(m_presenter->prompts.empty());
}

TEST_F(MP4DecoderTest, AVideoWithoutSoundOpensAndSaysSo) {
  ASSERT_TRUE(m_decoder->Open(File("still.mp4").c_str()));
  // Missing sound goes only to the log: the file still plays, so the viewer gets no prompt.
  EXPECT_TRUE(m_log.Contains("Could not find audio stream")) << m_log.Text();
  EXPECT_TRUE(m_presenter->prompts.empty());
}

// The sound as the loudspeakers would get it: the track's own rate in
// 16-bit buffers of one or two channels, the 440 Hz tone intact, also from
// channels whose header names no layout.
TEST_F(MP4DecoderTest, TheSoundPlaysInStepWithTheClockMonoOrStereo) {
  const struct {
    const char* file;
    int channels;
  } cases[] = {{"stereo.mp4", 2}, {"mono.mp4", 1}, {"surround.mp4", 2}, {"twelve-channels.mkv", 2}};
  constexpr int kRate = 48000;
  constexpr double kStep = 0.01;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Set up before the decoder so that its sound goes to this device, and, being declared first,
    // destroyed after it.
    audio_fixtures::OpenALLoopback output(kRate);
    ASSERT_TRUE(output.Valid());
    // A decoder without a presenter must still decode, run its clock and play sound.
    MP4Decoder decoder(nullptr);
    ASSERT_TRUE(decoder.Open(File(c.file).c_str()));
    decoder.Play();
    // Decoded ahead by the capacity: 1.48 s of pictures and their sound.
    ASSERT_TRUE(
        testing_support::WaitUntil([&] { return Access::QueuedPictures(decoder) == 37; }, 5000ms, "decoding ahead"));
    // 120 steps of 0.01 s play 1.2 s, less than the 1.48 s decoded beforehand, so the sound cannot
    // run dry although the loop runs faster than real time. Each step renders 48000 * 0.01 = 480
    // sample frames, keeping device and clock level.
    for (int step = 0; step < 120; ++step) {
      decoder.Update(kStep);
      output.Render(static_cast<int>(kRate * kStep));
    }
    // The device is the test's own: every buffer it holds is the video's.
    ALint channels = 0, bits = 0, frequency = 0;
    // Probes low buffer names, as the decoder does not hand out its own. The variables keep the
    // values of the last buffer found, or zero if there was none, which fails the checks below.
    for (ALuint buffer = 1; buffer < 64; ++buffer) {
      if (!alIsBuffer(buffer)) continue;
      alGetBufferi(buffer, AL_CHANNELS, &channels);
      alGetBufferi(buffer, AL_BITS, &bits);
      alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    }
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(bits, 16);
    // The buffers keep the track's 44100 Hz although the device runs at 48000, which leaves the
    // resampling to OpenAL.
    EXPECT_EQ(frequency, 44100);
    const auto [first, last] = audio_fixtures::SoundSpan(output.Output());
    // At least a second of sound is needed: the window measured next starts 4800 samples in and is
    // 38400 long, so it ends at 43200, inside these 48000. Starting late also leaves out the onset
    // of the tone.
    ASSERT_GT(last, first + kRate);
    EXPECT_NEAR(CrossingFrequency(output.Output(), first + kRate / 10, 4 * kRate / 5, kRate), 440.0, 2.0);
  }
}

}  // namespace
