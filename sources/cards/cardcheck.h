#pragma once
// CardCheck: what a card restore looks at before it lets a card change the
// view. Cards come from files, the store, hosts and peers; a flipped byte in
// a float reads as any number at all, and a pose of not-a-number would
// leave the viewer and the project nowhere, and tell the room so.
//
// Threads: any; plain functions of a card.
#include <string>

struct CardRecord;

namespace CardCheck {

// Why the card cannot be restored, or "" when it can: it names no project,
// or, when it has a pose, a position or rotation of it is not finite, a
// rotation has no length a turn can be made of (zero, or beyond a float),
// or a scale is not a finite number above zero. The attached project's
// pose counts when the card has an attached project.
std::string Refusal(const CardRecord& card);
// The rotations made unit length: a quaternion whose bytes lost a little
// precision still turns, but one not of length 1 would also scale.
// REQUIRES: Refusal(card) is "".
void NormaliseRotations(CardRecord& card);
// The card as log lines name it: its title in quotes and its project.
std::string Describe(const CardRecord& card);

}  // namespace CardCheck
