#pragma once
// ItemRefusals: where the warning of a state item that is read and refused
// goes (an unknown type, a list of the wrong length, a payload over its
// bound). A reader of a peer's items hands its counter to ProcessState,
// which puts it in force for the call (Scope): the warning is then counted
// and logged at most once a second with the count (DroppedInput), so that a
// peer cannot flood the log. With no counter in force each warning is a
// line of its own.
//
// Threads: the counter in force is the calling thread's own; the counter
// itself may be shared (DroppedInput is).
#include <string>

namespace Network {
class DroppedInput;
}

class ItemRefusals {
 public:
  // Puts `counter` (null: the log) in force on this thread for the scope's
  // lifetime; the one before it is in force again afterwards.
  class Scope {
   public:
    explicit Scope(Network::DroppedInput* counter);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Network::DroppedInput* m_previous;
  };

  // Reports one refused item; the warning is formatted as by printf.
  static void Refuse(const char* format, ...) __attribute__((format(printf, 1, 2)));
};
