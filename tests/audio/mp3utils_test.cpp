/*
 * Exercises the MP3Utils calls on real sound files and checks the results by decoding and probing
 * them. A test usually writes a tone of known pitch and level under the fixture's folder root,
 * runs a call that trims, delays, filters, mixes, measures or converts it, then compares codec,
 * length, mean level and strongest frequency with figures worked out by hand. Failing calls are
 * also checked for the message they log, for an output left as it was and for scratch files left
 * behind. The helpers at the top read and write raw bytes, so those checks do not depend on a
 * decoder.
 */
#include "audio/mp3utils.h"

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <functional>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "audio/audiofixtures.h"
#include "audio/audiotempfolder.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/tonewav.h"
#include "support/userfolders.h"

namespace {

namespace fs = boost::filesystem;
using audio_fixtures::Decode;
using audio_fixtures::MeanAbs;
using audio_fixtures::Probe;
using audio_fixtures::WriteTone;

// googletest builds a new fixture object for each test, so m_folders is in place before the body
// runs and is destroyed after it. Tests share no files through this class.
class MP3UtilsTest : public ::testing::Test {
 protected:
  fs::path File(const std::string& name) const { return m_folders.Root() / name; }
  // Lists one level only, in no fixed order. Callers search the names for ".temp", so a scratch
  // file inside a subfolder would go unnoticed here.
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folders.Root())) names.push_back(entry.path().filename().string());
    return names;
  }

  testing_support::RedirectedUserFolders m_folders;
};

