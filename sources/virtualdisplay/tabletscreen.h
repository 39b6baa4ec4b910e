#pragma once
// TabletScreen: where a ray meets the tablet's screen, and which whiteboard
// pixel a point of the screen is. The tablet is a box spanning
// (0.46, 0.03, 0.32) in its own frame, scaled uniformly; its screen faces
// the frame's -y side, a rectangle inset 0.0225 along x and 0.01 along z,
// and a ray hits it from that side only.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "virtualdisplay/menuviewintersection.h"

namespace TabletScreen {

// The view number the tablet answers with.
constexpr int kView = 15;

// A hit gives the distance along `direction` (a unit vector), the position
// on the screen (x right, y towards the frame's +z, both -1 to 1), view 15
// and cursor 0 for a right hand, 1 for a left; a ray parallel to the
// screen, one meeting it behind its origin or beside it, all fields zero.
MenuViewIntersection Intersect(const glm::vec3& origin, const glm::vec3& direction, const glm::mat4& box,
                               float scale, bool rightHand);
// The empty intersection: all fields zero.
MenuViewIntersection Miss();
// The cursor of a right (0) or a left (1) hand.
int CursorOf(bool rightHand);
// The whiteboard pixel of a screen position: the whiteboard spans the
// screen below a 75-pixel strip of a screen `screenHeight` pixels high;
// rows count from the top.
glm::ivec2 WhiteboardPixel(const glm::vec2& normalized, const glm::ivec2& whiteboardSize, int screenHeight);

}  // namespace TabletScreen
