// CSV import into a project database and the set read back from it.
#include "foundation/multivariatedata/mvdloader.h"

#include <gtest/gtest.h>

#include "foundation/multivariatedata/dataset.h"
#include "projectfileio/metadatafixture.h"
#include "projectfileio/project.h"
#include "projectfileio/projectfixture.h"
#include "projectfileio/projectfiles.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using namespace MVD;

// Each test gets its own folder, database, log and message boxes. Import writes a CSV file and
// loads it through m_db; Reload reads the stored set back through an accessor opened afresh, so
// the checks see what was stored and not objects left in memory.
class LoaderTest : public testing::Test {
 protected:
  // Imports `text` as "<stem>.csv"; the result of the import.
  bool Import(const std::string& text, bool header = true, const std::string& stem = "table") {
    // The file's stem becomes the name of the stored set, so a second import under the same stem
    // replaces the first.
    return Loader::IngestFromCSV(m_db, m_files.WriteFile(stem + ".csv", text).string(), header);
  }
  DataSet Reload(const std::string& stem = "table") { return LoadFromProject(m_fixture.Open(), stem); }
  // The fallback of -1 tells a count that was never stored from a stored 0.
  int32_t StoredRows() { return m_db.GetExperimentInt(kRowCountKey, -1); }

  // Column by column, the cell texts of rows "0".."n-1" ("<none>" for a gap).
  static std::vector<std::vector<std::string>> Columns(const DataSet& set, int rows) {
    // The outer vector runs over columns, so the expected tables in these tests read as one list
    // per column, not per line of the CSV.
    std::vector<std::vector<std::string>> columns;
    for (const ColumnPtr& column : set.GetColumns()) {
      columns.emplace_back();
      for (int r = 0; r < rows; ++r) {
        std::string text;
        columns.back().push_back(column->GetCellText(std::to_string(r), text) ? text : "<none>");
      }
    }
    return columns;
  }

  testing_support::TempFolder m_files;
  testing_support::MetadataFixture m_fixture;
  testing_support::LogCapture m_log;
  testing_support::MessageBoxRecorder m_boxes;
  // Built from m_fixture, so it has to be declared after it; members are initialised in the order
  // of declaration.
  ProjectIO::DBAccessor m_db = m_fixture.Create();
};

TEST_F(LoaderTest, EveryCellIsBackInItsRowAfterStoreAndReload) {
  ASSERT_TRUE(Import(
      "x, label ,y,z\n"
      "1,\"x,y\",3,\n"
      "1,,3,4\n"
      "9,a,9,9,9,9\n"  // longer than the first data row: skipped
      "\n"
      ".5,b,1e5,1.2e-05\n"));
  // The skipped row leaves no gap: the row after it takes key "2", and blank lines take no key
  // either.
  EXPECT_EQ(3, StoredRows());
  const DataSet set = Reload();
  ASSERT_EQ(4u, set.GetColumns().size());
  EXPECT_EQ("table", set.GetName());
  // The codes are 0 for float, 1 for int and 2 for string. The last column starts with an empty
  // cell and is still float, because the next row's 4 decides that it holds numbers.
  EXPECT_EQ((std::vector<int32_t>{0, 2, 0, 0}), set.GetTypes());
  EXPECT_EQ("label", set.GetColumns()[1]->GetName());
  const std::vector<std::vector<std::string>> expected = {
      {"1", "1", "0.5"},
      {"x,y", "", "b"},
      {"3", "3", "100000"},
      {"-3.40282e+38", "4", "1.2e-05"},
  };
  EXPECT_EQ(expected, Columns(set, 3));
  // The number is the line in the file with the header counted, not the index of the data row.
  EXPECT_TRUE(m_log.Contains("CSV line 4 has 6 cells, more than the 4 columns"));
}

TEST_F(LoaderTest, ColumnsAreTypedByTheFirstDataRow) {
  ASSERT_TRUE(Import("1e-5,abc,4.5,5.\n2,3,x,7\n", false));
  const DataSet set = Reload();
  EXPECT_EQ((std::vector<int32_t>{0, 2, 0, 0}), set.GetTypes());
  // A column without a name is given by its position in log messages, counted from 1, as in the
  // next check.
  EXPECT_EQ("", set.GetColumns()[0]->GetName()) << "no header, no names";
  EXPECT_TRUE(m_log.Contains("CSV column 3: 1 cells hold no number the column can keep and are stored as missing, "
                             "the first on line 2"));
  // A word in a float column is missing; a number in a string column is text.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"1e-05", "2"}, {"abc", "3"}, {"4.5", "-3.40282e+38"}, {"5", "7"}}),
            Columns(set, 2));
}

