/*
 * Turns sample blocks held in memory into the bytes of a wave file and stores them. Appended input
 * becomes whole fixed-size blocks; a write encodes the header from the block count and the current
 * rate, joins header and blocks into one string and hands that to the storage layer, which
 * replaces the target file. The output path must be set and at least one block appended before a
 * write.
 */
#include "audio/wavewriter.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "audio/capturesamplerate.h"
#include "nqframework/nqfilesystem/nqfilesystem.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqfilesystem/nqstorage.h"

namespace {

constexpr uint32_t kDefaultSampleRate = 48000;
constexpr uint32_t kFormatChunkBytes = 16;
constexpr uint16_t kPcm = 1;
constexpr uint16_t kChannels = 1;
constexpr uint16_t kBlockAlign = 2;
constexpr uint16_t kBitsPerSample = 16;

// Takes a four-letter tag: the array of five is its letters and the closing zero, which is not
// copied. Both overloads move `at` past what they wrote, so the order of the calls is the file's
// layout.
void Put(uint8_t*& at, const char (&id)[5]) {
  std::memcpy(at, id, 4);
  at += 4;
}
template <typename T>
void Put(uint8_t*& at, T value) {
  // Low byte first, whatever the machine's own order: 48000 (0xBB80) as 32 bits becomes 80 BB 00
  // 00.
  for (size_t i = 0; i < sizeof(T); ++i) *at++ = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

WaveWriter::WaveWriter()
    : m_sampleRate(kDefaultSampleRate),
      m_byteRate(2 * kDefaultSampleRate),
      m_outputLocation(NQ::Location::WorkingDir),
      m_accepting(false) {}

void WaveWriter::Start() {
  m_accepting = true;
  m_sampleRate = captureSampleRate;
  m_byteRate = 2 * captureSampleRate;
}

void WaveWriter::SetSampleRate(uint32_t sampleRate) {
  m_sampleRate = sampleRate;
  m_byteRate = 2 * sampleRate;
}

void WaveWriter::AppendSamples(const void* samples, int bytes) {
  AudioBuffer block;
  // A negative size counts as 0, and input beyond one block is dropped, not carried into another.
  // A block is appended even when nothing was copied.
  const size_t count = std::min(AudioBuffer::kBytes, static_cast<size_t>(std::max(bytes, 0)));
  if (samples && count > 0) std::memcpy(block.buffer.data(), samples, count);
  m_blocks.push_back(block);
}

void WaveWriter::SetOutputPath(const boost::filesystem::path& path, NQ::Location::Type location) {
  m_outputPath = path.string() + ".wav";
  m_outputLocation = location;
}

std::array<uint8_t, WaveWriter::kHeaderBytes> WaveWriter::EncodeHeader() const {
  // Padding counts as samples here, since blocks are written whole. Write checks the total first,
  // so its call loses nothing in the cast.
  const auto dataBytes = static_cast<uint32_t>(m_blocks.size() * AudioBuffer::kBytes);
  std::array<uint8_t, kHeaderBytes> header{};
  uint8_t* at = header.data();
  Put(at, "RIFF");
  // The RIFF size leaves out its own tag and size field: 44 - 8 = 36 header bytes plus the
  // samples. One block of 2708 bytes gives 2744.
  Put<uint32_t>(at, dataBytes + 36);
  Put(at, "WAVE");
  Put(at, "fmt ");
  Put<uint32_t>(at, kFormatChunkBytes);
  Put<uint16_t>(at, kPcm);
  Put<uint16_t>(at, kChannels);
  Put<uint32_t>(at, m_sampleRate);
  Put<uint32_t>(at, m_byteRate);
  Put<uint16_t>(at, kBlockAlign);
  Put<uint16_t>(at, kBitsPerSample);
  Put(at, "data");
  Put<uint32_t>(at, dataBytes);
  return header;
}

bool WaveWriter::Write() {
  if (m_blocks.empty()) {
    LOG_WARNING("WaveWriter has no data to write");
    return false;
  }
  // The RIFF sizes are 32-bit: a longer recording cannot be described.
  if (m_blocks.size() * AudioBuffer::kBytes + 36 > std::numeric_limits<uint32_t>::max()) {
    LOG_WARNING("Wave file of %zu blocks is too long for its header", m_blocks.size());
    return false;
  }
  const auto header = EncodeHeader();
  std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
  bytes.reserve(header.size() + m_blocks.size() * AudioBuffer::kBytes);
  // Little-endian samples on this platform: the bytes are the file's.
  for (const AudioBuffer& block : m_blocks) {
    bytes.append(reinterpret_cast<const char*>(block.buffer.data()), AudioBuffer::kBytes);
  }
  // Written beside the file and renamed over it once whole: a failed write
  // leaves an earlier recording of that name as it was.
  const boost::filesystem::path file = OutputFile();
  const boost::filesystem::path temporary = file.string() + ".writing";
  if (NQ::Storage::Current().WriteBesideAndReplace(temporary, file, bytes)) return true;
  LOG_WARNING("Wave file %s could not be written: %s", file.string().c_str(),
              NQ::Storage::LastFailureText().c_str());
  return false;
}

boost::filesystem::path WaveWriter::OutputFile() const {
  if (m_outputLocation == NQ::Location::WorkingDir) return m_outputPath;
  const boost::filesystem::path file = NQ::FileSystem::GetAbsolutePath(m_outputPath, m_outputLocation);
  NQ::Storage::Current().CreateFolders(file.parent_path());
  return file;
}
