#pragma once
// StepTableEntry: one numbered step of a table the Core or the frame loop
// runs in order (creation, frame update, drawing), as seen from outside:
// its number, what it does or makes, and whether a function fills it. An
// unfilled step is a service that is not reached yet; it is skipped.
struct StepTableEntry {
  int number;
  const char* what;
  bool filled;
};
