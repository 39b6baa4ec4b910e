#pragma once
// Decodes the audio stream of an opened input (MP3Utils::OpenInputFile)
// frame by frame, flushing the decoder at the end. Frames come in the
// decoder's time base (one over its sample rate) with the decoder's channel
// layout, ready for a buffer source described from the decoder. Packets of
// other streams (cover pictures, video) are skipped. A packet the decoder
// refuses (a damaged frame) is passed over, as players pass over it, so
// that it costs its own sound rather than the rest of the file; one
// warning line names the file and how many were passed over, once the
// input ends or the reader is done with. A frame the decoder cannot give
// (the part sample that ends a cut file, which a decoder splitting packets
// into frames refuses only then) is counted and passed over alike. Frames
// of another rate or channels than the reader's form (see the constructor)
// are converted to it (FrameFormatConverter), with one warning line for
// the file. A frame stamped before the end of the one before it (a damaged
// timestamp, or the join of two streams), and a converted frame (whose
// stamp the demuxer may have reckoned at the stream's rate), is stamped to
// follow that one: the muxers refuse time that goes back, and filters cut
// by time.
//
// Used by one thread at a time; the input and decoder stay the caller's.
#ifndef SWIG
#include <cstddef>
#include <cstdint>

#include "audio/frameformatconverter.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;

class DecodedFrameReader {
 public:
  // Frames are converted to the rate, sample format and layout of `form`
  // when given (a copy of the decoder's as it opened, kept by a reader of
  // the same file after the decoder has followed frames of another form),
  // else to the decoder's now.
  DecodedFrameReader(AVFormatContext* input, AVCodecContext* decoder, const AVCodecContext* form = nullptr);
  ~DecodedFrameReader();
  DecodedFrameReader(const DecodedFrameReader&) = delete;
  DecodedFrameReader& operator=(const DecodedFrameReader&) = delete;

  // The next frame into `frame` (the caller releases it); false at the end.
  bool Next(AVFrame* frame);
  // The frame's start in seconds (0 without a timestamp).
  double Seconds(const AVFrame* frame) const;

 private:
  bool SendPacket();
  // Stamps the frame and converts it to the decoder's form; false when it
  // holds no sound so.
  bool Prepare(AVFrame* frame);
  void ReportPassedOver();

  AVFormatContext* m_input;
  AVCodecContext* m_decoder;
  AVPacket* m_packet;
  FrameFormatConverter m_converter;
  int m_audio;
  int m_streamBaseNum = 1;
  int m_streamBaseDen = 1;
  bool m_flushed = false;
  bool m_done = false;
  // Refused packets not yet reported.
  size_t m_passedOver = 0;
  // The last stamped frame's end, decoder time base.
  bool m_stamped = false;
  int64_t m_lastEnd = 0;
};
#endif
