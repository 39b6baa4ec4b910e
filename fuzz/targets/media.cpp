// Video and sound files as the room's display, the thumbnails and the
// narration tracks read them: the first input byte picks a video (its
// thumbnail, which demultiplexes, decodes and converts the first picture)
// or a sound (opened, decoded and filtered whole to its loudness
// envelope), the rest is the file.
#include "audio/mp3utils.h"
#include "audio/mp4decoder.h"
#include "audio/videopresenter.h"
#include "fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velquor_fuzz::Quiet();
  if (size == 0) return 0;
  const bool video = (data[0] & 1) != 0;
  const boost::filesystem::path path = velquor_fuzz::WriteInput(data + 1, size - 1, video ? ".mp4" : ".mp3");
  if (path.empty()) return 0;
  if (video) {
    static MP4Decoder decoder(std::make_unique<VideoPresenter>());
    decoder.GetThumbnail(path.c_str());
  } else {
    MP3Utils::GetAudioMagnitudes(path.string());
  }
  return 0;
}
