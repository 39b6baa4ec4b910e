#pragma once
// The processors of every state item, in registration order. The order and
// the names define the processor hash that peers compare, so rows are never
// reordered or renamed; a new item goes at the end.
//
// Each processor follows one of a few shapes: a fixed value written at its
// offset of the global record; a per-user value written into the entry of
// the user slot it names (slots 32 and above change nothing, the payload is
// still consumed); a per-user bit; a string or a whole list or map written
// into its state-buffer section; a per-user string replacing one entry of a
// section's 32 strings; one element appended to a section's list. Payloads
// cut short throw the serialisation error.
#include <cstdint>
#include <memory>
#include <vector>

#include "statesync/istateprocessor.h"

struct StateItemRegistration {
  uint32_t id;
  const char* name;
  std::unique_ptr<IStateProcessor> processor;
};

// A new set of processors, one per item, in registration order.
std::vector<StateItemRegistration> CreateStateItemProcessors();
