// The label-text CSV: what is written, what is read back, and that a
// common CSV reader takes a quoted text as one field.
#include "foundation/labels/labelcsv.h"

#include <gtest/gtest.h>

#include "support/pythonoutput.h"
#include "support/tempfolder.h"

namespace {

TEST(LabelCsvTest, FieldsAreTrimmedAndEmptyOnesSkipped) {
  const struct {
    std::string content;
    std::vector<std::string> texts;
  } cases[] = {
      {"Nucleus, Membrane\r\n\r\nNucleus,Axon ,\r\n", {"Nucleus", "Membrane", "Nucleus", "Axon"}},
      {"a,  ,b", {"a", "b"}},
      {"", {}},
      {"\"a, b\",\n\"say \"\"hi\"\"\",\n", {"a, b", "say \"hi\""}},
      {"\"two\nlines\",x", {"two\nlines", "x"}},
      {"plain \"quote\" inside,", {"plain \"quote\" inside"}},
      // A spreadsheet's "CSV UTF-8" starts with a byte order mark, which
      // became part of the first text; elsewhere the bytes are the text's.
      {"\xEF\xBB\xBFNucleus,Axon\r\n", {"Nucleus", "Axon"}},
      {"\xEF\xBB\xBF\"a, b\",\xEF\xBB\xBF", {"a, b", "\xEF\xBB\xBF"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LabelCsv::Read(c.content), c.texts) << c.content;
}

TEST(LabelCsvTest, OtherProgramsTablesGiveTheirLabelColumn) {
  const std::vector<std::string> texts = {"Dendrite, apical", "Axon"};
  const struct {
    const char* writer;
    std::string content;
  } cases[] = {
      {"Python csv, excel-tab, one column", "label\r\nDendrite, apical\r\nAxon\r\n"},
      {"Python csv, excel, one column", "label\r\n\"Dendrite, apical\"\r\nAxon\r\n"},
      {"spreadsheet, byte order mark", "\xEF\xBB\xBF\"Label\"\r\n\"Dendrite, apical\"\r\n\"Axon\"\r\n"},
      {"two columns, tabs", "id\tLabel Text\r\n7\tDendrite, apical\r\n\t Axon\r\n"},
      {"two columns, semicolons", "Labels;id\r\nDendrite, apical;7\r\nAxon;8\r\n"},
      {"pandas to_csv", ",label\n0,\"Dendrite, apical\"\n1,Axon\n"},
      {"pandas to_csv(sep='\\t')", "\tlabel\n0\tDendrite, apical\n1\tAxon\n"},
      {"R write.csv", "\"\",\"label\"\n\"1\",\"Dendrite, apical\"\n\"2\",\"Axon\"\n"},
      {"R write.table", "\"label\"\n\"1\" \"Dendrite, apical\"\n\"2\" \"Axon\"\n"},
      {"blank lines", "\nlabel\n\nDendrite, apical\n\n\"Axon\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LabelCsv::Read(c.content), texts) << c.writer;
  // A first line that names no column is a label, and so is this writer's
  // text "Label".
  EXPECT_EQ(LabelCsv::Read("Nucleus\r\nAxon, Soma\r\n"), (std::vector<std::string>{"Nucleus", "Axon", "Soma"}));
  EXPECT_EQ(LabelCsv::Read(LabelCsv::Write({"Label", "Axon"})), (std::vector<std::string>{"Label", "Axon"}));
  EXPECT_EQ(LabelCsv::Read("label\n\"two\nlines\"\n"), (std::vector<std::string>{"two\nlines"}));
  // A spreadsheet's "Unicode text" is UTF-16.
  EXPECT_EQ(LabelCsv::Read(std::string("\xFF\xFE" "A\0x\0o\0n\0,\0\xB5\0", 14)),
            (std::vector<std::string>{"Axon", "\xC2\xB5"}));
  // A file named as tab-separated keeps its texts' commas, header or none.
  EXPECT_EQ(LabelCsv::Read("Dendrite, apical\tAxon\r\nSoma\r\n", '\t'),
            (std::vector<std::string>{"Dendrite, apical", "Axon", "Soma"}));
  EXPECT_EQ(LabelCsv::Read("label\tid\r\nDendrite, apical\t1\r\n", '\t'),
            (std::vector<std::string>{"Dendrite, apical"}));
}

TEST(LabelCsvTest, TextsAreWrittenByteForByteUnlessTheyHoldASeparator) {
  EXPECT_EQ(LabelCsv::Write({"Nucleus", "Axon"}), "Nucleus,\nAxon,\n");
  EXPECT_EQ(LabelCsv::Write({"say \"hi\""}), "say \"hi\",\n");
  EXPECT_EQ(LabelCsv::Write({"a, b", "x\"y\r"}), "\"a, b\",\n\"x\"\"y\r\",\n");
  // A text starting with a quote read back without its quotes.
  EXPECT_EQ(LabelCsv::Write({"\"Nucleus\" left"}), "\"\"\"Nucleus\"\" left\",\n");
  const std::vector<std::string> texts = {"a, b", "say \"hi\" , now", "Nucleus", "\"Nucleus\" left", "\""};
  EXPECT_EQ(LabelCsv::Read(LabelCsv::Write(texts)), texts);
}

TEST(LabelCsvTest, PythonsCsvReaderTakesAQuotedTextAsOneField) {
  testing_support::TempFolder folder;
  const auto path = folder.WriteFile("labels.csv", LabelCsv::Write({"a, b", "Axon"}));
  const std::string fields =
      testing_support::Python3Output("import csv,sys; print([r[0] for r in csv.reader(open(sys.argv[1]))])",
                                     path.string());
  EXPECT_EQ(fields, "['a, b', 'Axon']\n");
}

}  // namespace
