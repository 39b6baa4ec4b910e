#pragma once
// ViewImageCapture: saves the application's next drawn frame as an image
// file, through the capture manager like every picture of the view. Made,
// it installs a CallbackCaptureReceiver of the size given; the next frame's
// draw renders the view off screen and writes it, in the draw, as PNG, or
// as JPEG when the path ends in ".jpg" or ".jpeg" (any case). The picture
// is written beside the path and takes its name once whole, so a failed
// write leaves an earlier file there as it was. A frame the GL could not
// draw whole is not written: the picture's own target, or an opened
// volume's render targets (vqApplication::GetUndrawnVolumeReason), could
// not be made at its size; the failure says which. The command line's
// `render --out` and `open --out` make one and run a frame.
//
// Thread: render thread. The result outlives the object: a frame drawn
// after it went still saves the file.
#include <memory>
#include <string>

class vqApplication;

class ViewImageCapture {
 public:
  // Nothing is installed (and nothing saved) without an application
  // that has a capture manager, nor for a size the GL cannot draw or a
  // name ending in another extension than .png, .jpg or .jpeg (none is a
  // PNG), nor while a video is recorded (CaptureManager::SetReciever); the
  // failure then says so at once. GL context current.
  ViewImageCapture(vqApplication* application, const std::string& path, int width, int height);
  // True once the frame was written to the path.
  bool IsSaved() const { return m_result->saved; }
  // Why the frame was not written ("No space left on device"); "" until a
  // frame was drawn, and once it was written.
  const std::string& GetFailure() const { return m_result->failure; }

 private:
  struct Result {
    bool saved = false;
    std::string failure;
  };
  std::shared_ptr<Result> m_result;
};
