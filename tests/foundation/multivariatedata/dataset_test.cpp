// The data set and its record: rows, copies, the stored bytes and their
// round trip through the project database, damaged records.
#include "foundation/multivariatedata/dataset.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/multivariatedata/floatcolumn.h"
#include "foundation/multivariatedata/intcolumn.h"
#include "foundation/multivariatedata/stringcolumn.h"
#include "nqframework/nqfilesystem/nqmemoryfileappenable.h"
#include "nqframework/nqfilesystem/nqmemoryfilenocopy.h"
#include "projectfileio/metadatafixture.h"

namespace {

using namespace MVD;

// The bytes are copied out with their size because a record is full of zero bytes, at which a
// plain C string would end.
std::string Encode(const DataSet& set) {
  NQ::FileHandle handle(new NQ::MemoryFileAppenable());
  Serialise(handle, set);
  return std::string(handle.GetPointerConst(), handle.GetSize());
}

// The file object gets only a pointer into `bytes`, which therefore has to outlive the handle. It
// does, even when a caller passes a temporary, because the handle is gone before this function
// returns.
DataSet Decode(const std::string& bytes) {
  DataSet set;
  Deserialise(NQ::FileHandle(new NQ::MemoryFileNoCopy(bytes.data(), bytes.size())), set);
  return set;
}

// A float, an int and a string column; the int column lacks row "1".
DataSet MakeSet() {
  DataSet set("cells", {std::make_shared<FloatColumn>(), std::make_shared<IntColumn>(),
                        std::make_shared<StringColumn>()});
  set.GetColumns()[0]->SetName("x");
  set.GetColumns()[1]->SetName("n");
  set.GetColumns()[2]->SetName("kind");
  // The keys are added out of order and include "10", so sorting them as text (0, 1, 10, 2) would
  // give a different row order from sorting them as numbers (0, 1, 2, 10).
  set.AddRow("0", {"1.5", "4", "a"});
  set.AddRow("2", {"-2", "9", "b"});
  set.AddRow("10", {"abc", "-1", "a"});
  // A short row fills only the leading columns. The string cell is then added by hand, which
  // leaves the gap in the int column alone.
  set.AddRow("1", {"3"});
  set.GetColumns()[2]->AddValue("1", "c");
  return set;
}

// The placeholder keeps an absent key apart from a cell whose text is empty.
std::string Cell(const DataSet& set, size_t column, const std::string& key) {
  std::string text;
  return set.GetColumns()[column]->GetCellText(key, text) ? text : "<none>";
}

TEST(DataSetTest, RowsFillColumnsAndMarkTheSetChanged) {
  DataSet set("t", {std::make_shared<FloatColumn>(), std::make_shared<FloatColumn>()});
  EXPECT_FALSE(set.IsChanged());
  // The third cell has no column and is dropped. In the next row the second column gets no cell at
  // all, not a missing mark, hence the out_of_range below.
  set.AddRow("0", {"1", "2", "3"});
  set.AddRow("1", {"5"});
  EXPECT_TRUE(set.IsChanged());
  EXPECT_EQ(5, set.GetColumns()[0]->GetValueAsInt("1"));
  EXPECT_EQ(2, set.GetColumns()[1]->GetValueAsInt("0"));
  EXPECT_THROW(set.GetColumns()[1]->GetValueAsInt("1"), std::out_of_range);
  const DataSet copy = set;
  copy.GetColumns()[0]->AddValue("2", "8");
  EXPECT_EQ(8, set.GetColumns()[0]->GetValueAsInt("2")) << "copies share their columns";
  EXPECT_EQ((std::vector<int32_t>{0, 0}), set.GetTypes());
}

TEST(DataSetTest, RecordLayoutIsTheDocumentedOne) {
  DataSet set("ab", {std::make_shared<IntColumn>()});
  set.GetColumns()[0]->SetName("c");
  set.AddRow("0", {"5"});
  // The length is given because the literal contains zeros: 4 + 6 + 8 + 5 + 8 + 4 + 4 + 4 = 43.
  // Numbers are little endian, so the bytes 00 00 a0 40 are the float 0x40a00000, which is 5. The
  // row key is not stored, which is why reading numbers the rows anew.
  const std::string expected(
      "\x01\0\0\0"        // column count
      "\x02\0\0\0" "ab"   // name
      "\x01\0\0\0" "\x01\0\0\0"  // type list: Int
      "\x01\0\0\0" "c"    // column name
      "\x01\0\0\0" "\x05\0\0\0"  // one cell
      "\0\0\xa0\x40"      // max 5
      "\0\0\xa0\x40"      // min 5
      "\0\0\0\0",         // no categories
      43);
  EXPECT_EQ(expected, Encode(set));
}

TEST(DataSetTest, EveryColumnKeepsItsCellsRowForRowThroughTheRecord) {
  const DataSet read = Decode(Encode(MakeSet()));
  ASSERT_EQ(3u, read.GetColumns().size());
  EXPECT_EQ("cells", read.GetName());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), read.GetTypes());
  EXPECT_EQ("kind", read.GetColumns()[2]->GetName());
  // Keys 0, 1, 2, 10 come back as 0, 1, 2, 3 in numeric order, the same in
  // every column; the int column's gap at row 1 is its missing mark.
  const std::vector<std::vector<std::string>> rows = {
      {"1.5", "4", "a"}, {"3", "-2147483648", "c"}, {"-2", "9", "b"},
      {"-3.40282e+38", "-1", "a"}};
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 3; ++c)
      EXPECT_EQ(rows[r][c], Cell(read, c, std::to_string(r))) << "row " << r << " column " << c;
  // The range covers 1.5, 3 and -2 only; the missing mark from "abc" stays out of it after the
  // round trip as well.
  EXPECT_EQ(3.0f, read.GetColumns()[0]->GetMax());
  EXPECT_EQ(-2.0f, read.GetColumns()[0]->GetMin());
  // Repeats after the first are counted: "a" stands in two rows and holds 1, the others hold 0.
  const std::map<std::string, int32_t> categories{{"a", 1}, {"b", 0}, {"c", 0}};
  EXPECT_EQ(categories, read.GetColumns()[2]->GetCategories());
  EXPECT_FALSE(read.IsChanged());
}

