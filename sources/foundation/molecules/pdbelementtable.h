#pragma once
// The element entries atoms carry: 729 slots, one per pair of characters,
// sixteen of them filled with the built-in elements (C, CA, CO, CU, FE, H,
// K, MG, MN, N, NA, O, P, S, V, ZN). A lookup takes the symbol's slot
// without comparing the stored symbol, so a symbol sharing a filled slot
// ("CV" with carbon's "C ") gets that entry; an empty slot, or a symbol
// with a byte outside 7-bit ASCII, gets the default entry ("  ", 0, 204, 0,
// radius 0.9).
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

 private:
  static int Slot(char first, char second);
  void Add(const char* symbol, uint32_t red, uint32_t green, uint32_t blue, float radius);

  std::array<PDBElement, kSlots> m_entries;
  std::array<bool, kSlots> m_filled{};
};