TEST_F(LoaderTest, ACellThatMarksAMissingValueLeavesTheTypingToTheNextRow) {
  // As R, pandas and spreadsheets write missing values; a column of such
  // marks only is typed by its first cell.
  ASSERT_TRUE(Import("a,b,c,d,e\n"
                     "NA,NaN,,-,NA\n"
                     "1.5,2.5,x,3.5,NA\n"
                     "10,#N/A,y,-inf,NA\n"));
  const DataSet set = Reload();
  // The second row settles the first four columns: 1.5, 2.5 and 3.5 make floats, "x" makes a
  // string column. The last column never gets past its marks, so its first cell "NA" is taken as a
  // word.
  EXPECT_EQ((std::vector<int32_t>{0, 0, 2, 0, 2}), set.GetTypes());
  // In a string column a mark stays as its own text, "" or "NA"; in a float column it turns into
  // the missing value.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"-3.40282e+38", "1.5", "10"},
                                                   {"-3.40282e+38", "2.5", "-3.40282e+38"},
                                                   {"", "x", "y"},
                                                   {"-3.40282e+38", "3.5", "-3.40282e+38"},
                                                   {"NA", "NA", "NA"}}),
            Columns(set, 3));
  // The missing cell in row 0 is stored as the lowest float, which would be the minimum if it
  // counted.
  EXPECT_EQ(1.5f, set.GetColumns()[0]->GetMin());
}

TEST_F(LoaderTest, ColumnsOfInt32NumbersAreIntegerColumnsThatKeepEveryIdExactly) {
  // A float cell holds integers exactly only up to 2^24.
  ASSERT_TRUE(Import("id,v,w,big\n"
                     "16777217,1,2,1\n"
                     "16777219,2.5,x,4294967297\n"
                     "-3,NA,5,7\n"));
  const DataSet set = Reload();
  // A column is int only if all its numbers fit int32, not just the first. "v" starts with 1 but
  // 2.5 makes it float, and 4294967297 does the same to "big". The word "x" in "w" is no number,
  // so it does not change the type and is stored as the int missing mark.
  EXPECT_EQ((std::vector<int32_t>{1, 0, 1, 0}), set.GetTypes());
  // As floats the two ids would come back as 16777216 and 16777220.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"16777217", "16777219", "-3"},
                                                   {"1", "2.5", "-3.40282e+38"},
                                                   {"2", "-2147483648", "5"},
                                                   {"1", "4.29497e+09", "7"}}),
            Columns(set, 3));
}

TEST_F(LoaderTest, HostileCellsBecomeMissingValues) {
  // About a million digits: text that matches the number pattern but has a magnitude no column can
  // hold.
  const std::string huge(1 << 20, '9');
  ASSERT_TRUE(Import("a,b,c\n1,2,3.5\nnan," + huge + ",inf\n1e39,-1e39,\"\"\n"));
  const DataSet set = Reload();
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "-3.40282e+38", "-3.40282e+38"},
                                                   {"2", "-3.40282e+38", "-3.40282e+38"},
                                                   {"3.5", "-3.40282e+38", "-3.40282e+38"}}),
            Columns(set, 3));
  // Neither "nan" nor 1e39 reaches the range, so the only value left is 1.
  EXPECT_EQ(1.0f, set.GetColumns()[0]->GetMax());
  // Words and magnitudes beyond the type are said; marks of missing values are not.
  EXPECT_TRUE(m_log.Contains("CSV column \"a\": 1 cells hold no number the column can keep and are stored as "
                             "missing, the first on line 4"));
  EXPECT_TRUE(m_log.Contains("CSV column \"b\": 2 cells hold no number the column can keep and are stored as "
                             "missing, the first on line 3"));
  EXPECT_FALSE(m_log.Contains("CSV column \"c\""));
}

