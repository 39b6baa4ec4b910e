/*
 * Compares atoms field by field, pick point aside, and scans the chains' own atom lists; residue
 * and bond copies are never visited.
 */
#include "nqframework/nqrecords/pdbstructure.h"

bool PDBAtom::SameStoredFields(const PDBAtom& other) const {
  return name == other.name && residueName == other.residueName && serial == other.serial &&
         residueSequence == other.residueSequence && position == other.position &&
         chainId == other.chainId && element == other.element;
}

PDBAtom PDBStructure::FindAtomBySerial(int64_t serial) const {
  // Without this exit, serial 0 would match a stored atom that still has the default serial.
  if (serial == 0) return PDBAtom{};
  for (const PDBChain& chain : chains) {
    for (const PDBAtom& atom : chain.atoms) {
      if (atom.serial == serial) return atom;
    }
  }
  return PDBAtom{};
}

size_t PDBStructure::CountChainAtoms() const {
  size_t count = 0;
  for (const PDBChain& chain : chains) count += chain.atoms.size();
  return count;
}
