#pragma once
// Where seated users go when the room is set for a conference table: every
// other user in one of the room's ten chairs, turned towards a common focus
// point. The local user's own slot uses up no chair.
//
// The room is given as its chair transforms (the chair's position is the
// translation column), as the room manager lists them; seating needs
// exactly ten, otherwise every seat is at the origin. The room's vertical
// axis is z. Pure functions; any thread.
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

using ChairTransforms = std::vector<glm::mat4>;

glm::vec3 GetSeatFocusPoint();
// The chair of seat `seat` (see the table in avatarseat.cpp), raised by 1.1.
glm::vec3 GetSeatPosition(int seat, const ChairTransforms& chairs);
// Turns `transform` towards the focus point and puts it in the seat of
// user `slot`, as seen by the user in `localSlot`.
void PlaceInSeat(glm::mat4& transform, int slot, int localSlot, const ChairTransforms& chairs);
// The same turn and move for a transform already in world space.
void PlaceToolsInSeat(glm::mat4& transform, int slot, int localSlot, const ChairTransforms& chairs);
