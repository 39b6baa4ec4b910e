#pragma once
// WindowPicture: the VR selector's picture button. It renders the view
// once, off screen at the setting "cameraHorizontalRes" wide and 16:9
// (through the capture manager, as every picture of the view), and keeps
// it: with no project open as a PNG named by the date and time in the
// user's pictures folder, with a project open as a card of the view (the
// card's picture goes to the pictures folder too). The ROI boxes are not
// drawn in a card's picture.
//
// Thread: render thread; the picture is taken in a later frame's draw.
#include <glm/vec2.hpp>

class Core;

class WindowPicture {
 public:
  // The picture's size for a width of `width` pixels, as the camera tool's
  // photo of that width.
  static glm::ivec2 SizeFor(int width);
  // The camera tool's photo widths: narrower has no 16:9 row, wider than GL
  // is sure to draw would be read back into a picture of that size.
  static bool IsTakenWidth(int width);
  // Installs the capture; false (nothing installed) without a capture
  // manager, for a width IsTakenWidth refuses or while a video is
  // recorded.
  static bool Take(Core& core);

 private:
  static void SetRoiBoxesDrawn(Core& core, bool drawn);
};
