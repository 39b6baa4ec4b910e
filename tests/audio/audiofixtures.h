#pragma once
// Audio fixtures made the way other programs make them: /usr/bin/ffmpeg
// writes tones, silence and MP3 files with cover pictures, and decodes what
// the engine wrote back into plain samples for the checks.
#include <cstdint>
#include <string>
#include <vector>

#include <boost/filesystem/path.hpp>

namespace audio_fixtures {

// Runs /usr/bin/ffmpeg quietly with `arguments`; true when it succeeded.
bool RunFFmpeg(const std::string& arguments);

// A sine tone of `seconds` as a file whose format follows the extension.
void WriteTone(const boost::filesystem::path& file, double frequency, double seconds, int rate = 48000,
               int channels = 1);
// An MP3 tone carrying a PNG cover picture as a second (video) stream.
void WriteMP3WithCover(const boost::filesystem::path& file, double frequency, double seconds);

// The file decoded to mono signed 16-bit samples at `rate`.
std::vector<int16_t> Decode(const boost::filesystem::path& file, int rate = 48000, int channels = 1);

// Frequency in Hz of the strongest bin of a DFT over `count` samples from
// `first`, searched between `low` and `high` Hz in 1 Hz steps.
double PeakFrequency(const std::vector<int16_t>& samples, int rate, size_t first, size_t count, int low,
                     int high);

// Mean absolute sample of [first, first + count).
double MeanAbs(const std::vector<int16_t>& samples, size_t first, size_t count);

// A few codec facts of the file's audio stream as ffprobe reports them:
// "codec=pcm_s16le rate=44100 channels=2".
std::string Probe(const boost::filesystem::path& file);

// The file's length in seconds as players show it (ffprobe's duration of
// the file); -1 when ffprobe names none.
double ProbedSeconds(const boost::filesystem::path& file);

}  // namespace audio_fixtures
