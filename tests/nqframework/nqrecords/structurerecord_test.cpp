/*
 * Pins down the binary record of a PDB structure: its sizes, its field offsets, what survives a
 * round trip, and how broken input or a refusing file is reported. Several cases turn
 * SampleStructure into bytes through a memory handle, then inspect those bytes or read them into a
 * fresh structure for comparison. Lists are stored as a 4-byte count followed by their elements,
 * and atoms are stored by value wherever they occur, so expected sizes can be added up by hand.
 * Apart from the truncated record, the failure cases compare whole exception messages, which makes
 * the wording and the primitive named part of the contract.
 */
#include "nqframework/nqrecords/structurerecord.h"

#include <gtest/gtest.h>

#include <cstring>

#include "nqframework/nqfilesystem/nqdiskfile.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "nqframework/nqfilesystem/nqmemorystorage.h"
#include "nqframework/recordtesting.h"
#include "support/faultstorage.h"

namespace {

std::vector<uint8_t> StructureRecordBytes(const PDBStructure& structure) {
  NQ::FileHandle handle = record_testing::NewMemoryHandle();
  NQSerialisation::SerialiseMolecularStructure(handle, structure);
  return record_testing::BytesOf(handle);
}

PDBStructure ReadStructureBytes(const std::vector<uint8_t>& bytes) {
  PDBStructure structure;
  ReadStructureRecord(record_testing::HandleOver(bytes), structure);
  return structure;
}

// name and residue must each supply at least four characters, because four bytes are copied from
// both whatever the string's length. Serial also feeds residueSequence and x: serial 2 gives
// sequence 9 and x 3.0, so two sample atoms differ in several fields and their byte images can't
// be confused.
PDBAtom SampleAtom(int64_t serial, const char* name, const char* residue, char chain) {
  PDBAtom atom;
  std::memcpy(atom.name.data(), name, 4);
  std::memcpy(atom.residueName.data(), residue, 4);
  atom.serial = serial;
  atom.residueSequence = 7 + serial;
  atom.position = {1.5f * serial, -2.25f, 1e-3f};
  atom.chainId = {chain, ' '};
  atom.element = PDBElement{{'C', ' '}, 35, 36, 37, 0.85f};
  return atom;
}

// Chain A: residue ALA 8 with atoms 1 and 2 and one bond; structure bonds
// (1, 2) and (2, 1): atom 1 occurs in the chain, the residue, the residue
// bond and both structure bonds.
PDBStructure SampleStructure() {
  PDBStructure structure;
  structure.name = "1TII";
  PDBChain& chain = structure.chains.emplace_back();
  chain.id = {'A', ' '};
  const PDBAtom first = SampleAtom(1, " CA ", "ALA ", 'A');
  const PDBAtom second = SampleAtom(2, " CB ", "ALA ", 'A');
  chain.atoms = {first, second};
  PDBResidue& residue = chain.residues.emplace_back();
  residue.name = {'A', 'L', 'A'};
  residue.sequence = 8;
  residue.atoms = {first, second};
  residue.bonds = {PDBBond{first, second}};
  structure.bonds = {PDBBond{first, second}, PDBBond{second, first}};
  return structure;
}

// A size mismatch ends this helper before the loop could index past the shorter list, but the
// calling test runs on. The record keeps three residue letters, so the fourth character has to
// come back as a blank, and pickPoint has to come back null.
void ExpectSameRecordAtoms(const std::vector<PDBAtom>& read, const std::vector<PDBAtom>& written) {
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i].SameStoredFields(written[i])) << "atom " << i;
    EXPECT_EQ(read[i].residueName[3], ' ');
    EXPECT_EQ(read[i].pickPoint, nullptr);
  }
}

void ExpectSameRecordBonds(const std::vector<PDBBond>& read, const std::vector<PDBBond>& written) {
  ASSERT_EQ(read.size(), written.size());
  for (size_t i = 0; i < read.size(); ++i) {
    EXPECT_TRUE(read[i].first.SameStoredFields(written[i].first));
    EXPECT_TRUE(read[i].second.SameStoredFields(written[i].second));
  }
}

size_t CountRecordOccurrences(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& atom) {
  size_t count = 0;
  // The scan moves one byte at a time because records have no alignment. Adding on the left of the
  // comparison, instead of subtracting the pattern size on the right, keeps the unsigned
  // arithmetic from wrapping when the pattern is longer than the data; the loop then doesn't run
  // and the count is 0.
  for (size_t at = 0; at + atom.size() <= bytes.size(); ++at) {
    if (std::equal(atom.begin(), atom.end(), bytes.begin() + at)) ++count;
  }
  return count;
}

