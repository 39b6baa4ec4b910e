#pragma once
// One local media file (video, sound, a narration's track) opened as FFmpeg
// input so that nothing else can be read through it: only the "file"
// protocol, only the one regular file named (no device, FIFO or folder,
// which would block or never end), and none of the demuxers that read
// other resources on the file's say (playlists, manifests, concat lists,
// session descriptions, network streams, image sequences). A shared or
// downloaded file must not make the engine read another file or address.
// Every FFmpeg input of the engine is opened here.
//
// The stream checks refuse, before a decoder or scaler is built, a stream
// whose codec parameters FFmpeg could not learn (a cut or damaged file):
// libswscale aborts the process on an unknown pixel format.
//
// An MP4 whose track box claims a size that runs over the tracks after it
// (Mp4TrackSizes) is read with that size ending where the next track
// starts, as other players read such files: the demuxer would otherwise
// skip the tracks it covers, and a video would lose its sound without a
// word. The fix is logged as a warning naming the file.
//
// Owns the demuxer context and closes it on Close or destruction, unless
// Release handed it on (then CloseContext closes it). Used by one thread at
// a time.
#include <memory>
#include <string>

struct AVCodecParameters;
struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;
class Mp4SizeFixedFile;

class MediaInput {
 public:
  MediaInput() = default;
  ~MediaInput();
  MediaInput(const MediaInput&) = delete;
  MediaInput& operator=(const MediaInput&) = delete;

  // Closes what was open, then opens `path`: 0, or a negative FFmpeg error
  // code (AVERROR(EPERM) for a path or resource refused here); the input
  // then stays closed.
  int Open(const char* path);
  void Close();
  // Null while closed.
  AVFormatContext* Get() const { return m_context; }
  // The open context, now the caller's (CloseContext frees it); this input
  // is closed. It can open nothing further either.
  AVFormatContext* Release();
  // Closes a context Release handed on, with the input a size-fixed file
  // reads through; null is left alone.
  static void CloseContext(AVFormatContext** context);

  // Empty when a video stream's picture can be decoded and converted: a
  // known pixel format the scaler takes, a size within PictureBounds;
  // otherwise why not.
  static std::string VideoRefusal(const AVCodecParameters* parameters);
  static constexpr int kLowestSampleRate = 1000;
  static constexpr int kHighestSampleRate = 768000;
  // Empty when a sound stream names a rate from kLowestSampleRate to
  // kHighestSampleRate, channels and a known sample format; otherwise why
  // not.
  static std::string AudioRefusal(const AVCodecParameters* parameters);
  // Empty for a rate from kLowestSampleRate to kHighestSampleRate;
  // otherwise why not. An opened decoder may name another rate than the
  // stream did (FLAC's header, read when the decoder opens, is not what
  // its frames say), and the filter graphs are built from the decoder's.
  static std::string SampleRateRefusal(int rate);
  // Reads the facts of the open file's streams (avformat_find_stream_info).
  // Empty when they could be read and every sample an MP4's tables list
  // lies inside the file, past the header of its first box (and a stream
  // that lists samples places some); otherwise why not. The MP4 demuxer indexes every
  // sample when it reads the header: a cut file or a lying offset or size
  // would otherwise play its first part and end early without a word.
  // Other containers index as they read, or hold seek points only.
  static std::string StreamFactsRefusal(AVFormatContext* context);

 private:
  static std::string SampleTableRefusal(AVFormatContext* context);
  // Gives `context` the file as custom input with its lying track sizes
  // fixed (`fixed` then owns it until the context is open); 0 also when
  // there is nothing to fix, a negative FFmpeg error when the file cannot
  // be read.
  int OpenSizeFixed(AVFormatContext* context, std::unique_ptr<Mp4SizeFixedFile>& fixed);
  static int OpenResource(AVFormatContext* context, AVIOContext** resource, const char* url, int flags,
                          AVDictionary** options);
  static int RefuseResource(AVFormatContext* context, AVIOContext** resource, const char* url, int flags,
                            AVDictionary** options);

  AVFormatContext* m_context = nullptr;
  std::string m_path;
  // The file itself has been opened; any further resource is refused.
  bool m_fileOpened = false;
};
