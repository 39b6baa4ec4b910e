/*
 * Writes a molecular structure as a tree of versioned records and reads it back with mirrored
 * calls. The handle functions start one record function, and each list function passes its item
 * function to WriteList or ReadList, so control runs from structure through chains and residues
 * down to atoms and elements. All of them advance the same Serialiser, which makes the order of
 * calls the layout: a write and its read must change together.
 */
#include "nqframework/nqrecords/structurerecord.h"

#include <array>

namespace NQSerialisation {
namespace {

constexpr uint32_t kRecordVersion = 1;

// N is given by the caller and not checked against the array behind the pointer, so it must not
// exceed that array's size.
template <size_t N>
void WriteChars(Serialiser& s, const char* chars) {
  for (size_t i = 0; i < N; ++i) WriteByte(s, chars[i]);
}

template <size_t N>
void ReadChars(Serialiser& s, char* chars) {
  for (size_t i = 0; i < N; ++i) ReadByte(s, chars[i]);
}

// Reads the version only to step over its four bytes; a record with any other number is read with
// the same layout.
void SkipVersion(Serialiser& s) {
  uint32_t version = 0;
  ReadUInt(s, version);
}

void WriteElement(Serialiser& s, const PDBElement& element) {
  WriteUInt(s, kRecordVersion);
  WriteChars<2>(s, element.symbol.data());
  WriteUInt(s, element.red);
  WriteUInt(s, element.green);
  WriteUInt(s, element.blue);
  WriteFloat(s, element.radius);
}

// 4 + 2 + 3 * 4 + 4 = 22 bytes, the tail of every atom record.
void ReadElement(Serialiser& s, PDBElement& element) {
  SkipVersion(s);
  ReadChars<2>(s, element.symbol.data());
  ReadUInt(s, element.red);
  ReadUInt(s, element.green);
  ReadUInt(s, element.blue);
  ReadFloat(s, element.radius);
}

void WriteBond(Serialiser& s, const PDBBond& bond) {
  WriteUInt(s, kRecordVersion);
  // Both ends are stored as complete atoms, not as references to the chain's atoms, hence 4 + 2 *
  // 63 = 130 bytes.
  WriteAtom(s, bond.first);
  WriteAtom(s, bond.second);
}

void ReadBond(Serialiser& s, PDBBond& bond) {
  SkipVersion(s);
  ReadAtom(s, bond.first);
  ReadAtom(s, bond.second);
}

void WriteResidue(Serialiser& s, const PDBResidue& residue) {
  WriteUInt(s, kRecordVersion);
  WriteChars<3>(s, residue.name.data());
  WriteInt64(s, residue.sequence);
  // Bonds come before atoms here, whereas a chain and a structure put their bonds or residues
  // last.
  WriteBondList(s, residue.bonds);
  WriteAtomList(s, residue.atoms);
}

void ReadResidue(Serialiser& s, PDBResidue& residue) {
  SkipVersion(s);
  ReadChars<3>(s, residue.name.data());
  ReadInt64(s, residue.sequence);
  ReadBondList(s, residue.bonds);
  ReadAtomList(s, residue.atoms);
}

void WriteChain(Serialiser& s, const PDBChain& chain) {
  WriteUInt(s, kRecordVersion);
  WriteChars<2>(s, chain.id.data());
  WriteAtomList(s, chain.atoms);
  WriteResidueList(s, chain.residues);
}

void ReadChain(Serialiser& s, PDBChain& chain) {
  SkipVersion(s);
  ReadChars<2>(s, chain.id.data());
  ReadAtomList(s, chain.atoms);
  ReadResidueList(s, chain.residues);
}

}  // namespace

void WriteAtom(Serialiser& s, const PDBAtom& atom) {
  WriteUInt(s, kRecordVersion);
  WriteChars<4>(s, atom.name.data());
  // Only three characters are stored, so the reader must also ask for three or every later field
  // shifts by a byte.
  WriteChars<3>(s, atom.residueName.data());
  WriteInt64(s, atom.serial);
  WriteInt64(s, atom.residueSequence);
  for (float coordinate : atom.position) WriteFloat(s, coordinate);
  WriteChars<2>(s, atom.chainId.data());
  // The fields above take 41 bytes and the element 22, which gives kAtomRecordBytes, 63.
  WriteElement(s, atom.element);
}

void ReadAtom(Serialiser& s, PDBAtom& atom) {
  SkipVersion(s);
  ReadChars<4>(s, atom.name.data());
  ReadChars<3>(s, atom.residueName.data());
  ReadInt64(s, atom.serial);
  ReadInt64(s, atom.residueSequence);
  for (float& coordinate : atom.position) ReadFloat(s, coordinate);
  ReadChars<2>(s, atom.chainId.data());
  ReadElement(s, atom.element);
}

void WriteAtomList(Serialiser& s, const std::vector<PDBAtom>& atoms) {
  WriteList(s, atoms, WriteAtom);
}
void WriteBondList(Serialiser& s, const std::vector<PDBBond>& bonds) {
  WriteList(s, bonds, WriteBond);
}
void WriteResidueList(Serialiser& s, const std::vector<PDBResidue>& residues) {
  WriteList(s, residues, WriteResidue);
}
void WriteChainList(Serialiser& s, const std::vector<PDBChain>& chains) {
  WriteList(s, chains, WriteChain);
}

void ReadAtomList(Serialiser& s, std::vector<PDBAtom>& atoms) {
  // The size bounds the count: with 630 bytes left, at most 10 atoms can follow. It must be kept
  // equal to what ReadAtom consumes.
  ReadList(s, atoms, kAtomRecordBytes, ReadAtom);
}
void ReadBondList(Serialiser& s, std::vector<PDBBond>& bonds) {
  ReadList(s, bonds, kBondRecordBytes, ReadBond);
}
void ReadResidueList(Serialiser& s, std::vector<PDBResidue>& residues) {
  // Residues vary in length, so the bound uses the smallest one, 23 bytes with both lists empty. A
  // larger figure would rule out valid short residues.
  ReadList(s, residues, kEmptyResidueRecordBytes, ReadResidue);
}
void ReadChainList(Serialiser& s, std::vector<PDBChain>& chains) {
  ReadList(s, chains, kEmptyChainRecordBytes, ReadChain);
}

// With an empty name and no chains or bonds this comes to 16 bytes: version, name length and two
// counts.
void WriteMolecularStructure(Serialiser& s, const PDBStructure& structure) {
  WriteUInt(s, kRecordVersion);
  WriteString(s, structure.name);
  WriteChainList(s, structure.chains);
  WriteBondList(s, structure.bonds);
}

void ReadMolecularStructure(Serialiser& s, PDBStructure& structure) {
  SkipVersion(s);
  ReadString(s, structure.name);
  // Fills the caller's structure in place, so an exception here leaves the name already replaced.
  ReadChainList(s, structure.chains);
  ReadBondList(s, structure.bonds);
}

void SerialiseMolecularStructure(const NQ::FileHandle& handle, const PDBStructure& structure) {
  SerialiseWith(handle, structure, WriteMolecularStructure);
}

void Serialise(const NQ::FileHandle& handle, const PDBStructure& structure) {
  SerialiseMolecularStructure(handle, structure);
}

void Deserialise(const NQ::FileHandle& handle, PDBStructure& structure) {
  DeserialiseWith(handle, structure, ReadMolecularStructure);
}

}  // namespace NQSerialisation

void WriteStructureRecord(const NQ::FileHandle& handle, const PDBStructure& structure) {
  NQSerialisation::SerialiseMolecularStructure(handle, structure);
}

void ReadStructureRecord(const NQ::FileHandle& handle, PDBStructure& structure) {
  NQSerialisation::Deserialise(handle, structure);
}