uint32_t RecordUIntAt(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t value = 0;
  // Copied with memcpy because fields sit at odd offsets such as 41 and 47, where a cast pointer
  // would be misaligned. The value is read in host byte order, and offset + 4 must not exceed the
  // size of bytes.
  std::memcpy(&value, bytes.data() + offset, 4);
  return value;
}

TEST(StructureRecord, RecordSizesMatchTheLayout) {
  // An empty structure is four 4-byte words: a leading 1, the name length, the chain count and the
  // bond count. The name's characters go between its length and the chain count, so "ABC" makes 16
  // + 3 = 19 bytes.
  EXPECT_EQ(StructureRecordBytes(PDBStructure{}),
            (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  PDBStructure named;
  named.name = "ABC";
  const std::vector<uint8_t> namedBytes = StructureRecordBytes(named);
  EXPECT_EQ(namedBytes.size(), 19u);
  EXPECT_EQ(std::vector<uint8_t>(namedBytes.begin() + 4, namedBytes.begin() + 11),
            (std::vector<uint8_t>{3, 0, 0, 0, 'A', 'B', 'C'}));

  auto written = [](auto write, const auto& value) {
    return record_testing::Written(value, write);
  };
  // After the 4-byte list count, an empty chain takes 14 bytes: leading word 4, id 2 and two
  // counts of 4. An empty residue takes 4 + 3 + 8 + 4 + 4 = 23, and a bond takes 4 + 2 * 63 = 130
  // because it embeds both atoms whole.
  EXPECT_EQ(written(NQSerialisation::WriteChainList, std::vector<PDBChain>(1)).size(), 4u + 14u);
  EXPECT_EQ(written(NQSerialisation::WriteResidueList, std::vector<PDBResidue>(1)).size(), 4u + 23u);
  EXPECT_EQ(written(NQSerialisation::WriteBondList, std::vector<PDBBond>(1)).size(), 4u + 130u);

  PDBChain chain;
  chain.residues.emplace_back().atoms.push_back(SampleAtom(3, " N  ", "GLY ", 'B'));
  chain.atoms.push_back(SampleAtom(3, " N  ", "GLY ", 'B'));
  // The chain now holds its own atom and a residue with a copy of it: 14 + 63 + 23 + 63 = 163.
  EXPECT_EQ(written(NQSerialisation::WriteChainList, std::vector<PDBChain>{chain}).size(), 4u + 163u);
}

TEST(StructureRecord, AtomFieldsLieAtTheirOffsets) {
  // Every byte of this serial differs, so a swapped, shifted or truncated 64-bit field can't pass
  // unnoticed.
  const PDBAtom atom = SampleAtom(0x0102030405060708, "HO2'", "ALA ", 'Z');
  const std::vector<uint8_t> bytes = record_testing::Written(atom, NQSerialisation::WriteAtom);
  ASSERT_EQ(bytes.size(), 63u);
  EXPECT_EQ(RecordUIntAt(bytes, 0), 1u);
  // One slice covers two adjacent fields: four name characters at 4 and three residue letters at
  // 8. The blank ending "ALA " is not stored, which is why the serial starts at 11 and not at 12.
  EXPECT_EQ(std::string(bytes.begin() + 4, bytes.begin() + 11), "HO2'ALA");
  int64_t serial = 0;
  std::memcpy(&serial, bytes.data() + 11, 8);
  EXPECT_EQ(serial, atom.serial);
  int64_t sequence = 0;
  std::memcpy(&sequence, bytes.data() + 19, 8);
  EXPECT_EQ(sequence, atom.residueSequence);
  float position[3];
  std::memcpy(position, bytes.data() + 27, 12);
  EXPECT_EQ(position[0], atom.position[0]);
  EXPECT_EQ(position[1], atom.position[1]);
  EXPECT_EQ(position[2], atom.position[2]);
  EXPECT_EQ(std::string(bytes.begin() + 39, bytes.begin() + 41), "Z ");
  // The element is nested with a leading word of its own. It takes 4 + 2 + 3 * 4 + 4 = 22 bytes,
  // from 41 up to the atom's end at 63.
  EXPECT_EQ(RecordUIntAt(bytes, 41), 1u);
  EXPECT_EQ(std::string(bytes.begin() + 45, bytes.begin() + 47), "C ");
  EXPECT_EQ(RecordUIntAt(bytes, 47), 35u);
  EXPECT_EQ(RecordUIntAt(bytes, 51), 36u);
  EXPECT_EQ(RecordUIntAt(bytes, 55), 37u);
  float radius = 0.0f;
  std::memcpy(&radius, bytes.data() + 59, 4);
  EXPECT_EQ(radius, 0.85f);
}

TEST(StructureRecord, EveryCopyOfAnAtomIsWrittenInFull) {
  const PDBStructure structure = SampleStructure();
  const std::vector<uint8_t> bytes = StructureRecordBytes(structure);
  const std::vector<uint8_t> first =
      record_testing::Written(structure.chains[0].atoms[0], NQSerialisation::WriteAtom);
  // Chain list, residue list, the residue's bond and both structure bonds.
  EXPECT_EQ(CountRecordOccurrences(bytes, first), 5u);
  // Header 16; chain 4 + 2 + 4 + 2 * 63 + 4; residue 4 + 3 + 8 + 4 + 130 +
  // 4 + 2 * 63; structure bonds 4 + 2 * 130.
  EXPECT_EQ(bytes.size(), 16u + 140u + 279u + 264u);
  // Shows that the fourth residue character is left out everywhere. In an atom the letters are
  // followed by the serial, whose low byte is 1 or 2, and in the residue by the sequence 8, so no
  // blank can follow by chance.
  EXPECT_EQ(CountRecordOccurrences(bytes, {'A', 'L', 'A', ' '}), 0u);
}

TEST(StructureRecord, ReadingMirrorsWritingAndLeavesTheViewBlank) {
  PDBStructure structure = SampleStructure();
  // Gives the view fields values that differ from their defaults, so the checks at the end would
  // notice if any of them travelled through the record. The highlighted atom has serial 1, for
  // instance, and must read back as 0.
  structure.picked = structure.hovered = true;
  structure.infoText = "label";
  structure.highlightAtom = structure.chains[0].atoms[0];
  const PDBStructure read = ReadStructureBytes(StructureRecordBytes(structure));
  EXPECT_EQ(read.name, structure.name);
  ASSERT_EQ(read.chains.size(), 1u);
  EXPECT_EQ(read.chains[0].id, structure.chains[0].id);
  ExpectSameRecordAtoms(read.chains[0].atoms, structure.chains[0].atoms);
  ASSERT_EQ(read.chains[0].residues.size(), 1u);
  const PDBResidue& residue = read.chains[0].residues[0];
  EXPECT_EQ(residue.name, structure.chains[0].residues[0].name);
  EXPECT_EQ(residue.sequence, 8);
  ExpectSameRecordAtoms(residue.atoms, structure.chains[0].residues[0].atoms);
  ExpectSameRecordBonds(residue.bonds, structure.chains[0].residues[0].bonds);
  ExpectSameRecordBonds(read.bonds, structure.bonds);
  EXPECT_FALSE(read.picked);
  EXPECT_FALSE(read.hovered);
  EXPECT_TRUE(read.infoText.empty());
  EXPECT_EQ(read.highlightAtom.serial, 0);
  EXPECT_TRUE(read.highlightResidue.atoms.empty());
}

TEST(StructureRecord, TwoRecordsThroughOneHandleLieBackToBack) {
  NQ::FileHandle handle = record_testing::NewMemoryHandle();
  const PDBStructure first = SampleStructure();
  PDBStructure second;
  second.name = "X";
  NQSerialisation::SerialiseMolecularStructure(handle, first);
  const size_t firstSize = handle.Tell();
  NQSerialisation::SerialiseMolecularStructure(handle, second);
  // The second record is 17 bytes, the 16 of an empty structure plus the one letter of its name.
  // Reading both from the start must then stop exactly at the end, which shows that neither read
  // takes too much or too little.
  EXPECT_EQ(handle.GetSize(), firstSize + 17);
  handle.Seek(0);
  PDBStructure readFirst;
  PDBStructure readSecond;
  ReadStructureRecord(handle, readFirst);
  ReadStructureRecord(handle, readSecond);
  EXPECT_EQ(readFirst.chains.size(), 1u);
  EXPECT_EQ(readSecond.name, "X");
  EXPECT_EQ(handle.Tell(), handle.GetSize());
}

TEST(StructureRecord, ImpossibleCountsFailBeforeAllocating) {
  std::vector<uint8_t> bytes = StructureRecordBytes(PDBStructure{});
  // A chain count of two billion in a 16-byte record.
  bytes[8] = 0;
  // Together with the zero before them these bytes are 0x77359400 in little-endian order, or
  // 2,000,000,000. That still fits a signed 32-bit integer, so the count is rejected for its size
  // and not for its sign.
  bytes[9] = 0x94;
  bytes[10] = 0x35;
  bytes[11] = 0x77;
  EXPECT_EQ(record_testing::ThrownMessage([&] { ReadStructureBytes(bytes); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
  std::vector<uint8_t> negative = StructureRecordBytes(PDBStructure{});
  negative[7] = 0xff;  // name length < 0
  EXPECT_EQ(record_testing::ThrownMessage([&] { ReadStructureBytes(negative); }),
            "IO Error. Failed on Read in NQSerialisation.h line 159");
  const std::vector<uint8_t> whole = StructureRecordBytes(SampleStructure());
  // Dropping 10 bytes ends the record 53 bytes into the last atom of the last bond, inside one of
  // the element's integers. The counts are all genuine here, and the test accepts any message as
  // long as something is thrown.
  const std::vector<uint8_t> cut(whole.begin(), whole.end() - 10);
  EXPECT_NE(record_testing::ThrownMessage([&] { ReadStructureBytes(cut); }), "");
}

// A memory file that takes only its first `limit` bytes.
class LimitedStructureFile : public NQ::MemoryFileAppenable {
 public:
  explicit LimitedStructureFile(size_t limit) : m_limit(limit) {}
  bool Write(const char* data, size_t size) override {
    // A write that would cross the limit is refused whole, so the file ends on the last complete
    // write. Reaching the limit exactly is allowed: with a limit of 22 the 2-byte id ending at 22
    // is kept, and the 4-byte count after it is refused.
    if (GetSize() + size > m_limit) return false;
    return NQ::MemoryFileAppenable::Write(data, size);
  }
  using NQ::MemoryFileAppenable::Write;

 private:
  size_t m_limit;
};

TEST(StructureRecord, AFailedWriteNamesItsPrimitiveAndKeepsTheBytesBefore) {
  const PDBStructure structure = SampleStructure();
  const std::vector<uint8_t> whole = StructureRecordBytes(structure);
  // Offsets inside the first chain: its atom count, the id's first byte,
  // the first atom's serial and its x.
  const size_t chain = 4 + 4 + 4 + 4;
  // Each limit falls exactly where a field starts, so that field's write is the first to fail and
  // its primitive is the one named. It also lets the test expect exactly limit bytes in the file;
  // a limit in the middle of a field would leave fewer.
  const struct {
    size_t limit;
    const char* message;
  } cases[] = {
      {chain + 6, "IO Error. Failed on WriteInt in NQSerialisation.h line 78"},
      {chain + 4, "IO Error. Failed on WriteByte in NQSerialisation.h line 70"},
      {chain + 10 + 11, "IO Error. Failed on WriteInt64 in NQSerialisation.h line 110"},
      {chain + 10 + 27, "IO Error. Failed on WriteFloat in NQSerialisation.h line 126"},
      {chain + 10 + 41, "IO Error. Failed on WriteUInt in NQSerialisation.h line 86"},
  };
  for (const auto& c : cases) {
    NQ::FileHandle handle(new LimitedStructureFile(c.limit));
    EXPECT_EQ(record_testing::ThrownMessage([&] { NQSerialisation::SerialiseMolecularStructure(handle, structure); }),
              c.message)
        << c.limit;
    EXPECT_EQ(record_testing::BytesOf(handle), std::vector<uint8_t>(whole.begin(), whole.begin() + c.limit));
  }
}

TEST(StructureRecord, AHandleWithoutAFileFailsAtTheFirstWord) {
  NQ::MemoryStorage memory;
  testing_support::FaultStorage storage(memory);
  NQ::ScopedStorage scope(storage);
  // The fault has to be armed before the DiskFile is created, since the handle is expected to be
  // invalid straight afterwards. The write then fails on the record's leading word.
  storage.FailNth(testing_support::FaultStorage::Operation::kOpen, 1);
  NQ::FileHandle handle(new NQ::DiskFile("cache.bin", NQ::IFile::FILE_WRITE));
  ASSERT_FALSE(handle.Valid());
  EXPECT_EQ(record_testing::ThrownMessage([&] { WriteStructureRecord(handle, SampleStructure()); }),
            "IO Error. Failed on WriteUInt in NQSerialisation.h line 86");
}

}  // namespace
