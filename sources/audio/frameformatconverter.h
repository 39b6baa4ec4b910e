#pragma once
// Converts decoded sound frames to one rate, sample format and channel
// layout: those of the decoder when the converter is made, which the
// filter graphs' buffer sources are described from. A stream whose frames
// change their rate or channels partway (MP3 or ADTS files joined byte by
// byte, which players accept) would otherwise have the buffer sources
// refuse every frame of the other form, and lose that sound while the
// operation said it was done. The channels are mixed as FFmpeg's resampler
// mixes them (one channel to both sides of stereo 3 dB down, or to the
// centre of a surround layout). Conversion keeps the frames' timestamps; the
// few samples the resampler holds back when the frames' form changes again
// (under a millisecond) are left.
//
// Used by one thread at a time.
#ifndef SWIG
#include <cstddef>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodecContext;
struct AVFrame;
struct SwrContext;

class FrameFormatConverter {
 public:
  explicit FrameFormatConverter(const AVCodecContext* decoder);
  ~FrameFormatConverter();
  FrameFormatConverter(const FrameFormatConverter&) = delete;
  FrameFormatConverter& operator=(const FrameFormatConverter&) = delete;

  enum class Outcome { kAsItWas, kConverted, kDropped };
  // `frame` in the converter's form: as it was, or converted; dropped (the
  // frame emptied) when it could not be converted (counted) or converted
  // to no sample.
  Outcome Conform(AVFrame* frame);
  // One warning line naming `name` for the frames converted and those that
  // could not be, since the last report; nothing when there were none.
  void Report(const char* name);

 private:
  bool Matches(const AVFrame* frame) const;
  bool Convert(AVFrame* frame);

  int m_rate;
  int m_format;
  AVChannelLayout m_layout{};
  SwrContext* m_resampler = nullptr;
  AVFrame* m_converted = nullptr;
  size_t m_convertedCount = 0;
  size_t m_failedCount = 0;
};
#endif
