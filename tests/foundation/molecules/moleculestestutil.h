#pragma once
// Shared pieces of the structure reader tests: the residue bond table from
// the resources, Debian's structure libraries as peers (structurepeer.py
// under /usr/bin/python3) and the atoms of a structure by serial.
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "foundation/molecules/hetdictionary.h"
#include "foundation/molecules/pdbloader.h"
#include "nqframework/nqrecords/pdbstructure.h"

namespace molecules_testing {

// pymol-data's test structures and bond dictionary.
std::string PymolFile(const std::string& name);
std::string BondDictionaryFile();

// The committed "het_dictionary_header" and "het_dictionary".
const HETDictionary& ResourceDictionary();

// One atom as a peer library reads it.
struct PeerAtom {
  long serial = 0;
  std::string name;
  std::string residue;
  std::string chain;
  long sequence = 0;
  double x = 0, y = 0, z = 0;
  std::string element;
};

// Lines of structurepeer.py `arguments`.
std::vector<std::string> PeerLines(const std::string& arguments);
std::vector<PeerAtom> PeerAtoms(const std::string& arguments);

// Every chain atom, ordered by serial (file order for equal serials).
std::vector<PDBAtom> AtomsBySerial(const PDBStructure& structure);
std::string Trimmed(const char* text, size_t size);

// Each atom equals the peer's: serial, trimmed name, residue, chain,
// residue number, coordinates and element entry.
void ExpectAtomsMatch(const std::vector<PDBAtom>& atoms, const std::vector<PeerAtom>& peer);

// The structure's atom, residue and chain counts equal those of gemmi's
// reading of `path` (structurepeer.py summary; residues over every model,
// chains of one model), and so does each atom's element, by serial.
void ExpectGemmisSummary(const PDBStructure& structure, const std::string& path);

// `loader`'s structure of the file `path` agrees with gemmi's summary and is
// one chain whose residues are `expected` (residue number, residue bonds).
void ExpectOneChainOfResidues(PDBLoader& loader, const std::string& path,
                              const std::vector<std::pair<int64_t, size_t>>& expected);
// Every chain's residues as "<chain's first letter><number> <bonds>", "A1 1".
std::vector<std::string> ResidueBondLabels(const PDBStructure& structure);

// `loader`'s structure of `text` written to a file `name`, a failure when
// reading it took `limit` or longer.
const PDBStructure* LoadTextWithin(PDBLoader& loader, const std::string& name, const std::string& text,
                                   std::chrono::seconds limit);

}  // namespace molecules_testing
