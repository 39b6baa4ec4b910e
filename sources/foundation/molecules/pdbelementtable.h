#pragma once
// The element entries atoms carry: 729 slots, one per pair of characters,
// filled with every element of the periodic table (and deuterium, "D").
// Sixteen have colours and radii of their own (C, CA, CO, CU, FE, H, K, MG,
// MN, N, NA, O, P, S, V, ZN); the others have the default colour (0, 204,
// 0) and radius 0.9 under their own symbol. Lookups ignore case ("Cl" is
// "CL"); a pair that is no element symbol gets the default entry ("  ").
//
// Threads: built in the constructor, read-only afterwards.
#include <array>

#include "nqframework/nqrecords/pdbstructure.h"

class PDBElementTable {
 public:
  static constexpr int kSlots = 27 * 27;

  PDBElementTable();

  const PDBElement& Find(char first, char second) const;
  static const PDBElement& Default();
  // Whether the pair (upper or lower case, a one-letter symbol followed by
  // a blank) names an element.
  static bool IsElement(char first, char second);

 private:
  static int Slot(char first, char second);
  void Add(const char* symbol, uint32_t red, uint32_t green, uint32_t blue, float radius);

  std::array<PDBElement, kSlots> m_entries;
  std::array<bool, kSlots> m_filled{};
};
