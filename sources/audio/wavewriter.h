#pragma once
// Collects blocks of mono signed 16-bit samples in memory and writes them as
// one canonical PCM wave file: a 44-byte RIFF header, then the samples of
// every block in order (never their timestamps).
//
// Core owns one: dictation clears it, points it at a path, starts it; the
// audio scene appends each captured block while it accepts; the
// speech-to-text runner writes it. The voice-activity detector derives from
// it.
//
// Threads: the render thread, except Write of Core's writer, which a task
// worker runs after the dictation has stopped the writer (so the list does
// not change meanwhile). No lock.
#include <array>
#include <cstdint>
#include <vector>

#include <boost/filesystem/path.hpp>

#include "audio/audiobuffer.h"
#include "nqframework/nqfilesystem/nqlocation.h"

class WaveWriter {
 public:
  static constexpr size_t kHeaderBytes = 44;

  WaveWriter();
  virtual ~WaveWriter() = default;
  WaveWriter(const WaveWriter&) = default;
  WaveWriter& operator=(const WaveWriter&) = default;

  // Accepting; the header takes the current capture sample rate.
  void Start();
  // The header's rate for blocks recorded at another rate than the
  // capture's (a narration's embedded voice); Start sets it anew.
  void SetSampleRate(uint32_t sampleRate);
  void Stop() { m_accepting = false; }
  bool IsAccepting() const { return m_accepting; }
  void Clear() { m_blocks.clear(); }
  // Copies up to one block (2708 bytes) into a new block, zero-filled past
  // what was given, and appends it.
  void AppendSamples(const void* samples, int bytes);
  // `path` gets ".wav" appended; kept with its location for Write.
  void SetOutputPath(const boost::filesystem::path& path, NQ::Location::Type location);
  const boost::filesystem::path& GetOutputPath() const { return m_outputPath; }
  // Writes the header and every block beside the output path and renames
  // the file there once whole (a user folder's missing folders are made).
  // False, with a warning (naming the file and the cause when it could not
  // be written), for an empty list or an output that cannot be written: an
  // earlier file of that name then stays as it was. The list stays.
  bool Write();

  size_t GetBlockCount() const { return m_blocks.size(); }
  uint32_t GetSampleRate() const { return m_sampleRate; }
  // The 44 header bytes for the blocks held now.
  std::array<uint8_t, kHeaderBytes> EncodeHeader() const;

 private:
  // The output path as a file: in the working directory as it is, else in
  // its location's folder, whose missing folders are made.
  boost::filesystem::path OutputFile() const;

  uint32_t m_sampleRate;
  uint32_t m_byteRate;
  std::vector<AudioBuffer> m_blocks;
  boost::filesystem::path m_outputPath;
  NQ::Location::Type m_outputLocation;
  bool m_accepting;
};
