#pragma once
// Where sound that reaches the loudspeakers also goes while a video is
// captured: the capture manager's audio input. The audio player and the
// audio scene hand it every block they play; without a sink (null) the
// sound only plays. Render thread.
class AudioCaptureSink {
 public:
  virtual ~AudioCaptureSink() = default;
  // `bytes` bytes of signed 16-bit samples.
  virtual void PushAudioBuffer(const void* data, int bytes) = 0;
};