TEST(DataSetTest, StoredSetComesBackFromTheProjectDatabase) {
  testing_support::MetadataFixture fixture;
  ProjectIO::DBAccessor db = fixture.Create();
  db.PutExperimentValue(std::string(kDataSetKeyPrefix) + "cells", MakeSet());
  // An unknown name gives an empty set, not an exception.
  EXPECT_TRUE(LoadFromProject(db, "missing").IsEmpty());
  const DataSet read = LoadFromProject(fixture.Open(), "cells");
  ASSERT_EQ(3u, read.GetColumns().size());
  EXPECT_EQ("9", Cell(read, 1, "2"));
}

TEST(DataSetTest, DamagedRecordsThrowAndNeverCrash) {
  const std::string bytes = Encode(MakeSet());
  // Every proper prefix is tried, from no bytes up to one short of the full record, so each field
  // gets cut at each of its bytes.
  for (size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_THROW(Decode(bytes.substr(0, length)), std::runtime_error);
  }
  // A column count of a billion in a short record.
  std::string huge = bytes;
  // Little endian 0x40000000, which is 1073741824 columns.
  huge.replace(0, 4, std::string("\0\0\0\x40", 4));
  EXPECT_THROW(Decode(huge), std::runtime_error);
  // A type list shorter than the column count.
  DataSet one("s", {std::make_shared<FloatColumn>()});
  // The count is raised to 2 and a second column record appended, so the type list is the only
  // part that disagrees. The cut at 17 skips the count (4), the name (4 + 1) and the type list (4
  // + 4).
  std::string shortTypes = Encode(one);
  shortTypes.replace(0, 4, std::string("\x02\0\0\0", 4));
  shortTypes += Encode(one).substr(17);  // a second column record
  // The message is checked as well as the type, since a record that merely ran out of bytes would
  // also throw runtime_error.
  try {
    Decode(shortTypes);
    FAIL() << "a short type list was accepted";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string::npos, std::string(error.what()).find("1 column types for 2 columns"));
  }
}

}  // namespace
