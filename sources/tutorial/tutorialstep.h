#pragma once
// TutorialStep: one step of the guided first steps, as "Tutorial.xml"
// describes it: the text shown while it is current, the tool event that
// ends it, its time limit and the named flags the tool components read.
#include <cstdint>
#include <map>
#include <string>

struct TutorialStep {
  std::string name;
  // Shown in front of the viewer while the step is current; "" shows nothing.
  std::string text;
  // The tool event ("TeleportPress", "MenuMoveStep", ...) that ends the step.
  std::string endevent;
  // Milliseconds; 0: no time limit.
  int32_t duration = 0;
  // Flags by name ("GripButton", "NoObjectMover", ...); a later "var" of the
  // same name replaces an earlier one.
  std::map<std::string, bool> values;
};