TEST_F(LoaderTest, RefusedFilesStoreNothing) {
  ASSERT_TRUE(Import("a,b,c\n1,2,3\n"));  // the saved table a refused one of the same name must not replace
  struct Case {
    const char* name;
    std::string text;
    const char* box;
  };
  const Case cases[] = {
      {"two columns", "a,b,c\n1,2\n", "CSV must contain at least 3 columns, delimited by commas."},
      {"open quote", "1,2,3\n4,\"5,6\n", "The CSV file cannot be read: the quoted cell opened on "
                                         "line 2 is never closed."},
      {"header only", "a,b,c\n", "The CSV file table.csv holds no data rows."},
      {"empty file", "", "The CSV file table.csv holds no data rows."},
      {"blank lines", "\n \n\n", "The CSV file table.csv holds no data rows."},
      {"two tab-separated columns", "a\tb\n1\t2\n", "CSV must contain at least 3 columns, delimited by commas."},
      {"two columns and empty ones", "a,b,,\n1,2,,\n", "CSV must contain at least 3 columns, delimited by commas."},
      {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
       "The CSV file table.csv is not text: it holds a zero byte on line 3."},
  };
  // Each case is written as table.csv, the name of the table saved above, so a refusal that came
  // after storing would show in the last two checks.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Import(c.text));
    // This has to be an ASSERT, as back() on an empty list is undefined.
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_EQ(std::string(c.box) + "\n", m_boxes.Boxes().back().text);
  }
  // A file that cannot be opened is reported in the log, unlike the refusals above, which show a
  // box.
  EXPECT_FALSE(Loader::IngestFromCSV(m_db, (m_files / "absent.csv").string(), true));
  EXPECT_TRUE(m_log.Contains(
      "Path provided to MVD::Loader::IngestFromCSV could not be used to open file."));
  EXPECT_EQ(1, StoredRows());
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}), Columns(Reload(), 1));
}

// `text` in UTF-16, little endian after its byte order mark, as
// spreadsheets save "Unicode text"; `text` must be ASCII.
std::string UTF16(const std::string& text) {
  std::string bytes = "\xFF\xFE";
  // The braces build a string of two characters, the letter and a zero high byte. With parentheses
  // the letter would be taken as a repeat count. These zero bytes must not trigger the refusal of
  // files that are not text, so the encoding has to be recognised first.
  for (const char c : text) bytes += std::string{c, '\0'};
  return bytes;
}

TEST_F(LoaderTest, TablesOtherProgramsWriteGiveTheValuesOfTheCommaForm) {
  // Each as its writer saves the same table; the row names of pandas and R
  // come first, in a column of their own.
  struct Case {
    const char* writer;
    std::string text;
    bool rowNames;
  };
  // The semicolon case expects 1,5 to be read as 1.5. In R's write.table form the header has four
  // names for rows of five cells, so the names must shift by one and leave the row-name column
  // unnamed.
  const Case cases[] = {
      {"Python csv, excel", "cell,x,y,z\r\n\"Dendrite, apical\",1.5,2,3\r\nAxon,-0.25,4,0.005\r\n", false},
      {"Python csv, excel-tab", "cell\tx\ty\tz\r\nDendrite, apical\t1.5\t2\t3\r\nAxon\t-0.25\t4\t0.005\r\n", false},
      {"spreadsheet, byte order mark and CR LF",
       "\xEF\xBB\xBF\"cell\",\"x\",\"y\",\"z\"\r\n\"Dendrite, apical\",1.5,2,3\r\n\"Axon\",-0.25,4,0.005\r\n", false},
      {"spreadsheet for a decimal comma", "cell;x;y;z\r\nDendrite, apical;1,5;2;3\r\nAxon;-0,25;4;0,005\r\n", false},
      {"pandas to_csv", ",cell,x,y,z\n0,\"Dendrite, apical\",1.5,2,3.0\n1,Axon,-0.25,4,0.005\n", true},
      {"pandas to_csv(sep='\\t')", "\tcell\tx\ty\tz\n0\tDendrite, apical\t1.5\t2\t3.0\n1\tAxon\t-0.25\t4\t0.005\n",
       true},
      {"R write.csv",
       "\"\",\"cell\",\"x\",\"y\",\"z\"\n\"1\",\"Dendrite, apical\",1.5,2,3\n\"2\",\"Axon\",-0.25,4,0.005\n", true},
      {"spreadsheet, empty columns after the table",
       "cell,x,y,z,,\r\n\"Dendrite, apical\",1.5,2,3,,\r\nAxon,-0.25,4,0.005,,\r\n", false},
      {"spreadsheet, Unicode text", UTF16("cell\tx\ty\tz\r\nDendrite, apical\t1.5\t2\t3\r\nAxon\t-0.25\t4\t0.005\r\n"),
       false},
      {"R write.table",
       "\"cell\" \"x\" \"y\" \"z\"\n\"1\" \"Dendrite, apical\" 1.5 2 3\n\"2\" \"Axon\" -0.25 4 0.005\n", true},
  };
  const std::vector<std::vector<std::string>> expected = {
      {"Dendrite, apical", "Axon"}, {"1.5", "-0.25"}, {"2", "4"}, {"3", "0.005"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writer);
    // All cases share the set name "table", so a failed import has to stop the test; otherwise
    // Reload would return the previous writer's table.
    ASSERT_TRUE(Import(c.text));
    const DataSet set = Reload();
    std::vector<std::vector<std::string>> columns = Columns(set, 2);
    std::vector<std::string> names;
    for (const ColumnPtr& column : set.GetColumns()) names.push_back(column->GetName());
    // Only the row-name column is removed, after checking that it has no name, so that one
    // expected table serves all writers. The guard keeps erase off an empty vector when nothing
    // was read.
    if (c.rowNames && !columns.empty()) {
      EXPECT_EQ("", names.front());
      columns.erase(columns.begin());
      names.erase(names.begin());
    }
    EXPECT_EQ(expected, columns);
    EXPECT_EQ((std::vector<std::string>{"cell", "x", "y", "z"}), names);
  }
}

