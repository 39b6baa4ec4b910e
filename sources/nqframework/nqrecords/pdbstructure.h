#pragma once
// One molecular structure in memory: its chains, each chain's residues, the
// atoms of both, and the bonds between atoms, as the PDB and mmCIF readers
// fill it and the structure record stores it.
//
// Character fields are fixed byte arrays without a terminator; "blank" is
// the space character. Atoms are values: a chain's list, its residue's list
// and every bond hold separate copies of the same atom.
//
// The view fields of PDBStructure (highlightAtom to infoText) belong to the
// structure display and are never stored.
//
// Threads: plain values; one thread at a time.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The in-scene pick handle an atom receives from the structure display.
class InteractivePoint;

// Four, three, two blanks: the empty text fields.
inline constexpr std::array<char, 4> kBlankName4{' ', ' ', ' ', ' '};
inline constexpr std::array<char, 2> kBlankName2{' ', ' '};

struct PDBElement {
  std::array<char, 2> symbol = kBlankName2;  // upper case, left-justified ("C ", "ZN")
  uint32_t red = 0;
  uint32_t green = 0;
  uint32_t blue = 0;
  float radius = 0.0f;  // drawing radius in the structure's units

  bool operator==(const PDBElement&) const = default;
};

struct PDBAtom {
  std::array<char, 4> name = kBlankName4;         // as the file's four columns stand (" CA ")
  std::array<char, 4> residueName = kBlankName4;  // three characters and a blank
  int64_t serial = 0;                             // 0: no atom
  int64_t residueSequence = 0;
  std::array<float, 3> position{0.0f, 0.0f, 0.0f};  // Ångström
  std::array<char, 2> chainId = kBlankName2;
  PDBElement element;
  std::shared_ptr<InteractivePoint> pickPoint;  // not stored; copies share it

  // Every field but the pick point.
  bool SameStoredFields(const PDBAtom& other) const;
};

struct PDBBond {
  PDBAtom first;
  PDBAtom second;
};

struct PDBResidue {
  std::array<char, 3> name{' ', ' ', ' '};
  int64_t sequence = 0;
  std::vector<PDBBond> bonds;  // between atoms of this residue
  std::vector<PDBAtom> atoms;  // in file order
};

struct PDBChain {
  std::array<char, 2> id = kBlankName2;
  std::vector<PDBAtom> atoms;  // every atom of the chain, in file order
  std::vector<PDBResidue> residues;
};

struct PDBStructure {
  std::string name;
  std::vector<PDBChain> chains;  // in order of first appearance
  std::vector<PDBBond> bonds;    // connections the file lists itself
  // View state of the display, never stored.
  PDBAtom highlightAtom;
  PDBResidue highlightResidue;
  bool picked = false;
  bool hovered = false;
  std::string infoText;

  // A copy of the first atom, chain by chain in order, whose serial is
  // `serial`; a blank atom for 0 or no match.
  PDBAtom FindAtomBySerial(int64_t serial) const;
  // Atoms in the chains' own lists.
  size_t CountChainAtoms() const;
};
