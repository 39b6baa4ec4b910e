#pragma once
// Process-wide keys of event types: each type takes the next number of one
// counter the first time any code asks for it, and keeps it for the run.
// The numbers only key the event manager's map; they differ between runs
// that touch types in a different order. Any thread may ask.

namespace NQ {

// The next unused event type id, from 0 upwards.
int NextEventTypeId();

template <class T>
int EventTypeId() {
  static const int id = NextEventTypeId();
  return id;
}

}  // namespace NQ
