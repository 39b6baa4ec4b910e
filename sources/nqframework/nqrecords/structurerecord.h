#pragma once
// The structure record: one PDBStructure as the ".bin" cache files and the
// project database's "embeddedPDBs::" entries hold it.
//
// Layout (little-endian, packed, no terminators; every record and sub-record
// opens with a uint32 version written as 1 and read without being checked;
// a list is an int32 count and its items):
//   structure: version, name (int32 length and bytes), chain list, bond list
//   chain:     version, id (2 bytes), atom list, residue list
//   residue:   version, name (3 bytes), sequence (int64), bond list, atom list
//   bond:      version, first atom, second atom            (130 bytes)
//   atom:      version, name (4 bytes), residue name (its first 3 bytes),
//              serial, residue sequence (int64 each), x, y, z (float),
//              chain id (2 bytes), element: version, symbol (2 bytes),
//              red, green, blue (uint32), radius (float)   (63 bytes)
// Every atom is written in full wherever it occurs. Character fields go one
// byte per write, so a failure names the primitive that failed; the writer
// undoes nothing and catches nothing.
//
// Reading mirrors writing field for field. Counts are bounded by the bytes
// left before anything is allocated; view fields and pick points stay as
// they were, and the fourth residue-name byte of an atom stays blank.
//
// Threads: none of its own; the caller's handle and structure, unshared.
#include "nqframework/nqrecords/nqserialisation.h"
#include "nqframework/nqrecords/pdbstructure.h"

namespace NQSerialisation {

// Sizes of the fixed records and of the empty variable ones.
inline constexpr uint64_t kAtomRecordBytes = 63;
inline constexpr uint64_t kBondRecordBytes = 4 + 2 * kAtomRecordBytes;
inline constexpr uint64_t kEmptyResidueRecordBytes = 4 + 3 + 8 + 4 + 4;
inline constexpr uint64_t kEmptyChainRecordBytes = 4 + 2 + 4 + 4;

// One structure record at the handle's position, through a copy of the
// handle: the caller's handle stands directly behind the record afterwards.
void SerialiseMolecularStructure(const NQ::FileHandle& handle, const PDBStructure& structure);

void WriteMolecularStructure(Serialiser& s, const PDBStructure& structure);
void WriteChainList(Serialiser& s, const std::vector<PDBChain>& chains);
void WriteResidueList(Serialiser& s, const std::vector<PDBResidue>& residues);
void WriteAtomList(Serialiser& s, const std::vector<PDBAtom>& atoms);
void WriteBondList(Serialiser& s, const std::vector<PDBBond>& bonds);
void WriteAtom(Serialiser& s, const PDBAtom& atom);

void ReadMolecularStructure(Serialiser& s, PDBStructure& structure);
void ReadChainList(Serialiser& s, std::vector<PDBChain>& chains);
void ReadResidueList(Serialiser& s, std::vector<PDBResidue>& residues);
void ReadAtomList(Serialiser& s, std::vector<PDBAtom>& atoms);
void ReadBondList(Serialiser& s, std::vector<PDBBond>& bonds);
void ReadAtom(Serialiser& s, PDBAtom& atom);

// The record forms the project database's PutRecord and GetRecord use.
void Serialise(const NQ::FileHandle& handle, const PDBStructure& structure);
void Deserialise(const NQ::FileHandle& handle, PDBStructure& structure);

}  // namespace NQSerialisation

// The loaders' and the display's names for the same writer and reader.
void WriteStructureRecord(const NQ::FileHandle& handle, const PDBStructure& structure);
void ReadStructureRecord(const NQ::FileHandle& handle, PDBStructure& structure);
