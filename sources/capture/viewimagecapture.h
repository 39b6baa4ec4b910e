#pragma once
// ViewImageCapture: saves the application's next drawn frame as an image
// file, through the capture manager like every picture of the view. Made,
// it installs a CallbackCaptureReceiver of the size given; the next frame's
// draw renders the view off screen and writes it, in the draw, as PNG, or
// as JPEG when the path ends in ".jpg" or ".jpeg" (any case). The command
// line's `render --out` makes one and runs a frame.
//
// Thread: render thread. The result outlives the object: a frame drawn
// after it went still saves the file.
#include <memory>
#include <string>

class vqApplication;

class ViewImageCapture {
 public:
  // Nothing is installed (and nothing saved) without an application
  // that has a capture manager.
  ViewImageCapture(vqApplication* application, const std::string& path, int width, int height);
  // True once the frame was written to the path.
  bool IsSaved() const { return *m_saved; }

 private:
  std::shared_ptr<bool> m_saved;
};