// Reads without newline translation. A file that is missing gives an empty string, so comparing
// the result with saved, non-empty contents also catches an output that was deleted.
std::string BytesOf(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns void because ASSERT_TRUE leaves a function with a plain return. A failed read ends only
// this helper: the test is marked as failed, but the calling test goes on.
void Save(NQ::FileHandle file, const fs::path& path) {
  std::string bytes(file.GetSize(), '\0');
  // The handle may stand anywhere in the file, and the read asks for the full size, so it has to
  // start at byte 0.
  file.Seek(0);
  ASSERT_TRUE(file.Read(bytes.data(), bytes.size()));
  std::ofstream(path.string(), std::ios::binary) << bytes;
}

// Mean absolute sample of one channel of a 16-bit WAV file's data chunk.
double ChannelMeanAbs(const fs::path& path, int channels, int channel) {
  const std::string bytes = BytesOf(path);
  const size_t data = bytes.find("data");
  // A mean of absolute values is never negative, so -1 cannot be taken for a level. A file with no
  // whole frame gives the same answer.
  if (data == std::string::npos) return -1.0;
  // The samples start 8 bytes after the chunk's name: 4 bytes for "data" and 4 for its size.
  const auto* samples = reinterpret_cast<const int16_t*>(bytes.data() + data + 8);
  // One frame is 2 bytes for each channel, so 12 channels make 24 bytes and one second at 48000 Hz
  // makes 1152000. The size is taken from the end of the file and not from the chunk's own field,
  // so the data chunk must be the last one.
  const size_t frames = (bytes.size() - data - 8) / (2 * static_cast<size_t>(channels));
  double sum = 0.0;
  for (size_t i = 0; i < frames; ++i) sum += std::abs(samples[i * channels + channel]);
  return frames > 0 ? sum / static_cast<double>(frames) : -1.0;
}

// These builders only return text, so no fixture or file is needed. The exact strings matter
// because FFmpeg parses them: a changed order of stages is a different filter graph.
TEST(MP3UtilsChains, NumbersHaveTwoDecimalsAndTheStagesTheirOrder) {
  // The fade starts half a second before the end of the span: 10.00 - 0.50 = 9.50. It is not
  // counted from the start of the cut, because atrim leaves the timestamps as they were in the
  // source.
  EXPECT_EQ(MP3Utils::TrimChain(1.0f, 10.0f), "atrim=start=1.00:end=10.00,afade=t=out:st=9.50:d=0.50");
  EXPECT_EQ(MP3Utils::MonoTrimChain(0.25f, 2.0f),
            "aformat=channel_layouts=mono,atrim=start=0.25:end=2.00,afade=t=out:st=1.50:d=0.50");
  // The S suffix makes the delay a count of samples, here 14400 / 48000 = 0.3 s, and all=1 applies
  // it to every channel. The format stage comes last so that the encoder gets what it accepts.
  EXPECT_EQ(MP3Utils::DelayChain(14400, "sample_rates=48000:sample_fmts=s16:channel_layouts=0x4"),
            "adelay=delays=14400S:all=1,aformat=sample_rates=48000:sample_fmts=s16:channel_layouts=0x4");
  EXPECT_EQ(MP3Utils::MixChain(1.0f, 1.0f), "amix=inputs=2:duration=first:weights='1.00 1.00'");
  EXPECT_EQ(MP3Utils::MixChain(1.0f, 0.5f), "amix=inputs=2:duration=first:weights='1.00 0.50'");
}

TEST_F(MP3UtilsTest, OutputsTakeMono48kSixteenBitPlanarOnlyWhereTheEncoderWantsIt) {
  const struct {
    const char* name;
    const char* args;
  } cases[] = {
      {"out.wav", "sample_rates=48000:sample_fmts=s16:channel_layouts=0x4"},
      {"out.mp3", "sample_rates=48000:sample_fmts=s16p:channel_layouts=0x4"},
  };
  for (const auto& c : cases) {
    AVFormatContext* format = nullptr;
    AVCodecContext* encoder = nullptr;
    // The temporary path made by File lives until the end of this full statement, so the pointer
    // from c_str() is valid for the whole call but must not be kept after it.
    ASSERT_TRUE(MP3Utils::OpenOutputFile(File(c.name).c_str(), &format, &encoder)) << c.name;
    EXPECT_EQ(MP3Utils::EncoderFormatArgs(encoder), c.args);
    EXPECT_GT(encoder->frame_size, 0) << c.name;
    // Closing takes the addresses of both pointers because it also sets them to null, which the
    // next two checks confirm. It has to come after the encoder's fields have been read.
    MP3Utils::CloseOutputFile(&format, &encoder);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(encoder, nullptr);
  }
  // A PCM encoder names no frame size: one voice block per frame.
  AVFormatContext* format = nullptr;
  AVCodecContext* encoder = nullptr;
  ASSERT_TRUE(MP3Utils::OpenOutputFile(File("pcm.wav").c_str(), &format, &encoder));
  EXPECT_EQ(encoder->frame_size, 1354);
  MP3Utils::CloseOutputFile(&format, &encoder);
}

TEST_F(MP3UtilsTest, TrimKeepsTheSpanAndFadesItsLastHalfSecond) {
  WriteTone(File("tone.wav"), 440.0, 10.0);
  // The span from 1.0 to 4.0 is 3 s, or 144000 samples at 48000 Hz. The 48 samples allowed below
  // are one millisecond.
  ASSERT_TRUE(MP3Utils::TrimAudioFile(File("tone.wav").string(), 1.0f, 4.0f, File("trim.wav").string()));
  EXPECT_EQ(Probe(File("trim.wav")), "codec=pcm_s16le rate=48000 channels=1");
  const std::vector<int16_t> samples = Decode(File("trim.wav"));
  EXPECT_NEAR(static_cast<double>(samples.size()), 3.0 * 48000, 48.0);
  // The generator's tones peak at 4096: a mean absolute sample of 2608.
  const double steady = MeanAbs(samples, 48000, 4800);
  // The mean absolute value of a sine is 2/pi of its peak: 4096 * 0.6366 = 2607.6. The window
  // starts one second in, well before the fade begins at 2.5 s of the result.
  EXPECT_NEAR(steady, 2608.0, 30.0);
  // The last 2400 samples are the final 50 ms of a 500 ms fade. A linear fade runs there from a
  // tenth of the level down to nothing, about 5% on average, far below the quarter allowed.
  EXPECT_LT(MeanAbs(samples, samples.size() - 2400, 2400), steady / 4);
  EXPECT_EQ(audio_fixtures::PeakFrequency(samples, 48000, 0, 4800, 400, 480), 440);
}

TEST_F(MP3UtilsTest, TrimAndDelayMakesMonoAndShiftsTheSound) {
  WriteTone(File("stereo.wav"), 440.0, 3.0, 48000, 2);
  // The delay is given in milliseconds while the span is in seconds. 500 ms is 24000 samples, so
  // the result lasts 0.5 + 2.0 = 2.5 s.
  ASSERT_TRUE(MP3Utils::TrimAndDelayAudioFile(File("stereo.wav").string(), 0.0f, 2.0f, 500.0f,
                                              File("delayed.wav").string()));
  const std::vector<int16_t> samples = Decode(File("delayed.wav"));
  EXPECT_EQ(Probe(File("delayed.wav")), "codec=pcm_s16le rate=48000 channels=1");
  EXPECT_NEAR(static_cast<double>(samples.size()), 2.5 * 48000, 48.0);
  // The window stops 1000 samples short of the tone's start at 24000, so a small shift at the edge
  // cannot break the test for exact silence. The next window starts 6000 samples after that point.
  EXPECT_EQ(MeanAbs(samples, 0, 23000), 0.0);
  EXPECT_GT(MeanAbs(samples, 30000, 4800), 1500.0);
}

TEST_F(MP3UtilsTest, FilteringInPlaceKeepsTheCodecAndLeavesNoScratchFile) {
  WriteTone(File("stereo.wav"), 440.0, 1.0, 44100, 2);
  const std::vector<int16_t> before = Decode(File("stereo.wav"), 44100, 2);
  // With no output argument the input itself is replaced. The source is 44100 Hz stereo, so
  // falling back to the 48000 Hz mono that trims produce would show in the probe below.
  ASSERT_TRUE(MP3Utils::FilterAudio(File("stereo.wav").string(), "volume=0.5"));
  EXPECT_EQ(Probe(File("stereo.wav")), "codec=pcm_s16le rate=44100 channels=2");
  const std::vector<int16_t> after = Decode(File("stereo.wav"), 44100, 2);
  // The length must match exactly, since a volume change on PCM neither resamples nor pads. The
  // lossy formats in a later test need some room here.
  EXPECT_EQ(after.size(), before.size());
  EXPECT_NEAR(MeanAbs(after, 0, 8820), MeanAbs(before, 0, 8820) / 2, 2.0);
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

// A trim may be written in any of the common sound formats, named by the
// output's extension; each holds the span from its own time zero, as other
// programs play it.
TEST_F(MP3UtilsTest, ATrimIsWrittenInTheFormatItsNameAsksFor) {
  // The source differs from the wanted result in both rate and channel count, so each format below
  // also goes through resampling and the mix to mono.
  WriteTone(File("tone.wav"), 440.0, 3.0, 44100, 2);
  const struct {
    const char* name;
    const char* probed;
  } cases[] = {
      {"out.wav", "codec=pcm_s16le rate=48000 channels=1"}, {"out.mp3", "codec=mp3 rate=48000 channels=1"},
      {"out.m4a", "codec=aac rate=48000 channels=1"},       {"out.ogg", "codec=vorbis rate=48000 channels=1"},
      {"out.opus", "codec=opus rate=48000 channels=1"},     {"out.flac", "codec=flac rate=48000 channels=1"},
  };
  for (const auto& c : cases) {
    // A new capture for each pass keeps the text printed on failure to the messages of that one
    // format.
    testing_support::LogCapture log;
    ASSERT_TRUE(MP3Utils::TrimAudioFile(File("tone.wav").string(), 0.5f, 2.0f, File(c.name).string()))
        << c.name << log.Text();
    EXPECT_EQ(Probe(File(c.name)), c.probed);
    EXPECT_NEAR(audio_fixtures::ProbedSeconds(File(c.name)), 1.5, 0.05) << c.name;
    const std::vector<int16_t> samples = Decode(File(c.name));
    // The allowance is 1440 samples. Lossy encoders work in whole frames, for example 1152 samples
    // for MP3 and 1024 for AAC, so their decoded length may miss the 72000 samples asked for by
    // about a frame.
    EXPECT_NEAR(static_cast<double>(samples.size()), 1.5 * 48000, 0.03 * 48000) << c.name;
    // The window runs from 0.2 to 0.3 s, away from the codec's first frames and well ahead of the
    // fade, which starts one second into the result.
    EXPECT_EQ(audio_fixtures::PeakFrequency(samples, 48000, 9600, 4800, 400, 480), 440) << c.name;
  }
}

// Files other programs wrote, in the codecs players meet most: filtered in
// place, each keeps its codec, rate, channels and length, at the level the
// chain asks for.
TEST_F(MP3UtilsTest, FilteringInPlaceKeepsEachCommonCodec) {
  // Opus is the only row at 48000 because that codec does not take 44100 Hz input. The other rows
  // use 44100, so an unwanted change to 48000 would be seen.
  const struct {
    const char* name;
    int rate;
    const char* codec;
  } cases[] = {
      {"tone.mp3", 44100, "mp3"}, {"tone.m4a", 44100, "aac"},   {"tone.ogg", 44100, "vorbis"},
      {"tone.opus", 48000, "opus"}, {"tone.flac", 44100, "flac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteTone(File(c.name), 440.0, 2.0, c.rate, 2);
    const std::string probed = Probe(File(c.name));
    // Checks the written tone first. If the fixture had made another codec or rate, the later
    // comparison with the same probe text would prove nothing about the row's format.
    ASSERT_EQ(probed, std::string("codec=") + c.codec + " rate=" + std::to_string(c.rate) + " channels=2");
    const std::vector<int16_t> before = Decode(File(c.name));
    testing_support::LogCapture log;
    ASSERT_TRUE(MP3Utils::FilterAudio(File(c.name).string(), "volume=0.5")) << log.Text();
    EXPECT_EQ(Probe(File(c.name)), probed);
    const std::vector<int16_t> after = Decode(File(c.name));
    EXPECT_NEAR(static_cast<double>(after.size()), static_cast<double>(before.size()), 0.03 * 48000);
    // Lossy coding alters the level a little, so the margin is 5% of the level before: for 2608
    // the result must lie within 130 of 1304. The window leaves out both ends of the sound, where
    // encoder padding could count.
    EXPECT_NEAR(MeanAbs(after, 24000, 48000), MeanAbs(before, 24000, 48000) / 2, 0.05 * MeanAbs(before, 24000, 48000));
  }
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

// A span past the sound's end, or a filter that lets nothing through, leaves
// no sound: the call fails, says so, and an in-place filter keeps the input.
TEST_F(MP3UtilsTest, AResultWithNoSoundFailsAndLeavesTheInputAlone) {
  WriteTone(File("tone.wav"), 440.0, 2.0);
  const auto size = fs::file_size(File("tone.wav"));
  const std::string tone = File("tone.wav").string();
  const std::string late = File("late.wav").string();
  // The delay's silence is no sound of the file's.
  const std::function<bool()> spansPastTheEnd[] = {
      [&] { return MP3Utils::TrimAudioFile(tone, 5.0f, 8.0f, late); },
      [&] { return MP3Utils::TrimAudioFile(tone, 3.0f, 4.0f); },
      [&] { return MP3Utils::TrimAndDelayAudioFile(tone, 5.0f, 8.0f, 500.0f, late); },
      [&] { return MP3Utils::TrimAndDelayAudioFile(tone, 3.0f, 4.0f, 500.0f); },
  };
  for (const auto& trim : spansPastTheEnd) {
    testing_support::LogCapture log;
    EXPECT_FALSE(trim());
    EXPECT_TRUE(log.Contains(tone + ": the span asked for holds none of its sound")) << log.Text();
  }
  // This chain is valid and can be built, but it yields nothing: the first atrim keeps only the
  // first 0.1 ms, and the second drops everything before one second. It reaches the failure at the
  // end of the work, not at the setup.
  EXPECT_FALSE(MP3Utils::FilterAudio(File("tone.wav").string(), "atrim=start=0:end=0.0001,atrim=start=1"));
  EXPECT_EQ(fs::file_size(File("tone.wav")), size);
  EXPECT_NEAR(static_cast<double>(Decode(File("tone.wav")).size()), 2.0 * 48000, 48.0);
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
  // A span that reaches into the sound still gives what it reaches.
  ASSERT_TRUE(MP3Utils::TrimAudioFile(File("tone.wav").string(), 1.5f, 8.0f, File("tail.wav").string()));
  EXPECT_NEAR(static_cast<double>(Decode(File("tail.wav")).size()), 0.5 * 48000, 48.0);
  ASSERT_TRUE(MP3Utils::TrimAndDelayAudioFile(tone, 1.5f, 8.0f, 500.0f, File("tail.wav").string()));
  EXPECT_NEAR(static_cast<double>(Decode(File("tail.wav")).size()), 1.0 * 48000, 48.0);
}

TEST_F(MP3UtilsTest, AChainThatCannotBeBuiltFailsAndLeavesTheInputAlone) {
  WriteTone(File("tone.wav"), 440.0, 0.5);
  const std::string original = Probe(File("tone.wav"));
  const auto size = fs::file_size(File("tone.wav"));
  // atempo accepts no factor below 0.5, so the filter graph is refused before any sound passes
  // through it.
  EXPECT_FALSE(MP3Utils::FilterAudio(File("tone.wav").string(), "atempo=0.1"));
  // NaN needs its own case: every ordered comparison with it is false, so a test such as delay < 0
  // would let it through.
  for (const float delay : {-100.0f, std::nanf("")}) {
    testing_support::LogCapture log;
    EXPECT_FALSE(MP3Utils::TrimAndDelayAudioFile(File("tone.wav").string(), 0.0f, 0.5f, delay));
    EXPECT_TRUE(log.Contains("ms is no length of time")) << log.Text();
  }
  EXPECT_EQ(fs::file_size(File("tone.wav")), size);
  EXPECT_EQ(Probe(File("tone.wav")), original);
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

// A result is written beside its output and renamed over it only once
// whole: a call that fails leaves a file already at that name as it was.
TEST_F(MP3UtilsTest, AFailedResultLeavesTheNamedOutputAsItWas) {
  WriteTone(File("tone.wav"), 440.0, 2.0);
  WriteTone(File("kept.wav"), 660.0, 1.0);
  std::ofstream(File("garbage.wav").string(), std::ios::binary) << std::string(4096, 'x');
  // The full contents are kept, not just the size, because a rewritten file could happen to have
  // the same length.
  const std::string kept = BytesOf(File("kept.wav"));
  const std::string tone = File("tone.wav").string();
  const std::string out = File("kept.wav").string();
  // The calls fail at different points: on a span with no sound, on a bad argument, while building
  // the graph and on an unreadable second input. The old output has to survive each of them.
  const struct {
    const char* what;
    std::function<bool()> call;
  } cases[] = {
      {"trim past the end", [&] { return MP3Utils::TrimAudioFile(tone, 5.0f, 8.0f, out); }},
      {"trim and delay past the end", [&] { return MP3Utils::TrimAndDelayAudioFile(tone, 5.0f, 8.0f, 500.0f, out); }},
      {"negative delay", [&] { return MP3Utils::TrimAndDelayAudioFile(tone, 0.0f, 1.0f, -1.0f, out); }},
      {"chain that cannot be built", [&] { return MP3Utils::FilterAudio(tone, "atempo=0.1", out); }},
      {"mix of an unreadable second",
       [&] { return MP3Utils::CombineAudioFiles(tone, File("garbage.wav").string(), out); }},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.call()) << c.what;
    // Comparing inside EXPECT_TRUE keeps a failure from printing two whole sound files, as
    // EXPECT_EQ would.
    EXPECT_TRUE(BytesOf(File("kept.wav")) == kept) << c.what;
  }
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

// The output's last bytes reach the disk when it is closed: a full disk
// there fails the call and leaves the named output as it was.
TEST_F(MP3UtilsTest, AResultTheDiskCannotTakeWholeLeavesTheNamedOutputAsItWas) {
  WriteTone(File("tone.wav"), 440.0, 2.0);
  const std::string tone = File("tone.wav").string();
  // A trial run with room to spare measures how large the finished file is. The limited run below
  // uses the same arguments, so it needs the same number of bytes.
  ASSERT_TRUE(MP3Utils::TrimAndDelayAudioFile(tone, 0.0f, 2.0f, 1000.0f, File("whole.wav").string()));
  const uintmax_t whole = fs::file_size(File("whole.wav"));
  fs::remove(File("whole.wav"));
  const uintmax_t largest = fs::file_size(File("tone.wav"));
  // The sizes are unsigned, so whole - largest - 16 would wrap round to a huge number if the
  // result were not larger than the tone. The one-second delay is what makes it longer than its
  // source.
  ASSERT_GT(whole, largest + 16);
  std::ofstream(File("kept.wav").string(), std::ios::binary) << "an earlier result";
  // Starts as true so that the check after the block passes only if the call itself reported
  // failure. The block ends the life of the FullDisk object before the files are read back.
  bool made = true;
  {
    // Room for all of the result but its last 16 bytes.
    const testing_support::FullDisk full(m_folders.Root(), whole - largest - 16);
    made = MP3Utils::TrimAndDelayAudioFile(tone, 0.0f, 2.0f, 1000.0f, File("kept.wav").string());
  }
  EXPECT_FALSE(made);
  EXPECT_TRUE(BytesOf(File("kept.wav")) == "an earlier result");
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

// An output named as an input is read whole before it is replaced.
TEST_F(MP3UtilsTest, AnOutputNamedAsItsInputIsReplacedByTheWholeResult) {
  WriteTone(File("long.wav"), 440.0, 2.0);
  WriteTone(File("short.wav"), 880.0, 1.0);
  // The output is also the first input, which sets the length of the mix. If it were overwritten
  // while still being read, the result would come out shorter than 2 s.
  ASSERT_TRUE(MP3Utils::CombineAudioFiles(File("long.wav").string(), File("short.wav").string(),
                                          File("long.wav").string()));
  EXPECT_NEAR(static_cast<double>(Decode(File("long.wav")).size()), 2.0 * 48000, 4800.0);
  // Runs on the mix just made, so it also shows that the replaced file is a complete input. The
  // span from 0.5 to 1.5 leaves 48000 samples.
  ASSERT_TRUE(MP3Utils::TrimAudioFile(File("long.wav").string(), 0.5f, 1.5f, File("long.wav").string()));
  EXPECT_NEAR(static_cast<double>(Decode(File("long.wav")).size()), 1.0 * 48000, 48.0);
  for (const std::string& name : FolderEntries()) EXPECT_EQ(name.find(".temp"), std::string::npos) << name;
}

TEST_F(MP3UtilsTest, MixLastsAsLongAsTheFirstInputWhicheverEndsFirst) {
  WriteTone(File("long.wav"), 440.0, 2.0);
  // The second tone has another rate and channel count, so the two inputs must be brought to a
  // common format before they can be mixed.
  WriteTone(File("short.wav"), 880.0, 1.0, 44100, 2);
  ASSERT_TRUE(MP3Utils::CombineAudioFiles(File("long.wav").string(), File("short.wav").string(),
                                          File("mix.wav").string()));
  const std::vector<int16_t> mix = Decode(File("mix.wav"));
  EXPECT_NEAR(static_cast<double>(mix.size()), 2.0 * 48000, 4800.0);
  // Both tones while both play (each weighed by half), then the first alone.
  EXPECT_EQ(audio_fixtures::PeakFrequency(mix, 48000, 9600, 4800, 400, 480), 440);
  EXPECT_EQ(audio_fixtures::PeakFrequency(mix, 48000, 9600, 4800, 860, 900), 880);
  // Half weight brings each peak to 2048. As 880 is twice 440, the sum has the shape sin x + sin
  // 2x, whose mean absolute value is 5 / (2 pi) = 0.796, and 0.796 * 2048 is about 1630.
  EXPECT_NEAR(MeanAbs(mix, 9600, 4800), 1629.0, 60.0);
  // The window starts at 1.2 s, after the short tone has ended. The range searched covers both
  // pitches, so finding 440 shows that 880 no longer leads.
  EXPECT_EQ(audio_fixtures::PeakFrequency(mix, 48000, 48000 + 9600, 4800, 400, 900), 440);
  // At half weight the tone alone has a level of 2608 / 2 = 1304. The lower bound of 1200 holds
  // whether the mixer keeps that weight or raises it once the other input has ended.
  EXPECT_GT(MeanAbs(mix, 48000 + 9600, 4800), 1200.0);

  // With the inputs swapped the shorter one sets the length, so the longer is cut at one second.
  // The weights are passed here, while the first mix used the defaults.
  ASSERT_TRUE(MP3Utils::CombineAudioFiles(File("short.wav").string(), File("long.wav").string(),
                                          File("mix2.wav").string(), 1.0f, 0.5f));
  EXPECT_NEAR(static_cast<double>(Decode(File("mix2.wav")).size()), 1.0 * 48000, 4800.0);
}

TEST_F(MP3UtilsTest, MagnitudesCountFullWindowsOfTheTwelveKilohertzSignal) {
  // The tone is exactly 1000 samples at 12000 Hz. Windows of 300 give three full ones, and the 100
  // samples left over add no value. A window holds 15 whole half cycles of 300 Hz, so its mean
  // does not depend on where it starts.
  WriteTone(File("1000.wav"), 300.0, 1000.0 / 12000.0, 12000);
  const auto [time, values] = MP3Utils::GetAudioMagnitudes(File("1000.wav").string(), 300);
  EXPECT_EQ(values.size(), 3u);
  for (uint16_t value : values) EXPECT_NEAR(value, 4096 * 2 / M_PI, 60);

  WriteTone(File("two.wav"), 440.0, 2.0, 48000);
  const auto two = MP3Utils::GetAudioMagnitudes(File("two.wav").string());
  // Two seconds are 24000 samples at 12000 Hz. The 80 values expected therefore mean a default
  // window of 300 samples.
  EXPECT_NEAR(static_cast<double>(two.second.size()), 80.0, 1.0);
  EXPECT_GT(two.first, 1.5f);
  EXPECT_LE(two.first, 2.0f);
}

TEST_F(MP3UtilsTest, UnreadableInputsGiveAnErrorAndNoResult) {
  WriteTone(File("tone.wav"), 440.0, 1.0);
  // Holds the first 2000 bytes of a WAV file: 44 of header and 1956 of sound, or 978 mono samples.
  // The damaged inputs below are cut from it.
  std::string bytes(2000, '\0');
  {
    std::ifstream in(File("tone.wav").string(), std::ios::binary);
    in.read(bytes.data(), 2000);
  }
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"garbage.wav", std::string(4096, 'x')},
      {"empty.mp3", ""},
      {"header-only.wav", bytes.substr(0, 30)},
      {"header-and-a-byte.wav", bytes.substr(0, 45)},
  };
  for (const auto& c : cases) {
    std::ofstream(File(c.name).string(), std::ios::binary) << c.content;
    testing_support::LogCapture log;
    const auto magnitudes = MP3Utils::GetAudioMagnitudes(File(c.name).string());
    EXPECT_EQ(magnitudes.first, 0.0f) << c.name;
    EXPECT_TRUE(magnitudes.second.empty()) << c.name;
    EXPECT_FALSE(MP3Utils::TrimAudioFile(File(c.name).string(), 0.0f, 1.0f, File("out.wav").string())) << c.name;
    EXPECT_TRUE(log.Contains("E: ")) << c.name;
  }
  testing_support::LogCapture log;
  const auto missing = MP3Utils::GetAudioMagnitudes(File("missing.wav").string());
  EXPECT_TRUE(missing.second.empty());
  EXPECT_TRUE(log.Contains("Could not open file " + File("missing.wav").string() + ": ")) << log.Text();
  // The file is readable, so the empty result comes from the window length of zero alone.
  EXPECT_TRUE(MP3Utils::GetAudioMagnitudes(File("tone.wav").string(), 0).second.empty());

  // A data chunk that claims less than one sample: the file opens and no
  // sound decodes from it, so a mix lasting as long as it would be empty.
  std::string noSample = bytes;
  const size_t data = noSample.find("data");
  ASSERT_NE(data, std::string::npos);
  // Overwrites the chunk's size field, stored low byte first, with the value 1. The count of 4
  // passed to std::string is needed because the zeros would otherwise end the text after one byte.
  noSample.replace(data + 4, 4, std::string("\x01\0\0\0", 4));
  std::ofstream(File("no-sample.wav").string(), std::ios::binary) << noSample;
  {
    testing_support::LogCapture log;
    EXPECT_FALSE(MP3Utils::CombineAudioFiles(File("no-sample.wav").string(), File("tone.wav").string(),
                                             File("mix.wav").string()));
    EXPECT_TRUE(log.Contains(File("no-sample.wav").string() + ": none of its sound could be mixed")) << log.Text();
  }

  // A file cut short decodes as far as it goes.
  std::ofstream(File("cut.wav").string(), std::ios::binary) << bytes;
  EXPECT_TRUE(MP3Utils::TrimAudioFile(File("cut.wav").string(), 0.0f, 1.0f, File("cut-out.wav").string()));
  EXPECT_NEAR(static_cast<double>(Decode(File("cut-out.wav")).size()), (2000 - 44) / 2, 100.0);

  // Cut inside a stereo sample, its last packet ends in a part sample: that
  // part is passed over as a damaged packet is, with one warning naming the
  // file, and a result that holds the rest says no error.
  WriteTone(File("stereo.wav"), 440.0, 1.0, 48000, 2);
  const std::string stereo = BytesOf(File("stereo.wav"));
  const size_t samples = stereo.find("data") + 8;
  // A stereo sample takes 4 bytes, so 8192 + 5 = 8197 bytes hold 2049 whole samples and one byte
  // over. The length check after the loop expects those 2049.
  std::ofstream(File("cut-in-a-sample.wav").string(), std::ios::binary) << stereo.substr(0, samples + 8192 + 5);
  for (const auto& call : std::vector<std::function<bool()>>{
           [&] { return MP3Utils::TrimAudioFile(File("cut-in-a-sample.wav").string(), 0.0f, 1.0f,
                                                File("cut-out.wav").string()); },
           [&] { return MP3Utils::GetAudioMagnitudes(File("cut-in-a-sample.wav").string()).first > 0.0f; }}) {
    testing_support::LogCapture log;
    EXPECT_TRUE(call());
    EXPECT_FALSE(log.Contains("E: ")) << log.Text();
    EXPECT_TRUE(log.Contains(File("cut-in-a-sample.wav").string() + ": passed over 1 sound packet(s)")) << log.Text();
  }
  EXPECT_NEAR(static_cast<double>(Decode(File("cut-out.wav")).size()), 2049.0, 2.0);
}

// Files of many channels often name no layout (a plain format chunk):
// every channel is kept through a filter in place and read by the mono
// operations. A count no channel layout holds is refused before decoding.
TEST_F(MP3UtilsTest, SoundWhoseHeaderNamesNoChannelLayoutKeepsEveryChannel) {
  Save(testing_support::ToneWav(48000, 1.0, 12), File("twelve.wav"));
  const std::string twelve = File("twelve.wav").string();
  // The level is read from the last channel and used below for the first one too, which relies on
  // ToneWav giving both the same level. Checking both ends shows that no channel was dropped or
  // left unfiltered.
  const double before = ChannelMeanAbs(File("twelve.wav"), 12, 11);
  ASSERT_TRUE(MP3Utils::FilterAudio(twelve, "volume=0.5"));
  EXPECT_EQ(Probe(File("twelve.wav")), "codec=pcm_s16le rate=48000 channels=12");
  EXPECT_NEAR(ChannelMeanAbs(File("twelve.wav"), 12, 0), before / 2, 2.0);
  EXPECT_NEAR(ChannelMeanAbs(File("twelve.wav"), 12, 11), before / 2, 2.0);
  const auto [seconds, magnitudes] = MP3Utils::GetAudioMagnitudes(twelve);
  EXPECT_NEAR(seconds, 1.0f, 0.01f);
  // One second at 12000 Hz in windows of 300 samples gives 40 values, the same as for an ordinary
  // file.
  EXPECT_EQ(magnitudes.size(), 40u);
  ASSERT_TRUE(MP3Utils::TrimAudioFile(twelve, 0.0f, 0.5f, File("mono.wav").string()));
  EXPECT_EQ(Probe(File("mono.wav")), "codec=pcm_s16le rate=48000 channels=1");
  EXPECT_NEAR(static_cast<double>(Decode(File("mono.wav")).size()), 0.5 * 48000, 48.0);
  EXPECT_GT(MeanAbs(Decode(File("mono.wav")), 4800, 4800), 500.0);

  Save(testing_support::ToneWav(8000, 0.1, 200), File("many.wav"));
  const std::string many = File("many.wav").string();
  const std::string kept = BytesOf(File("many.wav"));
  const struct {
    const char* what;
    std::function<bool()> call;
  } refused[] = {
      {"filter in place", [&] { return MP3Utils::FilterAudio(many, "volume=0.5"); }},
      {"trim", [&] { return MP3Utils::TrimAudioFile(many, 0.0f, 0.1f, File("out.wav").string()); }},
      {"magnitudes", [&] { return MP3Utils::GetAudioMagnitudes(many).first > 0.0f; }},
  };
  for (const auto& c : refused) {
    testing_support::LogCapture log;
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_TRUE(log.Contains(many + ": Could not decode the sound: 200 channels")) << c.what << log.Text();
    EXPECT_EQ(BytesOf(File("many.wav")), kept) << c.what;
  }
  // The refused trim must not leave even an empty file under the name it was given.
  EXPECT_FALSE(fs::exists(File("out.wav")));
}

TEST_F(MP3UtilsTest, OnlyTheAudioOfAnMP3WithACoverPictureIsUsed) {
  audio_fixtures::WriteMP3WithCover(File("cover.mp3"), 440.0, 2.0);
  ASSERT_TRUE(MP3Utils::TrimAudioFile(File("cover.mp3").string(), 0.0f, 1.5f, File("cover.wav").string()));
  const std::vector<int16_t> samples = Decode(File("cover.wav"));
  EXPECT_NEAR(static_cast<double>(samples.size()), 1.5 * 48000, 2400.0);
  EXPECT_EQ(audio_fixtures::PeakFrequency(samples, 48000, 9600, 4800, 400, 480), 440);
  // Two seconds give 80 windows, as for a plain tone. The margin of 3 windows is 75 ms, which
  // leaves room for the padding an MP3 encoder adds.
  EXPECT_NEAR(static_cast<double>(MP3Utils::GetAudioMagnitudes(File("cover.mp3").string()).second.size()), 80.0, 3.0);
}

TEST_F(MP3UtilsTest, MemoryFilesBecomeMP3UnlessTheyAreOneOrCannotBeDecoded) {
  WriteTone(File("tone.wav"), 440.0, 1.0);
  NQ::FileHandle wav = NQ::FileSystem::OpenFile(File("tone.wav"), NQ::IFile::FILE_READ, NQ::Location::WorkingDir);
  NQ::FileHandle mp3 = MP3Utils::ConvertMemoryFileToMP3(wav);
  // The handle must be valid before its pointer and size are used, so the test stops here
  // otherwise. The next line shows that the result is a new buffer and not the WAV handed back.
  ASSERT_TRUE(mp3.Valid());
  ASSERT_NE(mp3.GetPointer(), wav.GetPointer());
  {
    std::ofstream out(File("converted.mp3").string(), std::ios::binary);
    out.write(mp3.GetPointer(), static_cast<std::streamsize>(mp3.GetSize()));
  }
  EXPECT_EQ(Probe(File("converted.mp3")), "codec=mp3 rate=48000 channels=1");
  EXPECT_NEAR(static_cast<double>(Decode(File("converted.mp3")).size()), 48000.0, 2400.0);

  NQ::FileHandle again = MP3Utils::ConvertMemoryFileToMP3(mp3);
  // An input that is already MP3 comes back as the same buffer, not encoded a second time. The
  // undecodable text below is returned in the same way, so a valid handle alone does not tell a
  // caller that the conversion worked.
  EXPECT_EQ(again.GetPointer(), mp3.GetPointer());
  NQ::FileHandle garbage(new NQ::MemoryFileAppenable());
  garbage.Write("not audio at all", 16);
  EXPECT_EQ(MP3Utils::ConvertMemoryFileToMP3(garbage).GetPointer(), garbage.GetPointer());

  // Scratch copies go away, and their folder is the user's alone.
  const fs::path scratch = AudioTempFolder::Get();
  // Checked after a conversion, a pass-through and a failure, so a scratch copy left by any of the
  // three would show here.
  EXPECT_TRUE(fs::is_empty(scratch));
  struct stat status {};
  ASSERT_EQ(::stat(scratch.c_str(), &status), 0);
  // The mask drops the file type bits that st_mode also carries. 0700 gives read, write and search
  // to the owner and nothing to group or others.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
}

}  // namespace
