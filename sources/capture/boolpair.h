#pragma once
// BoolPair: one flag per menu view (first: the main view, second: the
// narrator's), set by a service and cleared by each view once it has
// refreshed. Plain value.
struct BoolPair {
  bool first = false;
  bool second = false;
};
