/*
 * Checks the WAV files that WaveWriter produces, byte by byte and through a separate decoder. The
 * tests append capture blocks, write them to a temporary folder and read the file back, expecting
 * a 44-byte header followed by 2708 bytes for each block. The failing cases look at the result,
 * the log and what is left on disk. The sample rate in the header comes from the global
 * captureSampleRate, which the fixture puts back after each test.
 */
#include "audio/wavewriter.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "audio/audiofixtures.h"
#include "audio/capturesamplerate.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

namespace fs = boost::filesystem;

// Copies the four bytes instead of casting the pointer, because header fields need not be aligned
// for a uint32_t. The value is read in the host's byte order, which matches WAV's on little-endian
// machines.
uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Neighbouring samples differ by one, so a shifted, lost or swapped sample shows up in a
// comparison. Ramp(-600) runs from -600 to 753 over the 1354 samples of a block.
std::vector<int16_t> Ramp(int16_t first) {
  std::vector<int16_t> samples(AudioBuffer::kSamples);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(first + static_cast<int16_t>(i));
  return samples;
}

class WaveWriterTest : public ::testing::Test {
 protected:
  // The rate is a global, so a test that changes it would otherwise affect the tests run after it.
  void TearDown() override { captureSampleRate = 48000; }
  testing_support::TempFolder m_folder;
};

TEST_F(WaveWriterTest, OneBlockMakesTheCanonicalHeaderAndItsSamples) {
  WaveWriter writer;
  writer.SetOutputPath(m_folder / "one", NQ::Location::WorkingDir);
  const std::vector<int16_t> samples = Ramp(-600);
  writer.AppendSamples(samples.data(), AudioBuffer::kBytes);
  ASSERT_TRUE(writer.Write());
  const std::string bytes = m_folder.ReadFile("one.wav");
  // 44 header bytes and 2708 bytes of samples make 2752; the RIFF size below leaves out its own
  // 8-byte chunk header, hence 2744.
  ASSERT_EQ(bytes.size(), 2752u);
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(U32(bytes, 4), 2744u);
  EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
  const uint8_t format[20] = {16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xbb, 0, 0, 0x00, 0x77, 0x01, 0, 2, 0, 16, 0};
  EXPECT_EQ(std::memcmp(bytes.data() + 16, format, sizeof format), 0);  // 48000 Hz, 96000 B/s
  EXPECT_EQ(bytes.substr(36, 4), "data");
  EXPECT_EQ(U32(bytes, 40), 2708u);
  EXPECT_EQ(std::memcmp(bytes.data() + 44, samples.data(), 2708), 0);
  // Another program reads it as the same samples.
  EXPECT_EQ(audio_fixtures::Decode(m_folder / "one.wav"), samples);

  // A second write writes the same file again; the list stays.
  ASSERT_TRUE(writer.Write());
  EXPECT_EQ(m_folder.ReadFile("one.wav"), bytes);
}

TEST_F(WaveWriterTest, StartTakesTheCaptureRateAndBlocksFollowInOrder) {
  // Set before Start, since that is where the writer picks up the rate for the header.
  captureSampleRate = 12000;
  WaveWriter writer;
  writer.Start();
  EXPECT_TRUE(writer.IsAccepting());
  writer.SetOutputPath(m_folder / "two.wav", NQ::Location::WorkingDir);
  // The extension is appended even to a name that already has it.
  EXPECT_EQ(writer.GetOutputPath().filename().string(), "two.wav.wav");
  writer.AppendSamples(Ramp(0).data(), AudioBuffer::kBytes);
  // The length is in bytes: 100 bytes are 50 samples, so index 49 still holds 5049 and index 50 is
  // the first padded zero. The block still takes its full 2708 bytes in the file.
  writer.AppendSamples(Ramp(5000).data(), 100);  // a short block is padded with silence
  writer.Stop();
  ASSERT_TRUE(writer.Write());
  const std::string bytes = m_folder.ReadFile("two.wav.wav");
  ASSERT_EQ(bytes.size(), 44u + 2 * 2708);
  EXPECT_EQ(U32(bytes, 24), 12000u);
  // Bytes per second: 12000 mono samples of 2 bytes each.
  EXPECT_EQ(U32(bytes, 28), 24000u);
  EXPECT_EQ(U32(bytes, 40), 2u * 2708);
  int16_t second[AudioBuffer::kSamples];
  std::memcpy(second, bytes.data() + 44 + 2708, 2708);
  EXPECT_EQ(second[0], 5000);
  EXPECT_EQ(second[49], 5049);
  EXPECT_EQ(second[50], 0);
  EXPECT_EQ(audio_fixtures::Decode(m_folder / "two.wav.wav", 12000).size(), 2u * 1354);
}

TEST_F(WaveWriterTest, NothingToWriteOrNowhereToWriteIsAWarningAndFalse) {
  WaveWriter writer;
  writer.SetOutputPath(m_folder / "empty", NQ::Location::WorkingDir);
  {
    testing_support::LogCapture log;
    EXPECT_FALSE(writer.Write());
    EXPECT_TRUE(log.Contains("W: WaveWriter has no data to write")) << log.Text();
    EXPECT_FALSE(fs::exists(m_folder / "empty.wav"));
  }
  writer.AppendSamples(Ramp(0).data(), AudioBuffer::kBytes);
  // There is data now, so only the folder that does not exist can make this write fail.
  writer.SetOutputPath(m_folder / "missing-folder" / "x", NQ::Location::WorkingDir);
  testing_support::LogCapture log;
  EXPECT_FALSE(writer.Write());
  EXPECT_TRUE(log.Contains("W: Wave file " + (m_folder / "missing-folder" / "x.wav").string() +
                           " could not be written: " + std::strerror(ENOENT)))
      << log.Text();
  writer.Clear();
  EXPECT_EQ(writer.GetBlockCount(), 0u);
}

// A recording the disk cannot take whole is a warning naming the file and
// the cause, and leaves the recording saved there before, and nothing
// beside it.
TEST_F(WaveWriterTest, ARecordingTheDiskCannotTakeKeepsTheEarlierOne) {
  WaveWriter writer;
  writer.SetOutputPath(m_folder / "voice", NQ::Location::WorkingDir);
  for (int block = 0; block < 40; ++block) writer.AppendSamples(Ramp(0).data(), AudioBuffer::kBytes);
  const std::string path = m_folder.WriteFile("voice.wav", "an earlier recording").string();
  testing_support::LogCapture log;
  {
    // The braces confine the injected fault to this one Write. The scope is declared after the
    // storage it refers to, so it is destroyed first.
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    EXPECT_FALSE(writer.Write());
  }
  EXPECT_TRUE(log.Contains(path + " could not be written: " + std::strerror(ENOSPC))) << log.Text();
  EXPECT_EQ(m_folder.ReadFile("voice.wav"), "an earlier recording");
  // One entry in the folder means that no partial or temporary file was left next to the earlier
  // recording.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_folder.Path()), {}), 1);
}

}  // namespace
