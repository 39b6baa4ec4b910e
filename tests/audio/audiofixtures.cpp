/*
 * Makes sound files with the ffmpeg command line and measures them for the audio tests. The
 * writers create tones, decoding turns a file back into 16-bit samples, and the frequency and
 * loudness helpers work on a window of those samples. The probes instead read what ffprobe prints
 * about the file. The writers use fatal assertions, which end only the helper itself, not the test
 * that called it.
 */
#include "audio/audiofixtures.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace audio_fixtures {

namespace {

// The quotes make the shell take a path with spaces as one argument.
std::string Quoted(const boost::filesystem::path& file) { return "'" + file.string() + "'"; }

// Returns the command's standard output only; a pipe that cannot be opened gives an empty text.
std::string Capture(const std::string& command) {
  std::string text;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return text;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) text += chunk;
  ::pclose(pipe);
  return text;
}

}  // namespace

// Without -nostdin ffmpeg could read the test's own input; -y overwrites an existing file instead
// of asking.
bool RunFFmpeg(const std::string& arguments) {
  return std::system(("/usr/bin/ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments).c_str()) == 0;
}

void WriteTone(const boost::filesystem::path& file, double frequency, double seconds, int rate, int channels) {
  char arguments[512];
  std::snprintf(arguments, sizeof arguments, "-f lavfi -i sine=frequency=%g:sample_rate=%d:duration=%g -ac %d %s",
                frequency, rate, seconds, channels, Quoted(file).c_str());
  ASSERT_TRUE(RunFFmpeg(arguments)) << file;
}

void WriteMP3WithCover(const boost::filesystem::path& file, double frequency, double seconds) {
  const boost::filesystem::path cover = file.string() + ".png";
  ASSERT_TRUE(RunFFmpeg("-f lavfi -i color=c=red:s=16x16 -frames:v 1 " + Quoted(cover)));
  char arguments[512];
  std::snprintf(arguments, sizeof arguments,
                "-f lavfi -i sine=frequency=%g:sample_rate=48000:duration=%g -i %s -map 1 -map 0 -c:a libmp3lame "
                "-c:v png -disposition:v attached_pic %s",
                frequency, seconds, Quoted(cover).c_str(), Quoted(file).c_str());
  ASSERT_TRUE(RunFFmpeg(arguments));
}

std::vector<int16_t> Decode(const boost::filesystem::path& file, int rate, int channels) {
  const boost::filesystem::path raw = file.string() + ".raw";
  std::vector<int16_t> samples;
  // Only audio is mapped, so a cover is left out. Channels are interleaved: one second at 48000 in
  // stereo gives 96000 samples. A failed run gives none.
  if (!RunFFmpeg("-i " + Quoted(file) + " -map 0:a -f s16le -ac " + std::to_string(channels) + " -ar " +
                 std::to_string(rate) + " " + Quoted(raw))) {
    return samples;
  }
  std::ifstream in(raw.string(), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Two bytes make a sample and an odd last byte is dropped: 7 bytes give 3 samples.
  samples.resize(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  boost::filesystem::remove(raw);
  return samples;
}

// Correlates the window with a cosine and a sine at each whole frequency from low to high and
// returns the strongest; using both makes the tone's phase irrelevant. Samples must be of one
// channel: interleaved stereo would show a 440 Hz tone at 220. Silence returns 0, as no power
// exceeds the starting value.
double PeakFrequency(const std::vector<int16_t>& samples, int rate, size_t first, size_t count, int low,
                     int high) {
  double best = 0.0;
  int bestFrequency = 0;
  for (int f = low; f <= high; ++f) {
    double re = 0.0;
    double im = 0.0;
    for (size_t i = 0; i < count && first + i < samples.size(); ++i) {
      const double angle = 2.0 * M_PI * f * static_cast<double>(i) / rate;
      re += samples[first + i] * std::cos(angle);
      im += samples[first + i] * std::sin(angle);
    }
    const double power = re * re + im * im;
    if (power > best) {
      best = power;
      bestFrequency = f;
    }
  }
  return bestFrequency;
}

double MeanAbs(const std::vector<int16_t>& samples, size_t first, size_t count) {
  double sum = 0.0;
  for (size_t i = first; i < first + count && i < samples.size(); ++i) sum += std::abs(samples[i]);
  // Divides by the count asked for, so a window past the end counts as silence there: 100 and -100
  // with a count of 4 give 50.
  return count ? sum / static_cast<double>(count) : 0.0;
}

std::string Probe(const boost::filesystem::path& file) {
  const std::string text = Capture(
      "/usr/bin/ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,sample_rate,channels "
      "-of default=noprint_wrappers=1 " +
      Quoted(file));
  std::string codec, rate, channels;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // A last line without a newline ends the loop here.
    at = end == std::string::npos ? text.size() : end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "codec_name") codec = value;
    if (key == "sample_rate") rate = value;
    if (key == "channels") channels = value;
  }
  // Fields ffprobe did not print stay blank, so a failed probe still gives a comparable text.
  return "codec=" + codec + " rate=" + rate + " channels=" + channels;
}

double ProbedSeconds(const boost::filesystem::path& file) {
  const std::string text =
      Capture("/usr/bin/ffprobe -v error -show_entries format=duration -of default=nw=1:nk=1 " + Quoted(file));
  char* end = nullptr;
  const double seconds = std::strtod(text.c_str(), &end);
  // When no number was read, end stays at the start of the text; -1 thus tells a failure from a
  // length of 0.
  return end != text.c_str() ? seconds : -1.0;
}

}  // namespace audio_fixtures
