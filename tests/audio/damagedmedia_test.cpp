// Damaged and hostile media files: an MP4 that ffmpeg writes, cut short,
// with random bytes in each box of its moov and with lying sizes and
// offsets, goes to the video decoder and its thumbnailer in a child
// process each, so that an abort shows as a signal rather than ending the
// suite; every damaged file is refused with a line naming it or decodes
// what it still holds, never a signal or a hang. Sound files that name
// other files (an HLS playlist, a concat list, an address) open nothing
// but themselves. Sound whose header lies about its rate or channels, or
// whose frames are stamped back in time or change their form partway, is
// refused, fails the operation, or plays and is read as its frames are,
// never aborting or reading past a frame. A sound packet the decoder
// refuses costs its own sound only; damaged pictures and packets are
// reported in one line per reading, not one each.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio/audiocapturesink.h"
#include "audio/audiofixtures.h"
#include "audio/audioplayer.h"
#include "audio/mediainput.h"
#include "audio/mp3utils.h"
#include "audio/mp4decoder.h"
#include "audio/openalloopback.h"
#include "audio/videopresenter.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/waituntil.h"

namespace {

namespace fs = boost::filesystem;
using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

Bytes ReadAll(const fs::path& file) {
  std::ifstream in(file.string(), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteAll(const fs::path& file, const Bytes& bytes) {
  std::ofstream out(file.string(), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t BigEndian32(const Bytes& bytes, size_t at) {
  return uint32_t{bytes[at]} << 24 | uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
}

void PutBigEndian32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// One box of an MP4: where it starts, its whole size, its payload's start.
struct Box {
  std::string type;
  size_t start = 0;
  size_t size = 0;
  size_t payload = 0;
};

// Every box inside [begin, end), walking into the containers of the moov
// and into the sample entries of stsd (where avcC and esds live).
void WalkBoxes(const Bytes& file, size_t begin, size_t end, std::vector<Box>& boxes) {
  static const std::vector<std::string> containers = {"moov", "trak", "mdia", "minf", "stbl", "dinf", "edts", "udta"};
  for (size_t at = begin; at + 8 <= end;) {
    Box box{std::string(reinterpret_cast<const char*>(&file[at + 4]), 4), at, BigEndian32(file, at), at + 8};
    if (box.size < 8 || at + box.size > end) return;
    boxes.push_back(box);
    if (std::find(containers.begin(), containers.end(), box.type) != containers.end()) {
      WalkBoxes(file, box.payload, at + box.size, boxes);
    } else if (box.type == "stsd") {
      // Version, flags and entry count; then each sample entry has its own
      // fixed fields before its child boxes: 78 bytes for video, 28 for sound.
      for (size_t entry = box.payload + 8; entry + 8 <= at + box.size;) {
        const size_t entrySize = BigEndian32(file, entry);
        if (entrySize < 8 || entry + entrySize > at + box.size) break;
        const std::string kind(reinterpret_cast<const char*>(&file[entry + 4]), 4);
        boxes.push_back(Box{kind, entry, entrySize, entry + 8});
        const size_t fixed = kind == "avc1" ? 78 : kind == "mp4a" ? 28 : entrySize;
        WalkBoxes(file, entry + 8 + fixed, entry + entrySize, boxes);
        entry += entrySize;
      }
    }
    at += box.size;
  }
}

// The moov itself, then every box inside it.
std::vector<Box> MoovBoxes(const Bytes& file) {
  std::vector<Box> top;
  WalkBoxes(file, 0, file.size(), top);
  for (const Box& box : top) {
    if (box.type != "moov") continue;
    std::vector<Box> boxes = {box};
    WalkBoxes(file, box.payload, box.start + box.size, boxes);
    return boxes;
  }
  return {};
}

// The `nth` box of that type (0: the first), in the order of the file.
const Box* Find(const std::vector<Box>& boxes, const std::string& type, int nth = 0) {
  for (const Box& box : boxes) {
    if (box.type == type && nth-- == 0) return &box;
  }
  return nullptr;
}

// Where the first FLAC stream header (STREAMINFO) of the bytes starts:
// after the "fLaC" marker and its block header; 0 when there is none.
size_t StreamInfoAt(const Bytes& bytes) {
  const std::string marker = "fLaC";
  const auto found = std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
  const size_t at = static_cast<size_t>(found - bytes.begin()) + 8;
  return found != bytes.end() && at + 34 <= bytes.size() ? at : 0;
}

// The header's channel count, less one, is in bits 3 to 1 of its byte 12.
void PutStreamInfoChannels(Bytes& bytes, size_t streamInfo, int channels) {
  uint8_t& packed = bytes[streamInfo + 12];
  packed = static_cast<uint8_t>((packed & 0xf1) | (channels - 1) << 1);
}

// A Matroska element number (ID, keeping its length marker) or size
// (without it) at `at`; `length` becomes its byte count.
uint64_t ReadEbmlNumber(const Bytes& file, size_t at, bool keepMarker, size_t& length) {
  length = 1;
  while (length < 8 && (file[at] & (0x80 >> (length - 1))) == 0) ++length;
  uint64_t value = keepMarker ? file[at] : file[at] & (0xff >> length);
  for (size_t i = 1; i < length; ++i) value = value << 8 | file[at + i];
  return value;
}

// Where the payloads of the SimpleBlocks of a Matroska file's first
// cluster start: each holds the track number, a 16-bit time relative to
// the cluster's, flags, then the frame.
std::vector<size_t> FirstClusterBlocks(const Bytes& file) {
  const Bytes cluster = {0x1f, 0x43, 0xb6, 0x75};
  const auto found = std::search(file.begin(), file.end(), cluster.begin(), cluster.end());
  std::vector<size_t> blocks;
  if (found == file.end()) return blocks;
  size_t length = 0;
  size_t at = static_cast<size_t>(found - file.begin()) + 4;
  const uint64_t size = ReadEbmlNumber(file, at, false, length);
  at += length;
  const size_t end = static_cast<size_t>(std::min<uint64_t>(file.size(), at + size));
  while (at + 8 < end) {
    size_t idLength = 0;
    size_t sizeLength = 0;
    const uint64_t id = ReadEbmlNumber(file, at, true, idLength);
    const uint64_t elementSize = ReadEbmlNumber(file, at + idLength, false, sizeLength);
    const size_t payload = at + idLength + sizeLength;
    if (id == 0xa3) blocks.push_back(payload);
    at = payload + static_cast<size_t>(elementSize);
  }
  return blocks;
}

struct CountingPresenter : VideoPresenter {
  explicit CountingPresenter(int& shown) : shown(shown) {}
  void DisplayRaster(const Raster& picture) override { shown += picture.Valid(); }
  int& shown;
};

enum Outcome {
  kPlayed = 0,
  kRefusedNamingIt = 1,
  kRefusedSilently = 2,
  kSignal = 3,
  kHung = 4,
  kOpenedShowingNothing = 5,
  kThumbnailDisagrees = 6
};

const char* OutcomeName(int outcome) {
  static const char* const names[] = {"played",
                                      "refused naming the file",
                                      "refused without a word",
                                      "a signal",
                                      "a hang",
                                      "opened but showed no picture",
                                      "a thumbnail where playback refused, or none where it played"};
  return outcome >= 0 && outcome <= kThumbnailDisagrees ? names[outcome] : "an unknown exit";
}

// Runs `body` in a child and returns its exit code, kSignal when it died
// of one, kHung when it outlived `limit` (it is then killed).
int RunInChild(const std::function<int()>& body, std::chrono::seconds limit) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return kHung;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignal;
}

// Opens the file in a child: thumbnail, open, and 200 steps of playback.
// The child exits with the Outcome: played when it opened, showed pictures
// and had a thumbnail; refused naming it when it did not open, had no
// thumbnail and a line named the file.
int TryInChild(const fs::path& file) {
  return RunInChild(
      [&] {
        testing_support::LogCapture log;
        int shown = 0;
        MP4Decoder decoder(std::make_unique<CountingPresenter>(shown));
        const bool thumbnail = decoder.GetThumbnail(file.c_str()).Valid();
        if (decoder.Open(file.c_str())) {
          decoder.Play();
          for (int step = 0; step < 200; ++step) {
            decoder.Update(0.02);
            std::this_thread::sleep_for(1ms);
          }
          return !thumbnail ? kThumbnailDisagrees : shown > 0 ? kPlayed : kOpenedShowingNothing;
        }
        if (thumbnail) return kThumbnailDisagrees;
        return log.Contains(file.string()) ? kRefusedNamingIt : kRefusedSilently;
      },
      60s);
}

class DamagedMP4Test : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = new testing_support::TempFolder;
    s_good = *s_folder / "good.mp4";
    ASSERT_TRUE(audio_fixtures::RunFFmpeg(
        "-f lavfi -i testsrc2=s=64x48:r=25:d=1 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 "
        "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac '" +
        s_good.string() + "'"));
    // The same with its moov first, as files made for streaming are: a cut
    // keeps the sample tables and loses the samples they list.
    s_streaming = *s_folder / "streaming.mp4";
    ASSERT_TRUE(audio_fixtures::RunFFmpeg("-i '" + s_good.string() + "' -c copy -movflags +faststart '" +
                                          s_streaming.string() + "'"));
  }
  static void TearDownTestSuite() {
    delete s_folder;
    s_folder = nullptr;
  }

  // Writes the damaged copy and says what became of it.
  int Try(const std::string& name, const Bytes& bytes) {
    const fs::path file = *s_folder / (name + ".mp4");
    WriteAll(file, bytes);
    if (std::getenv("KEEP")) WriteAll(fs::path(std::getenv("KEEP")) / (name + ".mp4"), bytes);
    return TryInChild(file);
  }

  static inline testing_support::TempFolder* s_folder = nullptr;
  static inline fs::path s_good;
  static inline fs::path s_streaming;
};

TEST_F(DamagedMP4Test, TheGoodFilesPlayInTheSameHarness) {
  EXPECT_EQ(TryInChild(s_good), kPlayed);
  EXPECT_EQ(TryInChild(s_streaming), kPlayed);
}

// The first file's moov is at the end (ffmpeg's default), so any cut loses
// it; the streaming file keeps its tables, which then list samples past
// the end.
TEST_F(DamagedMP4Test, ACutFileIsRefusedNamingIt) {
  for (const fs::path& file : {s_good, s_streaming}) {
    const Bytes whole = ReadAll(file);
    for (const int percent : {5, 50, 95}) {
      const std::string name = file.stem().string() + "-cut" + std::to_string(percent);
      SCOPED_TRACE(name);
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * percent / 100));
      const int outcome = Try(name, cut);
      EXPECT_EQ(outcome, kRefusedNamingIt) << OutcomeName(outcome);
    }
  }
}

