#pragma once
// Audio files through FFmpeg: open, decode, filter (filter chains written as
// text), mix, trim, delay and encode them, re-encode an audio file held in
// memory as MP3, and compute a coarse loudness envelope for drawing a
// waveform. The narration player, the presentation manager and the hosts
// call the whole-file operations; the audio player and the recorder use the
// building blocks.
//
// Every operation runs synchronously on the caller's thread and shares no
// state. Failures are logged (errors, or assertion reports for the output
// set-up steps) and answered with false or an empty result; nothing throws.
//
// Only the audio stream of an input is decoded (cover pictures and video
// are skipped) and every output has its one audio stream at index 0.
// Scratch files live in the user's private audio folder (audiotempfolder.h)
// under names no other call uses.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "nqframework/nqfilesystem/nqfilehandle.h"

#ifndef SWIG
struct AVChannelLayout;
struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
#endif

class MP3Utils {
 public:
#ifndef SWIG
  // Opens the file and a decoder for its first audio stream. The decoder's
  // time base is one over its sample rate, the unit of its frames after the
  // read loop's rescaling. On failure both pointers are null.
  static bool OpenInputFile(const char* path, AVFormatContext** format, AVCodecContext** decoder);
  static void CloseInputFile(AVFormatContext** format, AVCodecContext** decoder);

  // A file (its format guessed from the name) with one audio stream encoded
  // by the format's default codec: 48000 Hz mono signed 16-bit (planar when
  // the encoder takes only planar samples: the same bytes for one channel;
  // the encoder's own format when it takes no 16-bit samples, as AAC and
  // Vorbis), 768000 bit/s or the encoder's default when it refuses so high
  // a rate (Vorbis, Opus). WAV and MP3, which the recorder writes, take the
  // 16-bit samples. The header is written. A failed step is an assertion
  // report; the half-made file is removed and both pointers are null.
  static bool OpenOutputFile(const char* path, AVFormatContext** format, AVCodecContext** encoder);
  // As above, but the encoder copies the input's codec and settings: its
  // stream's bit rate (the encoder's default when it names none) and the
  // decoder's rate, layout and sample format, or the nearest format the
  // encoder takes (Opus decodes to planar floats and encodes interleaved).
  static bool OpenOutputFileLikeInputFile(const char* path, AVFormatContext** format,
                                          AVCodecContext** encoder, AVFormatContext* input,
                                          AVCodecContext* decoder);
  // Flushes an encoder that holds frames back, writes the trailer, closes
  // the file and frees both contexts; both pointers become null. False when
  // any of the file could not be written (a full disk).
  static bool CloseOutputFile(AVFormatContext** format, AVCodecContext** encoder);

  // A channel mask names at most this many channels.
  static constexpr int kMostMaskChannels = 64;
  // The layout as a channel mask; layouts that are not a plain mask (the
  // decoder gave none, or an order of its own) count as the default layout
  // of their channel count, or, for a count without one (a file of 12
  // channels whose header names no layout), as the first channels of the
  // mask (at most kMostMaskChannels): the buffer sources, encoders and
  // resamplers then take every channel.
  static uint64_t LayoutMask(const AVChannelLayout& layout);

  // Index of the first audio stream; -1 for none or a null context.
  static int GetAudioStreamIndex(const AVFormatContext* format);

  // One "abuffer" per decoder, the chain, one "abuffersink". Source i is
  // the graph's filter i. On failure the graph is freed and null.
  static bool CreateFilterGraph(AVFilterGraph** graph, int inputs, AVFilterContext** sources,
                                AVCodecContext** decoders, AVFilterContext** sink, const char* chain);

  // Encodes the frame (null flushes) and writes every packet it yields.
  static bool EncodeWriteFrame(AVFormatContext* output, AVCodecContext* encoder, AVFrame* frame,
                               int streamIndex);
  // Feeds the frame (null ends this input) to the source and encodes and
  // writes every frame the sink has ready, adding their samples (per
  // channel) to `*samplesWritten` when given.
  static bool FilterEncodeWriteFrame(AVFilterContext* source, AVFilterContext* sink,
                                     AVFormatContext* output, AVCodecContext* encoder, AVFrame* frame,
                                     int streamIndex, int64_t* samplesWritten = nullptr);

  // The filter texts the whole-file operations build (numbers with two
  // decimals). The delay of TrimAndDelayAudioFile follows the conversion to
  // the encoder's format: the silence it adds is `samples` of the samples
  // written, so a result of no more holds none of the sound.
  static std::string TrimChain(float start, float end);
  static std::string MonoTrimChain(float start, float end);
  static std::string DelayChain(int64_t samples, const std::string& encoderFormatArgs);
  static std::string MixChain(float firstWeight, float secondWeight);
  // "sample_rates=%d:sample_fmts=%s:channel_layouts=0x%llx" of an encoder.
  static std::string EncoderFormatArgs(const AVCodecContext* encoder);
#endif

  // Runs the chain over the file into `output`, or, with an empty output,
  // over the input itself (same codec and settings). The result is written
  // beside where it goes and renamed there once whole, so a failed call
  // leaves a file at that name as it was, and an output may name the input.
  // A frame the chain refuses is passed over; false for an input from which
  // no sound decodes or the chain takes none.
  static bool FilterAudio(const std::string& input, const char* chain, const std::string& output = "");
  // The last half second before `end` fades out. False, the file kept, when
  // the span holds none of the sound.
  static bool TrimAudioFile(const std::string& path, float start, float end, const std::string& output = "");
  // As TrimAudioFile, made mono and delayed by `delay` milliseconds; a span
  // that holds none of the sound fails as there, whatever the delay.
  static bool TrimAndDelayAudioFile(const std::string& path, float start, float end, float delay,
                                    const std::string& output = "");
  // Mixes the second file into the first; the result lasts as long as the
  // first and replaces `output` only once whole, as FilterAudio's does.
  // False when the mix takes no sound of the first, or a frame of the
  // second cannot be mixed.
  static bool CombineAudioFiles(const std::string& first, const std::string& second,
                                const std::string& output, float firstWeight = 1.0f,
                                float secondWeight = 1.0f);
  // The audio file in `file` as MP3 data in a memory file; `file` itself
  // when it already is MP3 or cannot be decoded or re-encoded.
  static NQ::FileHandle ConvertMemoryFileToMP3(NQ::FileHandle file);
  // Mean absolute sample of each full window of `samplesPerValue` samples
  // of the file at 12000 Hz mono, and the time in seconds where the last
  // filtered frame ends (above 0 whenever sound was read). A frame the
  // filter refuses is passed over with one warning for the file. (0, empty),
  // with an error naming the file, when the file or the filter cannot be set
  // up or no sound could be read; (0, empty) also for a window below 1.
  static std::pair<float, std::vector<uint16_t>> GetAudioMagnitudes(const std::string& path,
                                                                    int samplesPerValue = 300);
};