TEST_F(LoaderTest, SecondImportAddsASecondSetAndReplacesTheCount) {
  ASSERT_TRUE(Import("1,2,3\n4,5,6\n", false, "first"));
  ASSERT_TRUE(Import("1,2,3\n", false, "second"));
  // Sets are kept by name, but there is one row count, which belongs to the latest import: 2 after
  // the first file, 1 after the second.
  EXPECT_EQ(1, StoredRows());
  EXPECT_EQ(3u, Reload("first").GetColumns().size());
  EXPECT_EQ(3u, Reload("second").GetColumns().size());
}

TEST(ProjectMultivariateTest, ImportCountAndRemoveThroughTheProject) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  testing_support::ProjectFixture fixture;
  // The accessor returned here is dropped at once; the call is made so that the database exists
  // before the project is opened on it.
  ProjectIO::DBAccessor::Create(fixture.Path());
  ProjectIO::Project project = ProjectIO::OpenStandardProject(fixture.Path());
  ProjectIO::DBAccessor db = project.GetDBAccessor();
  // The import does not create the experiment's directory, as the refusal for "missing" below
  // shows, so it has to exist beforehand.
  ASSERT_TRUE(db.CreateDirectory("run2"));
  const std::string csv = fixture.Folder().WriteFile("cells.csv", "a,b,c\n1,2,3\n4,5,6\n").string();

  EXPECT_FALSE(project.ImportMultivariateDataCSV("missing", csv));
  EXPECT_TRUE(log.Contains("Specified dbAccessor directory does not exist"));
  ASSERT_TRUE(project.ImportMultivariateDataCSV("run2", csv));
  // A successful import also makes its experiment the current one and records the set's name, the
  // stem of the file, under that experiment.
  EXPECT_EQ("run2", db.GetCurrentExperiment());
  EXPECT_EQ("cells", db.GetString("run2::mvdName"));
  EXPECT_EQ(2, project.GetNumberOfMVDPoints("run2"));
  // The count is kept per experiment, and one without a table gives 0.
  EXPECT_EQ(0, project.GetNumberOfMVDPoints("default"));
  EXPECT_EQ(3u, LoadFromProject(db, "cells").GetColumns().size());
  EXPECT_FALSE(project.ImportMultivariateDataCSV(
      "run2", fixture.Folder().WriteFile("two.csv", "a,b\n1,2\n").string()))
      << "a refused table is reported";
  // The name and count may change only once a table has been accepted. Written earlier, they would
  // point to "two", which was never stored.
  EXPECT_EQ("cells", db.GetString("run2::mvdName")) << "the project opens with the table it had";
  EXPECT_EQ(2, project.GetNumberOfMVDPoints("run2"));

  // Removal has to clear the count, the set and the recorded name together; a name left behind
  // would refer to a set that is gone.
  project.RemoveMultivariateData();
  EXPECT_EQ(0, project.GetNumberOfMVDPoints("run2"));
  EXPECT_TRUE(LoadFromProject(db, "cells").IsEmpty());
  EXPECT_EQ("", db.GetString("run2::mvdName"));
}

}  // namespace