TEST_F(DamagedMP4Test, RandomBytesInAnyBoxOfTheMoovNeverAbortOrHang) {
  const Bytes good = ReadAll(s_good);
  const std::vector<Box> boxes = MoovBoxes(good);
  ASSERT_NE(Find(boxes, "avcC"), nullptr);
  ASSERT_NE(Find(boxes, "stco"), nullptr);
  std::mt19937 random(169);
  int refused = 0;
  for (const Box& box : boxes) {
    // 32 random bytes at the payload's start, and once more at its middle.
    for (const size_t at : {box.payload, box.payload + (box.size - 8) / 2}) {
      Bytes damaged = good;
      const size_t end = std::min(box.start + box.size, at + 32);
      for (size_t i = at; i < end; ++i) damaged[i] = static_cast<uint8_t>(random());
      const std::string name = box.type + "-" + std::to_string(at);
      SCOPED_TRACE(name);
      const int outcome = Try(name, damaged);
      EXPECT_TRUE(outcome == kPlayed || outcome == kRefusedNamingIt) << OutcomeName(outcome);
      refused += outcome == kRefusedNamingIt;
    }
  }
  // The damage is seen, not merely survived.
  EXPECT_GT(refused, 0);
}

// Tables that point outside the file, or at bytes where no picture is, are
// refused; lies that leave every sample in place, and a damaged picture
// the decoder passes over, play (thumbnail and playback alike).
TEST_F(DamagedMP4Test, LyingTablesAreRefusedAndFilesThatStillDecodePlay) {
  const Bytes good = ReadAll(s_good);
  const std::vector<Box> boxes = MoovBoxes(good);
  // The video's track comes first (ffmpeg writes it so), the sound's second.
  const auto lie = [&](const std::string& type, int nth, size_t offset, uint32_t value) {
    Bytes damaged = good;
    const Box* box = Find(boxes, type, nth);
    EXPECT_NE(box, nullptr) << type;
    if (box != nullptr) PutBigEndian32(damaged, box->start + offset, value);
    return damaged;
  };
  // The offset of an entry of stco (after version, flags and the count)
  // and of stsz (after those and the fixed sample size); -1: the last.
  const auto entry = [&](const std::string& type, int nth, size_t first, int index) {
    const Box* box = Find(boxes, type, nth);
    EXPECT_NE(box, nullptr) << type;
    const size_t count = box != nullptr ? BigEndian32(good, box->start + first - 4) : 0;
    return first + 4 * (index >= 0 ? static_cast<size_t>(index) : count - 1);
  };
  // The second picture's first NAL unit length, where the video's first
  // chunk holds more than one picture (stsc's first entry says).
  const Box* stsc = Find(boxes, "stsc");
  const Box* stco = Find(boxes, "stco");
  const Box* stsz = Find(boxes, "stsz");
  ASSERT_TRUE(stsc != nullptr && stco != nullptr && stsz != nullptr);
  ASSERT_GE(BigEndian32(good, stsc->start + 20), 2u);
  Bytes secondPictureDamaged = good;
  PutBigEndian32(secondPictureDamaged, BigEndian32(good, stco->start + 16) + BigEndian32(good, stsz->start + 20),
                 0xffffffff);
  const uint32_t pastEnd = static_cast<uint32_t>(good.size() + 100000);
  const uint32_t wholeFile = static_cast<uint32_t>(good.size());
  const struct {
    const char* name;
    Bytes bytes;
    Outcome expected;
  } cases[] = {
      // Chunk offsets past the end of the file: the video's first and last
      // (the first pictures still decode), the sound's first.
      {"stco-past-end", lie("stco", 0, entry("stco", 0, 16, 0), pastEnd), kRefusedNamingIt},
      {"stco-last-past-end", lie("stco", 0, entry("stco", 0, 16, -1), pastEnd), kRefusedNamingIt},
      {"sound-stco-past-end", lie("stco", 1, entry("stco", 1, 16, 0), pastEnd), kRefusedNamingIt},
      // A chunk at the file's start, where its first box's header is: the
      // video's first, its last (the pictures before it decode) and the
      // sound's last. The demuxer reads an offset of 2^63 or more (co64)
      // as this one.
      {"stco-at-start", lie("stco", 0, entry("stco", 0, 16, 0), 0), kRefusedNamingIt},
      {"stco-last-at-start", lie("stco", 0, entry("stco", 0, 16, -1), 0), kRefusedNamingIt},
      {"sound-stco-last-at-start", lie("stco", 1, entry("stco", 1, 16, -1), 0), kRefusedNamingIt},
      // The sound's chunk table holds no chunk (its count 0) while its
      // sample sizes list every sample: the video would play silent.
      {"sound-stco-none", lie("stco", 1, 12, 0), kRefusedNamingIt},
      // Every sample claims 2 GB (stsz's fixed sample size); the last
      // picture the size of the whole file; a sample count of four billion.
      {"stsz-size", lie("stsz", 0, 12, 0x7fffffff), kRefusedNamingIt},
      {"stsz-last-size", lie("stsz", 0, entry("stsz", 0, 20, -1), wholeFile), kRefusedNamingIt},
      {"stsz-count", lie("stsz", 0, 16, 0xffffffff), kRefusedNamingIt},
      // The sample description runs past its parents and the file: the
      // demuxer finds no picture format in what follows it.
      {"stsd-size", lie("stsd", 0, 0, 0x7ffffff0), kRefusedNamingIt},
      // The moov, the last box, claims more than the file holds; the
      // decoder setup claims more than its sample entry: what they hold is
      // intact, every picture and sound decodes as in the good file.
      {"moov-size", lie("moov", 0, 0, 0xfffffff0), kPlayed},
      {"avcC-size", lie("avcC", 0, 0, 0x7ffffff0), kPlayed},
      // A picture of 0 x 0 and of 65535 x 65535 in the sample entry: the
      // stream's own parameter sets say 64 x 48, which is what decodes.
      {"avc1-zero", lie("avc1", 0, 32, 0), kPlayed},
      {"avc1-huge", lie("avc1", 0, 32, 0xffffffff), kPlayed},
      // The video's track claims the rest of the moov: it is read as ending
      // where the sound's track starts, and both play.
      {"trak-size", lie("trak", 0, 0, 0x7ffffff0), kPlayed},
      // A picture the decoder refuses is passed over, by the thumbnail too.
      {"second-picture-damaged", secondPictureDamaged, kPlayed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int outcome = Try(c.name, c.bytes);
    EXPECT_EQ(outcome, c.expected) << OutcomeName(outcome);
  }
}

// Plays the video for a second of its clock in a child, the sound going
// to a loopback device: kPlayed when half a second or more was heard.
int HearVideoInChild(const fs::path& file) {
  return RunInChild(
      [&] {
        audio_fixtures::OpenALLoopback output(48000);
        MP4Decoder decoder(nullptr);
        if (!decoder.Open(file.c_str())) return kRefusedSilently;
        decoder.Play();
        // The clock waits for pictures: steps until it has run a second.
        for (int step = 0; step < 1000 && decoder.GetClock() < 1.0; ++step) {
          decoder.Update(0.01);
          output.Render(480);
          std::this_thread::sleep_for(2ms);
        }
        const auto [first, last] = audio_fixtures::SoundSpan(output.Output());
        return last >= first + 24000 ? kPlayed : kOpenedShowingNothing;
      },
      60s);
}

// A FLAC track's header (STREAMINFO) names the channels the decoder opens
// with; frames of other channels reach the resampler, which then reads
// them as laid out by the header unless it is made anew for them. The
// track's frames are mono and play as such whatever the header says.
TEST(DamagedVideoSound, FramesOfOtherChannelsThanTheHeaderNamesPlay) {
  testing_support::TempFolder folder;
  const fs::path good = folder / "good.mkv";
  ASSERT_TRUE(audio_fixtures::RunFFmpeg(
      "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 "
      "-c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a flac '" +
      good.string() + "'"));
  const Bytes bytes = ReadAll(good);
  const size_t streamInfo = StreamInfoAt(bytes);
  ASSERT_NE(streamInfo, 0u);
  EXPECT_EQ(HearVideoInChild(good), kPlayed);
  for (const int channels : {2, 8}) {
    SCOPED_TRACE(channels);
    Bytes lying = bytes;
    PutStreamInfoChannels(lying, streamInfo, channels);
    const fs::path file = folder / ("channels" + std::to_string(channels) + ".mkv");
    WriteAll(file, lying);
    EXPECT_EQ(HearVideoInChild(file), kPlayed);
  }
}

// What the demuxer finds in a file: each stream's kind and every sample's
// place in the file.
struct DemuxedStream {
  AVMediaType type;
  std::vector<std::pair<int64_t, int>> samples;
  bool operator==(const DemuxedStream& other) const { return type == other.type && samples == other.samples; }
};

std::vector<DemuxedStream> DemuxedStreams(const fs::path& file) {
  MediaInput input;
  std::vector<DemuxedStream> streams;
  if (input.Open(file.c_str()) < 0 || !MediaInput::StreamFactsRefusal(input.Get()).empty()) return streams;
  for (unsigned index = 0; index < input.Get()->nb_streams; ++index) {
    AVStream* stream = input.Get()->streams[index];
    DemuxedStream demuxed{stream->codecpar->codec_type, {}};
    for (int sample = 0; sample < avformat_index_get_entries_count(stream); ++sample) {
      const AVIndexEntry* entry = avformat_index_get_entry(stream, sample);
      demuxed.samples.emplace_back(entry->pos, entry->size);
    }
    streams.push_back(demuxed);
  }
  return streams;
}

// A track box whose size runs over the track after it (past the file, or
// just over the next track) is read as ending where that track starts, as
// other players read it: the sound keeps every sample of the good file,
// and the fix is logged naming the file. The good file is read unfixed.
TEST_F(DamagedMP4Test, ATrackWhoseSizeRunsOverTheNextTrackKeepsTheTrackItCovers) {
  const Bytes good = ReadAll(s_good);
  const std::vector<Box> boxes = MoovBoxes(good);
  const Box* video = Find(boxes, "trak", 0);
  const Box* sound = Find(boxes, "trak", 1);
  ASSERT_TRUE(video != nullptr && sound != nullptr);
  testing_support::LogCapture goodLog;
  const std::vector<DemuxedStream> expected = DemuxedStreams(s_good);
  ASSERT_EQ(expected.size(), 2u);
  EXPECT_EQ(expected[1].type, AVMEDIA_TYPE_AUDIO);
  EXPECT_FALSE(goodLog.Contains("track box")) << goodLog.Text();
  for (const uint32_t size : {0x7ffffff0u, static_cast<uint32_t>(video->size + sound->size)}) {
    SCOPED_TRACE(size);
    Bytes damaged = good;
    PutBigEndian32(damaged, video->start, size);
    const fs::path file = *s_folder / "trak-over-sound.mp4";
    WriteAll(file, damaged);
    testing_support::LogCapture log;
    EXPECT_EQ(DemuxedStreams(file), expected);
    EXPECT_TRUE(log.Contains(file.string() + ": the track box at byte " + std::to_string(video->start) +
                             " claims a size that runs over the next track; read as " +
                             std::to_string(video->size) + " bytes"))
        << log.Text();
  }
}

// Watches one file for being opened or read.
class AccessWatch {
 public:
  explicit AccessWatch(const fs::path& file) {
    m_fd = inotify_init1(IN_NONBLOCK);
    m_watch = inotify_add_watch(m_fd, file.c_str(), IN_OPEN | IN_ACCESS);
  }
  ~AccessWatch() { close(m_fd); }
  bool Armed() const { return m_fd >= 0 && m_watch >= 0; }
  bool WasTouched() const {
    alignas(inotify_event) char events[4096];
    return read(m_fd, events, sizeof events) > 0;
  }

 private:
  int m_fd = -1;
  int m_watch = -1;
};

// What the narration player and the presentation conversion open a track
// with; run in a child with a time limit, as a live playlist would wait.
int OpenTrackInChild(const fs::path& track) {
  return RunInChild(
      [&] {
        AVFormatContext* format = nullptr;
        AVCodecContext* decoder = nullptr;
        const bool opened = MP3Utils::OpenInputFile(track.c_str(), &format, &decoder);
        MP3Utils::CloseInputFile(&format, &decoder);
        return opened ? kPlayed : kRefusedSilently;
      },
      30s);
}

// The narration's player opens the track and plays a second of it.
int PlayTrackInChild(const fs::path& track) {
  return RunInChild(
      [&] {
        audio_fixtures::OpenALLoopback output(48000);
        AudioPlayer player;
        if (!player.Open(track.c_str())) return kRefusedSilently;
        player.Play();
        for (int step = 0; step < 100; ++step) {
          player.Update(0.01);
          output.Render(480);
        }
        return kPlayed;
      },
      30s);
}

TEST(HostileSoundTrack, APlaylistAConcatListOrAnAddressOpensNothingElseAndNeverWaits) {
  testing_support::TempFolder folder;
  const fs::path secret = folder / "secret.wav";
  audio_fixtures::WriteTone(secret, 440.0, 0.5);
  const std::string target = secret.string();
  const struct {
    const char* name;
    std::string text;
  } tracks[] = {
      {"ended.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + target + "\n#EXT-X-ENDLIST\n"},
      // Without its end tag a playlist is live: a reader would wait for more.
      {"live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + target + "\n"},
      {"list.ffconcat", "ffconcat version 1.0\nfile '" + target + "'\n"},
      {"address.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nfile://" + target + "\n#EXT-X-ENDLIST\n"},
      // Named .mp3, as a narration's track is.
      {"playlist.mp3", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + target + "\n"},
  };
  for (const auto& track : tracks) {
    SCOPED_TRACE(track.name);
    const fs::path file = folder.WriteFile(track.name, track.text);
    AccessWatch watch(secret);
    ASSERT_TRUE(watch.Armed());
    EXPECT_EQ(OpenTrackInChild(file), kRefusedSilently);
    EXPECT_FALSE(watch.WasTouched());
  }
  // A FIFO would block the opener; a device never ends.
  const fs::path fifo = folder / "fifo.mp3";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(OpenTrackInChild(fifo), kRefusedSilently);
  EXPECT_EQ(OpenTrackInChild("/dev/zero"), kRefusedSilently);
  // The tone itself opens.
  EXPECT_EQ(OpenTrackInChild(secret), kPlayed);
}

// A header that claims a rate of a few hertz would abort the process in
// the tempo filter; one of billions of hertz is no sound either. A WAV is
// read at its header's rate; a FLAC's decoder opens at the rate of its
// stream header (STREAMINFO) whatever its frames say.
TEST(HostileSoundTrack, ASampleRateOfAFewHertzOrOfBillionsIsRefused) {
  testing_support::TempFolder folder;
  const fs::path wav = folder / "tone.wav";
  const fs::path flac = folder / "tone.flac";
  audio_fixtures::WriteTone(wav, 440.0, 0.5, 8000);
  audio_fixtures::WriteTone(flac, 440.0, 0.5, 44100);
  const Bytes goodWav = ReadAll(wav);
  const Bytes goodFlac = ReadAll(flac);
  const std::string fmt = "fmt ";
  const size_t header =
      static_cast<size_t>(std::search(goodWav.begin(), goodWav.end(), fmt.begin(), fmt.end()) - goodWav.begin());
  ASSERT_LT(header + 16, goodWav.size());
  ASSERT_EQ(std::string(goodFlac.begin(), goodFlac.begin() + 4), "fLaC");
  // The rate, then the bytes a second, little-endian, after the format
  // tag and the channel count.
  const auto wavAt = [&](uint32_t rate) {
    Bytes lying = goodWav;
    for (int i = 0; i < 4; ++i) lying[header + 12 + i] = static_cast<uint8_t>(rate >> (8 * i));
    return lying;
  };
  // STREAMINFO follows the marker and its block header; the rate is its
  // 20 bits from byte 10, before the channels and the sample size.
  const auto flacAt = [&](uint32_t rate) {
    Bytes lying = goodFlac;
    lying[18] = static_cast<uint8_t>(rate >> 12);
    lying[19] = static_cast<uint8_t>(rate >> 4);
    lying[20] = static_cast<uint8_t>((rate & 0xf) << 4 | (lying[20] & 0xf));
    return lying;
  };
  const struct {
    std::string name;
    Bytes bytes;
  } cases[] = {
      {"rate1.wav", wavAt(1)},         {"rate23.wav", wavAt(23)},     {"rate2147483647.wav", wavAt(0x7fffffff)},
      {"rate1.flac", flacAt(1)},       {"rate999.flac", flacAt(999)}, {"rate1048575.flac", flacAt(0xfffff)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = folder / c.name;
    WriteAll(file, c.bytes);
    EXPECT_EQ(OpenTrackInChild(file), kRefusedSilently);
    EXPECT_EQ(PlayTrackInChild(file), kRefusedSilently);
  }
  EXPECT_EQ(PlayTrackInChild(wav), kPlayed);
  EXPECT_EQ(PlayTrackInChild(flac), kPlayed);
}

// A sound frame whose container stamps it back in time (here to the start
// of its cluster): trimming and mixing cut and mix by time, and the
// muxer refuses time that goes back. The frame follows the one before it,
// and the result holds the whole sound, as the undamaged file gives it.
TEST(HostileSoundTrack, AFrameStampedBackInTimeFollowsTheOneBeforeIt) {
  testing_support::TempFolder folder;
  const fs::path good = folder / "good.mkv";
  ASSERT_TRUE(audio_fixtures::RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -c:a flac '" +
                                        good.string() + "'"));
  Bytes bytes = ReadAll(good);
  const std::vector<size_t> blocks = FirstClusterBlocks(bytes);
  ASSERT_GE(blocks.size(), 4u);
  const size_t middle = blocks[blocks.size() / 2];
  ASSERT_GT(bytes[middle + 1] << 8 | bytes[middle + 2], 0);
  bytes[middle + 1] = bytes[middle + 2] = 0;
  const fs::path damaged = folder / "back-in-time.mkv";
  WriteAll(damaged, bytes);
  const fs::path tone = folder / "tone.wav";
  audio_fixtures::WriteTone(tone, 880.0, 1.0);
  std::vector<size_t> lengths;
  for (const fs::path& file : {good, damaged}) {
    SCOPED_TRACE(file.string());
    testing_support::LogCapture log;
    const fs::path cut = folder / "cut.wav";
    const fs::path mix = folder / "mix.wav";
    ASSERT_TRUE(MP3Utils::TrimAudioFile(file.string(), 0.0f, 0.8f, cut.string()));
    ASSERT_TRUE(MP3Utils::CombineAudioFiles(file.string(), tone.string(), mix.string()));
    EXPECT_FALSE(log.Contains("Error writing")) << log.Text();
    const std::vector<int16_t> mixed = audio_fixtures::Decode(mix);
    // The first tone still plays near the end of the mix.
    EXPECT_EQ(audio_fixtures::PeakFrequency(mixed, 48000, mixed.size() - 9600, 4800, 400, 480), 440);
    lengths.push_back(audio_fixtures::Decode(cut).size());
    lengths.push_back(mixed.size());
  }
  ASSERT_EQ(lengths.size(), 4u);
  EXPECT_NEAR(static_cast<double>(lengths[0]), 0.8 * 48000, 480.0);
  EXPECT_EQ(lengths[2], lengths[0]);
  EXPECT_EQ(lengths[3], lengths[1]);
}

// Where each packet of the file (of one stream, unless -1) starts, in the
// order the demuxer reads them.
std::vector<int64_t> PacketPositions(const fs::path& file, int stream = -1) {
  MediaInput input;
  std::vector<int64_t> positions;
  if (input.Open(file.c_str()) < 0) return positions;
  AVPacket* packet = av_packet_alloc();
  while (av_read_frame(input.Get(), packet) >= 0) {
    if (stream < 0 || packet->stream_index == stream) positions.push_back(packet->pos);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  return positions;
}

struct HeardBytes : AudioCaptureSink {
  void PushAudioBuffer(const void*, int bytes) override { this->bytes += bytes; }
  int64_t bytes = 0;
};

// Waits until the player's decode thread has queued what it will; false
// when it queued nothing.
bool WaitForQueue(const AudioPlayer& player) {
  if (!testing_support::WaitUntil([&] { return player.GetQueuedFrameCount() > 0; }, 5000ms, "decoding")) return false;
  for (size_t last = 0; player.GetQueuedFrameCount() != last;) {
    last = player.GetQueuedFrameCount();
    std::this_thread::sleep_for(50ms);
  }
  return true;
}

// Bytes of sound the narration's player hands on over the whole file,
// decoded before it plays so that nothing is dropped as past.
int64_t PlayedBytes(const fs::path& file, double seconds) {
  audio_fixtures::OpenALLoopback output(48000);
  HeardBytes heard;
  AudioPlayer player(&heard);
  if (!player.Open(file.c_str()) || !WaitForQueue(player)) return 0;
  player.Play();
  for (int step = 0; step < static_cast<int>((seconds + 0.5) / 0.01); ++step) {
    player.Update(0.01);
    output.Render(480);
  }
  return heard.bytes;
}

// How much of the file each reader of sound gets: trimmed to past its end,
// mixed as the first input, the loudness envelope, and the player.
struct SoundTaken {
  size_t trimmed = 0;
  size_t mixed = 0;
  size_t magnitudes = 0;
  int64_t played = 0;
};

SoundTaken TakeSound(const fs::path& file, const fs::path& folder) {
  SoundTaken taken;
  const fs::path cut = folder / "cut.wav";
  const fs::path mix = folder / "mix.wav";
  const fs::path tone = folder / "tone.wav";
  if (!fs::exists(tone)) audio_fixtures::WriteTone(tone, 880.0, 1.0);
  if (MP3Utils::TrimAudioFile(file.string(), 0.0f, 10.0f, cut.string())) {
    taken.trimmed = audio_fixtures::Decode(cut).size();
  }
  if (MP3Utils::CombineAudioFiles(file.string(), tone.string(), mix.string())) {
    taken.mixed = audio_fixtures::Decode(mix).size();
  }
  taken.magnitudes = MP3Utils::GetAudioMagnitudes(file.string()).second.size();
  taken.played = PlayedBytes(file, 2.0);
  return taken;
}

size_t LinesWith(const testing_support::LogCapture& log, const std::string& needle) {
  const std::vector<std::string> calls = log.Calls();
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& call) {
    return call.find(needle) != std::string::npos;
  }));
}

// A damaged frame header in the middle of an MP3 (its channel mode made
// stereo in a mono file) is refused by the decoder. Players go on with the
// next packet, and so does every reader of sound here: each loses that
// frame (1152 samples) rather than the rest of the file, and says so in
// one line naming the file. A file none of whose frames decode still
// fails, with one line for all of them.
TEST(HostileSoundTrack, APacketTheDecoderRefusesCostsItsOwnSoundOnly) {
  testing_support::TempFolder folder;
  const fs::path good = folder / "good.mp3";
  audio_fixtures::WriteTone(good, 440.0, 2.0);
  const Bytes bytes = ReadAll(good);
  const std::vector<int64_t> packets = PacketPositions(good);
  ASSERT_GT(packets.size(), 20u);
  // The middle frame's header made stereo; in every frame, the side
  // information after the header (no CRC) claiming 511 big values in its
  // first granule, bits 30 to 38, where 288 is the most.
  Bytes damaged = bytes;
  damaged[packets[packets.size() / 2] + 3] &= 0x3f;
  const fs::path middle = folder / "middle.mp3";
  WriteAll(middle, damaged);
  damaged = bytes;
  for (const int64_t packet : packets) {
    damaged[packet + 7] |= 0x03;
    damaged[packet + 8] |= 0xfe;
  }
  const fs::path every = folder / "every.mp3";
  WriteAll(every, damaged);
  const std::string warning = ": passed over ";

  testing_support::LogCapture goodLog;
  const SoundTaken whole = TakeSound(good, folder.Path());
  EXPECT_EQ(LinesWith(goodLog, warning), 0u) << goodLog.Text();
  ASSERT_NEAR(static_cast<double>(whole.trimmed), 2.0 * 48000, 2400.0);

  testing_support::LogCapture middleLog;
  const SoundTaken rest = TakeSound(middle, folder.Path());
  EXPECT_NEAR(static_cast<double>(rest.trimmed), static_cast<double>(whole.trimmed), 1152.0);
  EXPECT_NEAR(static_cast<double>(rest.mixed), static_cast<double>(whole.mixed), 1152.0);
  EXPECT_NEAR(static_cast<double>(rest.magnitudes), static_cast<double>(whole.magnitudes), 2.0);
  // The player hands on frames of 4800 samples, 2 bytes each.
  EXPECT_NEAR(static_cast<double>(rest.played), static_cast<double>(whole.played), 2.0 * 4800);
  // Once for each of the four readings.
  EXPECT_EQ(LinesWith(middleLog, middle.string() + ": passed over 1 sound packet"), 4u) << middleLog.Text();

  testing_support::LogCapture everyLog;
  EXPECT_FALSE(MP3Utils::TrimAudioFile(every.string(), 0.0f, 10.0f, (folder / "none.wav").string()));
  EXPECT_EQ(LinesWith(everyLog, warning), 1u) << everyLog.Text();
  EXPECT_TRUE(everyLog.Contains(every.string() + ": passed over " + std::to_string(packets.size()) + " sound packet"))
      << everyLog.Text();
  EXPECT_TRUE(MP3Utils::GetAudioMagnitudes(every.string()).second.empty());
  EXPECT_FALSE(MP3Utils::FilterAudio(every.string(), "volume=0.5"));
  EXPECT_TRUE(ReadAll(every) == damaged) << "filtering in place leaves the file as it was";
}

// Two streams joined byte by byte, a mono 16 kHz tone of 440 Hz and then a
// stereo 44.1 kHz one of 880 Hz, as MP3 and as ADTS (players accept
// both): the filter graphs are built for one form, and frames of the other
// are converted to it rather than refused. Every reader of sound gets both
// tones whole, and says so once per reading in one line naming the file.
TEST(HostileSoundTrack, SoundThatChangesItsRateAndChannelsPartwayIsReadWhole) {
  testing_support::TempFolder folder;
  for (const std::string extension : {".mp3", ".aac"}) {
    SCOPED_TRACE(extension);
    const std::string codec = extension == ".mp3" ? "-c:a libmp3lame -write_xing 0 -id3v2_version 0" : "-c:a aac";
    const fs::path first = folder / ("first" + extension);
    const fs::path second = folder / ("second" + extension);
    ASSERT_TRUE(audio_fixtures::RunFFmpeg("-f lavfi -i sine=frequency=440:sample_rate=16000:duration=1 -ac 1 " +
                                          codec + " '" + first.string() + "'"));
    ASSERT_TRUE(audio_fixtures::RunFFmpeg("-f lavfi -i sine=frequency=880:sample_rate=44100:duration=1 -ac 2 " +
                                          codec + " '" + second.string() + "'"));
    Bytes joined = ReadAll(first);
    const Bytes rest = ReadAll(second);
    joined.insert(joined.end(), rest.begin(), rest.end());
    const fs::path file = folder / ("joined" + extension);
    WriteAll(file, joined);

    // Without gapless information each part keeps its encoder's padding,
    // as ffmpeg decodes it.
    const double whole = static_cast<double>(audio_fixtures::Decode(file).size());
    ASSERT_NEAR(whole, 2.1 * 48000, 4800.0);
    testing_support::LogCapture log;
    const SoundTaken taken = TakeSound(file, folder.Path());
    EXPECT_NEAR(static_cast<double>(taken.trimmed), whole, 1152.0);
    EXPECT_NEAR(static_cast<double>(taken.mixed), whole, 1152.0);
    EXPECT_NEAR(static_cast<double>(taken.magnitudes), whole / 48000 * 40, 2.0);
    // Its length too: the ADTS demuxer times the second stream's frames by
    // the first one's rate.
    EXPECT_NEAR(MP3Utils::GetAudioMagnitudes(file.string()).first, whole / 48000, 0.05);
    const std::vector<int16_t> cut = audio_fixtures::Decode(folder / "cut.wav");
    ASSERT_GT(cut.size(), 1.5 * 48000);
    EXPECT_EQ(audio_fixtures::PeakFrequency(cut, 48000, 24000, 4800, 400, 950), 440);
    EXPECT_EQ(audio_fixtures::PeakFrequency(cut, 48000, 72000, 4800, 400, 950), 880);
    EXPECT_GT(audio_fixtures::MeanAbs(cut, 72000, 4800), 1000.0);
    EXPECT_FALSE(log.Contains("Error submitting")) << log.Text();
    // Once for each of the five readings.
    EXPECT_EQ(LinesWith(log, file.string() + ": the sound changes its rate or channels partway"), 5u) << log.Text();

    // The player queues all of it at the rate the file opened with, also
    // after a seek rebuilds its graph, when the decoder's own context names
    // the form of the frames it decoded last.
    AVFormatContext* format = nullptr;
    AVCodecContext* decoder = nullptr;
    ASSERT_TRUE(MP3Utils::OpenInputFile(file.c_str(), &format, &decoder));
    const int openedRate = decoder->sample_rate;
    MP3Utils::CloseInputFile(&format, &decoder);
    audio_fixtures::OpenALLoopback output(48000);
    AudioPlayer player;
    ASSERT_TRUE(player.Open(file.c_str()));
    for (const char* reading : {"opened", "after a seek"}) {
      SCOPED_TRACE(reading);
      ASSERT_TRUE(WaitForQueue(player));
      EXPECT_EQ(player.GetSampleRate(), openedRate);
      const double frames = whole / 48000 * openedRate / AudioPlayer::kFrameSamples;
      EXPECT_NEAR(static_cast<double>(player.GetQueuedFrameCount()), frames, 1.5);
      ASSERT_TRUE(player.Seek(0.0));
    }
  }
}

// A FLAC whose header names eight channels over mono frames: the filter
// graphs are built from the header, and the frames are converted to its
// layout rather than refused, so every operation gives the tone (in place,
// too), as the video decoder plays such a track. One warning line names the
// file for each reading.
TEST(HostileSoundTrack, FramesOfOtherChannelsThanTheHeaderNamesAreConverted) {
  testing_support::TempFolder folder;
  const fs::path good = folder / "good.flac";
  audio_fixtures::WriteTone(good, 440.0, 1.0, 44100);
  Bytes lyingBytes = ReadAll(good);
  const size_t streamInfo = StreamInfoAt(lyingBytes);
  ASSERT_NE(streamInfo, 0u);
  PutStreamInfoChannels(lyingBytes, streamInfo, 8);
  const fs::path lying = folder / "lying.flac";
  WriteAll(lying, lyingBytes);
  const fs::path out = folder / "out.wav";
  const fs::path inPlace = folder / "in-place.flac";
  const auto toneLevel = [](const fs::path& file) {
    const std::vector<int16_t> samples = audio_fixtures::Decode(file);
    if (samples.size() < 24000 + 4800) return 0.0;
    if (audio_fixtures::PeakFrequency(samples, 48000, 24000, 4800, 400, 480) != 440) return 0.0;
    return audio_fixtures::MeanAbs(samples, 24000, 4800);
  };
  ASSERT_TRUE(MP3Utils::TrimAudioFile(good.string(), 0.0f, 0.8f, out.string()));
  const double goodLevel = toneLevel(out);
  ASSERT_GT(goodLevel, 1000.0);
  testing_support::LogCapture log;
  const std::function<bool()> operations[] = {
      [&] { return MP3Utils::TrimAudioFile(lying.string(), 0.0f, 0.8f, out.string()); },
      [&] { return MP3Utils::TrimAndDelayAudioFile(lying.string(), 0.0f, 0.8f, 100.0f, out.string()); },
      [&] { return MP3Utils::CombineAudioFiles(lying.string(), lying.string(), out.string(), 0.5f, 0.5f); },
  };
  for (const auto& operation : operations) {
    ASSERT_TRUE(operation()) << log.Text();
    // The mono frames go to the centre of the header's layout; made mono
    // again with the other seven channels, the tone is quieter but there.
    EXPECT_GT(toneLevel(out), goodLevel / 6) << toneLevel(out) << " of " << goodLevel;
  }
  fs::copy_file(lying, inPlace, fs::copy_options::overwrite_existing);
  ASSERT_TRUE(MP3Utils::FilterAudio(inPlace.string(), "volume=0.5"));
  EXPECT_GT(toneLevel(inPlace), 0.0);
  // The mix reads the file twice.
  const std::string warning = lying.string() + ": the sound changes its rate or channels partway";
  EXPECT_EQ(LinesWith(log, warning), 4u) << log.Text();
  EXPECT_TRUE(log.Contains(inPlace.string() + ": the sound changes its rate or channels partway")) << log.Text();
}

// Every picture after the first made one the decoder refuses (its length
// prefix claiming four gigabytes): the video still shows its first picture,
// and the log says so in one line naming the file and the count for each
// reading of the file, rather than one line for each damaged picture.
TEST_F(DamagedMP4Test, DamagedPicturesAreReportedInOneLine) {
  const std::vector<int64_t> pictures = PacketPositions(s_good, 0);
  ASSERT_GT(pictures.size(), 10u);
  Bytes bytes = ReadAll(s_good);
  for (size_t i = 1; i < pictures.size(); ++i) PutBigEndian32(bytes, static_cast<size_t>(pictures[i]), 0xffffffff);
  const fs::path file = *s_folder / "pictures-damaged.mp4";
  WriteAll(file, bytes);
  const std::string line =
      file.string() + ": passed over " + std::to_string(pictures.size() - 1) + " damaged packet(s)";
  // 0, or what went wrong (an exit code: below 256): 10 plus the lines
  // about refused packets, plus 10 for each line with the play through's
  // count, plus 128 when no picture was shown; 3 a signal, 4 a hang.
  const int outcome = RunInChild(
      [&] {
        testing_support::LogCapture log;
        int shown = 0;
        {
          MP4Decoder decoder(std::make_unique<CountingPresenter>(shown));
          if (!decoder.Open(file.c_str())) return 9;
          decoder.Play();
          // Four seconds of updates, and on a loaded machine more, until
          // the play through has reached the file's end and said so.
          const auto deadline = std::chrono::steady_clock::now() + 30s;
          for (int step = 0; step < 200 || (LinesWith(log, line) == 0 && std::chrono::steady_clock::now() < deadline);
               ++step) {
            decoder.Update(0.02);
            std::this_thread::sleep_for(1ms);
          }
        }
        // One line for the play through, one for the reading from the first
        // picture again after the end: that reading decodes ahead, and when
        // it reaches the end before the decoder goes (a loaded machine) it
        // has passed over the same packets and says so in the same words.
        const size_t lines = LinesWith(log, "passed over") + LinesWith(log, "Failed to send packet");
        const size_t counted = LinesWith(log, line);
        if (shown > 0 && lines <= 2 && counted >= 1) return 0;
        return 10 + static_cast<int>(std::min<size_t>(lines, 9) + 10 * std::min<size_t>(counted, 9)) +
               (shown > 0 ? 0 : 128);
      },
      60s);
  EXPECT_EQ(outcome, 0) << "10 + refused-packet lines + 10 x lines with the count + 128 without a picture";
}

}  // namespace
