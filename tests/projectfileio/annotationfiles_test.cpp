/*
 * Runs annotation files through AnnotationFiles into real project databases in temporary folders
 * and out again, comparing the exported text byte for byte. Import and Export answer with a count,
 * 0 when there was nothing to add or write, and -1 on failure; the tests keep these apart and
 * check the logged cause of a failure. Most tests follow one path: write a file, import it, export
 * the kind, compare. The failure tests first store something known, then make the import or export
 * fail and export again to show that the earlier state survived. Faults are confined to inner
 * blocks, so that the checks after them run on the ordinary disk.
 */
#include "projectfileio/annotationfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "support/faultstorage.h"
#include "support/fulldisk.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

using testing_support::TempFolder;

// A project database with voxel size 2 and a 10 x 20 x 30 volume, its
// annotations exchanged in a frame of voxels about the volume centre (so
// that a file's numbers are the stored voxels).
struct AnnotatedProject {
  // The voxel size of 2 goes both into the database and into the frame, and the two have to agree.
  // The constructor creates a new project, so a test that needs an existing one opens it with
  // DBAccessor::Open and builds the same frame itself.
  explicit AnnotatedProject(const TempFolder& folder, const std::string& name)
      : db(ProjectIO::DBAccessor::Create(folder / (name + ".vqg"))),
        frame(glm::vec3(2.0f), glm::vec3(10.0f, 20.0f, 30.0f)) {
    db.PutVec3("voxelSize", glm::vec3(2.0f));
    frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
  }
  // Each call makes a new AnnotationFiles on the same database, so an export after an import shows
  // what the database holds, not what the importing object remembered.
  AnnotationFiles Files() const { return AnnotationFiles(db, frame); }

  ProjectIO::DBAccessor db;
  ProjectIO::CoordinateFrame frame;
};

// The text must already be in the form an export writes, with its header, six decimals and row
// order, since it is compared with the output as a whole. What the count means depends on the
// kind: a measurement of two points counts as 1, while a trace file counts its points, 3 for the
// two series here.
struct ExchangeCase {
  const char* kind;
  const char* fileName;
  const char* text;  // what an export of the imported file writes again
  int count;
};

TEST(AnnotationFilesTest, EachKindGoesFromAFileIntoTheProjectAndOutUnchanged) {
  const ExchangeCase cases[] = {
      {"counting", "points.csv", "color,x,y,z\nRed,1.000000,2.000000,3.000000\nGreen,-4.000000,5.500000,0.000000\n",
       2},
      {"measurement", "lengths.csv", "x1,y1,z1,...,xn,yn,zn\n1.000000,2.000000,3.000000,4.000000,6.000000,3.000000\n",
       1},
      {"trace", "traces.csv", "series,frame,x,y,z\nRed,0,1.000000,2.000000,3.000000\nRed,4,2.000000,2.000000,3.000000\n"
                              "Blue,1,-1.000000,0.000000,0.500000\n",
       3},
      {"onion", "series.csv", "SERIES,COLOR,FRAME,X,Y,Z\n-2,Red,-1,0.000000,0.000000,0.000000\n"
                              "3,Blue,7,1.000000,2.000000,3.000000\n3,Blue,8,4.000000,5.000000,6.000000\n",
       3},
      {"label", "labels.csv", "Axon,\nNucleus,\n", 2},
  };
  for (const ExchangeCase& exchange : cases) {
    SCOPED_TRACE(exchange.kind);
    // A new folder and project for each kind, so that no annotations of another kind are present.
    TempFolder folder;
    AnnotatedProject project(folder, "p");
    const std::string in = folder.WriteFile(exchange.fileName, exchange.text).string();
    ASSERT_EQ(project.Files().Import(exchange.kind, in), exchange.count);
    const std::string out = (folder / (std::string("out_") + exchange.fileName)).string();
    ASSERT_EQ(project.Files().Export(exchange.kind, out), exchange.count);
    EXPECT_EQ(folder.ReadFile(std::string("out_") + exchange.fileName), exchange.text);
  }
}

TEST(AnnotationFilesTest, ALabelImportCountsTheTextsItAddsAndKeepsTextsOfAnyLength) {
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  // Texts that differ only past the key limit, which a cut key would merge.
  const std::string longText(3000, 'x');
  // The file holds five texts, Soma twice, which makes four to add. The empty field after each
  // closing comma adds none.
  const std::string file =
      folder.WriteFile("l.csv", "Soma,Soma,Axon,\n" + longText + "a,\n" + longText + "b,\n").string();
  const struct {
    const char* what;
    int added;
  } imports[] = {{"the file's texts, each once", 4}, {"the same file again", 0}};
  for (const auto& import : imports) {
    SCOPED_TRACE(import.what);
    EXPECT_EQ(project.Files().Import("label", file), import.added);
    // The total is 4 in both rounds: the second import adds nothing and removes nothing.
    ASSERT_EQ(project.Files().Export("label", (folder / "out.csv").string()), 4);
    const std::string out = folder.ReadFile("out.csv");
    // The closing comma and line break are part of the search, so a long text cut short would not
    // be found. The failure message shows just the first eight characters.
    for (const std::string& text : {std::string("Axon"), std::string("Soma"), longText + "a", longText + "b"})
      EXPECT_NE(out.find(text + ",\n"), std::string::npos) << text.substr(0, 8);
  }
}

TEST(AnnotationFilesTest, JsonFilesCarryEveryKindTheyCanFromOneProjectToAnother) {
  TempFolder folder;
  AnnotatedProject first(folder, "first");
  AnnotatedProject second(folder, "second");
  // The second row gives its colour as a number instead of a name and still counts as a point.
  const std::string counting = folder.WriteFile("c.csv", "color,x,y,z\nViolet,1,2,3\n3,4,5,6\n").string();
  // The first line is skipped as a header whatever it says. The second measurement has three
  // points, nine values on one line.
  const std::string lengths = folder.WriteFile("m.csv", "header\n0,0,0,3,4,0\n1,1,1,1,1,2,1,1,4\n").string();
  const std::string traces = folder.WriteFile("t.csv", "series,frame,x,y,z\nYellow,2,1,2,3\n").string();
  ASSERT_EQ(first.Files().Import("counting", counting), 2);
  ASSERT_EQ(first.Files().Import("measurement", lengths), 2);
  ASSERT_EQ(first.Files().Import("trace", traces), 1);
  // Onion annotations are absent here because JSON does not carry them; the refusal test below
  // covers that.
  for (const char* kind : {"counting", "measurement", "trace"}) {
    SCOPED_TRACE(kind);
    const std::string name = std::string(kind) + ".json";
    // The first project's file goes into the second project, whose own export must match it byte
    // for byte. Anything lost or rounded on the way through the second database would show as a
    // difference.
    const int written = first.Files().Export(kind, (folder / ("first_" + name)).string());
    ASSERT_GT(written, 0);
    ASSERT_EQ(second.Files().Import(kind, (folder / ("first_" + name)).string()), written);
    ASSERT_EQ(second.Files().Export(kind, (folder / ("second_" + name)).string()), written);
    EXPECT_EQ(folder.ReadFile("second_" + name), folder.ReadFile("first_" + name));
  }
  // The points 0,0,0 and 3,4,0 are 5 voxels apart. With the voxel size of 2 applied, the length
  // would be 10, so this also pins the unit in which lengths are written.
  EXPECT_NE(folder.ReadFile("second_measurement.json").find("\"length\" : 5"), std::string::npos)
      << folder.ReadFile("second_measurement.json");
}

TEST(AnnotationFilesTest, VaaMarkersImportAsCountingPointsFromTheVolumesCorner) {
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  // Marker positions count from a corner, and y runs the other way. Half of the 10 x 20 x 30
  // volume is 5, 10, 15, so the marker 5,10,15 becomes the centre, and 0,0,0 becomes -5,10,-15.
  // The extra column in the last row is ignored, and both points come out Red as the file names no
  // colour.
  const std::string markers = folder.WriteFile("cells.marker", "#x,y,z,radius\n5,10,15,1\n0,0,0,1,extra\n").string();
  ASSERT_EQ(project.Files().Import("counting", markers), 2);
  ASSERT_EQ(project.Files().Export("counting", (folder / "out.csv").string()), 2);
  EXPECT_EQ(folder.ReadFile("out.csv"),
            "color,x,y,z\nRed,0.000000,0.000000,0.000000\nRed,-5.000000,10.000000,-15.000000\n");
}

// A tab-separated file was refused for its name, and a one-column label
// file in Python's excel-tab dialect, which quotes no comma, gave two
// labels for "Dendrite, apical".
TEST(AnnotationFilesTest, TabSeparatedFilesImportByTheirName) {
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  EXPECT_EQ(project.Files().Import("label", folder.WriteFile("l.tsv", "Dendrite, apical\r\nAxon\r\n").string()), 2);
  // The ending is matched whatever its case, and the file has no header: its first line is read as
  // a point and not skipped.
  EXPECT_EQ(project.Files().Import("counting", folder.WriteFile("c.TAB", "Blue\t1\t2\t3\r\n").string()), 1);
  ASSERT_EQ(project.Files().Export("label", (folder / "l.csv").string()), 2);
  // The text with a comma is quoted on the way out to CSV, so that it would read back as one
  // label. Axon comes first although the file had it second.
  EXPECT_EQ(folder.ReadFile("l.csv"), "Axon,\n\"Dendrite, apical\",\n");
  ASSERT_EQ(project.Files().Export("counting", (folder / "c.csv").string()), 1);
  EXPECT_EQ(folder.ReadFile("c.csv"), "color,x,y,z\nBlue,1.000000,2.000000,3.000000\n");
}

// What an import refuses leaves the stored annotations exactly as they
// were, and says which file and why.
TEST(AnnotationFilesTest, ARefusedImportChangesNothingAndNamesTheFileAndTheCause) {
  struct Refusal {
    const char* kind;
    const char* fileName;
    const char* text;
    const char* cause;
  };
  // The cases separate the reasons a file can be turned down: a row that cannot be read, a header
  // with no rows, a file type the importer does not know or that cannot carry the kind, and an
  // unknown kind. In fields.csv the closing comma is enough, as it makes a seventh field.
  const Refusal refusals[] = {
      {"counting", "bad.csv", "color,x,y,z\nRed,1,x,3\n", "does not read as counting points"},
      {"counting", "empty.csv", "color,x,y,z\n", "holds no counting points"},
      {"counting", "other.csv", "color,x,y,z\nMauve,1,2,3\n", "does not read as counting points"},
      {"counting", "broken.json", "{ \"countingPoints\" : [ ", "does not read as counting points"},
      {"counting", "points.txt", "color,x,y,z\nRed,1,2,3\n", "none of .csv, .tsv, .json and .marker"},
      {"measurement", "header.csv", "x1,y1,z1,...,xn,yn,zn", "holds no measurements"},
      {"measurement", "typed.json", "{ \"measurements\" : [ { \"anchors\" : [ { \"x\" : \"a\" } ] } ] }",
       "does not read as measurements"},
      {"trace", "short.csv", "series,frame,x,y,z\nRed,1,2\n", "does not read as point traces"},
      {"trace", "empty.csv", "series,frame,x,y,z\n", "holds no trace points"},
      {"onion", "series.json", "{}", "JSON files do not carry onion annotations"},
      {"onion", "fields.csv", "SERIES,COLOR,FRAME,X,Y,Z\n3,Blue,7,1,2,3,\n", "does not read as onion series"},
      {"label", "blank.csv", " , ,\r\n", "holds no label texts"},
      {"label", "labels.marker", "Axon\n", "Vaa3D marker files do not carry label annotations"},
      {"cells", "cells.csv", "Red,1,2,3\n", "there is no annotation kind \"cells\""},
  };
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  // One annotation of each kind is stored, so that damage done by a refused import shows even if
  // it hits another kind than the one imported. These files also show that the header's wording is
  // free and that an onion file may have none.
  ASSERT_EQ(project.Files().Import("counting", folder.WriteFile("c.csv", "color,x,y,z\nBlue,1,2,3\n").string()), 1);
  ASSERT_EQ(project.Files().Import("measurement", folder.WriteFile("m.csv", "h\n1,2,3,4,5,6\n").string()), 1);
  ASSERT_EQ(project.Files().Import("trace", folder.WriteFile("t.csv", "h\nRed,1,1,2,3\n").string()), 1);
  ASSERT_EQ(project.Files().Import("onion", folder.WriteFile("o.csv", "1,Red,0,1,2,3\n").string()), 1);
  ASSERT_EQ(project.Files().Import("label", folder.WriteFile("l.csv", "Soma,\n").string()), 1);
  // Joins the CSV exports of all five kinds into one string to compare. The checks inside are
  // EXPECTs because ASSERT returns without a value, which a lambda returning a string does not
  // allow.
  const auto exports = [&]() {
    std::string all;
    for (const char* kind : {"counting", "measurement", "trace", "onion", "label"}) {
      EXPECT_EQ(project.Files().Export(kind, (folder / "now.csv").string()), 1) << kind;
      all += folder.ReadFile("now.csv");
    }
    return all;
  };
  const std::string before = exports();
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.fileName);
    // A new capture for each case, so that a message from an earlier refusal cannot satisfy the
    // checks of this one.
    testing_support::LogCapture log;
    const std::string path = folder.WriteFile(refusal.fileName, refusal.text).string();
    EXPECT_EQ(project.Files().Import(refusal.kind, path), -1);
    EXPECT_TRUE(log.Contains(path)) << log.Text();
    EXPECT_TRUE(log.Contains(refusal.cause)) << log.Text();
    EXPECT_EQ(exports(), before);
  }
  testing_support::LogCapture log;
  // This path was never written, and the cause must say so instead of reporting a file that does
  // not read.
  EXPECT_EQ(project.Files().Import("counting", (folder / "missing.csv").string()), -1);
  EXPECT_TRUE(log.Contains((folder / "missing.csv").string() + ": the file does not exist;")) << log.Text();
}

// A measurement file with one line or entry that is no measurement is
// refused whole, in one line naming the file and the cause: importing the
// rest answered "done" while the user's measurement was not there.
TEST(AnnotationFilesTest, AMeasurementFileWithAnEntryThatIsNoMeasurementIsRefusedWhole) {
  struct Refusal {
    const char* fileName;
    const char* text;
    const char* cause;
  };
  const Refusal refusals[] = {
      {"word.csv", "h\n1,2,3,4,5,6\n1,2,3,4,x,6\n", "line 3: a value is not a number"},
      {"nan.csv", "h\nnan,2,3,4,5,6\n1,2,3,4,5,6\n", "line 2: a point is not finite"},
      {"seven.csv", "h\n1,2,3,4,5,6,7\n1,2,3,4,5,6\n", "line 2: 7 values are not whole points"},
      {"point.csv", "h\n1,2,3\n\n1,2,3,4,5,6\n", "line 2: a measurement needs two points"},
      {"point.json",
       "{\"measurements\": [{\"anchors\": [{\"x\": 1, \"y\": 2, \"z\": 3}]}, {\"anchors\": [{\"x\": 1, \"y\": 2, "
       "\"z\": 3}, {\"x\": 4, \"y\": 5, \"z\": 6}]}]}",
       "measurement 1 has fewer than two points"},
      {"cut.json", "{\"measurements\": [", "* Line 1, Column 19 Syntax error: value, object or array expected;"},
  };
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  ASSERT_EQ(project.Files().Import("measurement", folder.WriteFile("m.json", "{\"measurements\": [{\"anchors\": "
                                   "[{\"x\": 0, \"y\": 0, \"z\": 0}, {\"x\": 3, \"y\": 4, \"z\": 0}]}]}").string()),
            1);
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.fileName);
    testing_support::LogCapture log;
    const std::string path = folder.WriteFile(refusal.fileName, refusal.text).string();
    EXPECT_EQ(project.Files().Import("measurement", path), -1);
    const std::string line = path + ": the file does not read as measurements: " + refusal.cause;
    const std::vector<std::string> calls = log.Calls();
    // Counts the log calls that hold the path together with the cause. Exactly one is expected, so
    // a cause reported twice fails just as one left out does.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&line](const std::string& call) { return call.find(line) != std::string::npos; }),
              1)
        << log.Text();
    ASSERT_EQ(project.Files().Export("measurement", (folder / "now.csv").string()), 1);
    EXPECT_EQ(folder.ReadFile("now.csv"),
              "x1,y1,z1,...,xn,yn,zn\n0.000000,0.000000,0.000000,3.000000,4.000000,0.000000\n");
  }
}

// The annotations of an import are stored in one write: when the disk cannot
// hold them the import is refused and the old ones stay, in the open
// database and in the one opened again.
TEST(AnnotationFilesTest, AnImportTheDiskCannotHoldIsRefusedAndKeepsTheOldAnnotations) {
  // The row is a printf format with a single %d. It fills the last coordinate for counting and
  // measurement and the frame column for trace and onion, so the rows of a file all differ.
  struct FullCase {
    const char* kind;
    const char* header;
    const char* row;  // of the frame number %d
  };
  const FullCase cases[] = {
      {"counting", "color,x,y,z\n", "Red,1,2,%d\n"},
      {"measurement", "x1,y1,z1,...,xn,yn,zn\n", "1,2,3,4,6,%d\n"},
      {"trace", "series,frame,x,y,z\n", "Red,%d,1,2,3\n"},
      {"onion", "SERIES,COLOR,FRAME,X,Y,Z\n", "3,Blue,%d,1,2,3\n"},
  };
  // The longest row made here, "3,Blue,20000,1,2,3" with its line break, has 19 characters and
  // fits the buffer; snprintf would cut a longer one.
  const auto row = [](const char* format, int frame) {
    char text[64];
    std::snprintf(text, sizeof text, format, frame);
    return std::string(text);
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.kind);
    TempFolder folder;
    const std::string before = (folder / "before.csv").string();
    std::string old;
    {
      // The inner block ends the life of this project's accessor before the database is opened
      // again below, so that the second check reads what was stored and not what the first
      // accessor held in memory.
      AnnotatedProject project(folder, "p");
      const std::string small = folder.WriteFile("small.csv", c.header + row(c.row, 0)).string();
      ASSERT_EQ(project.Files().Import(c.kind, small), 1);
      ASSERT_EQ(project.Files().Export(c.kind, before), 1);
      old = folder.ReadFile("before.csv");
      std::string many = c.header;
      // The stored row uses 0 and these use 1 to 20000, so a single one of them let through would
      // change the export. With at least ten characters a row, the file comes to over 200,000
      // characters.
      for (int i = 1; i <= 20000; ++i) many += row(c.row, i);
      const std::string big = folder.WriteFile("big.csv", many).string();
      testing_support::LogCapture log;
      {
        // The limit covers the project's metadata folder and lasts for the import alone; the log
        // checks and exports after the block run without it.
        const testing_support::FullDisk full(folder.Path() / "p_metadata", 4096);
        EXPECT_EQ(project.Files().Import(c.kind, big), -1);
      }
      EXPECT_TRUE(log.Contains(big + ": the project's metadata could not be written; the project's annotations "
                               "were left as they were"))
          << log.Text();
      // The same database, still open, must answer with the old annotations: a failed write may
      // not leave the new ones behind in memory.
      ASSERT_EQ(project.Files().Export(c.kind, (folder / "open.csv").string()), 1);
      EXPECT_EQ(folder.ReadFile("open.csv"), old);
    }
    // Must match the frame in AnnotatedProject; with another unit or size the numbers exported
    // would differ although the stored annotations were the same.
    ProjectIO::CoordinateFrame frame(glm::vec3(2.0f), glm::vec3(10.0f, 20.0f, 30.0f));
    frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
    const AnnotationFiles reopened(ProjectIO::DBAccessor::Open(folder / "p.vqg"), frame);
    ASSERT_EQ(reopened.Export(c.kind, (folder / "reopened.csv").string()), 1);
    EXPECT_EQ(folder.ReadFile("reopened.csv"), old);
  }
}

// A read-only project's metadata is this computer's cache: the import is
// kept there, and says that other computers do not see it.
TEST(AnnotationFilesTest, AnImportIntoAReadOnlyProjectSaysItStaysOnThisComputer) {
  TempFolder folder;
  { AnnotatedProject made(folder, "p"); }
  // The project was created and closed just above, since a read-only open needs one that exists.
  // Its metadata copy goes under the cache folder, in a folder named by the project's id.
  ProjectIO::MetadataOpenOptions options;
  options.readOnly = true;
  options.cacheFolder = folder / "cache";
  ProjectIO::CoordinateFrame frame(glm::vec3(2.0f), glm::vec3(10.0f, 20.0f, 30.0f));
  frame.SetUnits(ProjectIO::CoordinateFrame::Voxels);
  ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(folder / "p.vqg", options);
  ASSERT_TRUE(db.IsOpen());
  const std::string in = folder.WriteFile("points.csv", "color,x,y,z\nRed,1,2,3\n").string();
  testing_support::LogCapture log;
  // The import counts as done and returns 1; where it was kept is told by a warning, not by a
  // failure.
  EXPECT_EQ(AnnotationFiles(db, frame).Import("counting", in), 1);
  EXPECT_TRUE(log.Contains("W: " + in + ": the project's folder is read-only; what was imported is kept in this "
                           "computer's copy of its metadata (" + (options.cacheFolder / db.GetProjectId()).string() +
                           "), which other computers do not see"))
      << log.Text();
  testing_support::LogCapture writable;
  // The other half of the rule: an import into an ordinary, writable project must not mention
  // read-only at all.
  AnnotatedProject other(folder, "q");
  EXPECT_EQ(other.Files().Import("counting", in), 1);
  EXPECT_FALSE(writable.Contains("read-only")) << writable.Text();
}

TEST(AnnotationFilesTest, AnExportThatCouldNotBeStoredIsAFailure) {
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  ASSERT_EQ(project.Files().Import("label", folder.WriteFile("l.csv", "Soma,\n").string()), 1);
  testing_support::LogCapture log;
  // /dev/full is a device and not a folder, so no file can be made under it.
  EXPECT_EQ(project.Files().Export("label", "/dev/full/labels.csv"), -1);
  // The kind and format are passed outright here because the path has no ending to choose a format
  // by.
  EXPECT_EQ(project.Files().Export(AnnotationFiles::Kind::Label, AnnotationFiles::Format::Csv, "/dev/full"), -1);
  EXPECT_TRUE(log.Contains("/dev/full: the file could not be written")) << log.Text();
  // With no onion annotations the answer is 0, not -1, and a file that was not there before is
  // still created, holding just the header.
  EXPECT_EQ(project.Files().Export("onion", (folder / "none.csv").string()), 0);
  EXPECT_EQ(folder.ReadFile("none.csv"), "SERIES,COLOR,FRAME,X,Y,Z\n");
  // An earlier export is worth more than a header.
  const std::string series = "SERIES,COLOR,FRAME,X,Y,Z\n4,Violet,0,1,1,1\n";
  // The answer is again 0, but a file already there is left alone, not replaced by a bare header.
  EXPECT_EQ(project.Files().Export("onion", folder.WriteFile("series.csv", series).string()), 0);
  EXPECT_EQ(folder.ReadFile("series.csv"), series);
  // With none of the kind, a folder or an empty name is no earlier export.
  for (const std::string& path : {folder.Path().string(), std::string()}) {
    for (const AnnotationFiles::Kind kind : {AnnotationFiles::Kind::Measurement, AnnotationFiles::Kind::Counting}) {
      SCOPED_TRACE(path);
      // There is nothing to write, yet the answer is -1 and not 0, because the path cannot take a
      // file.
      EXPECT_EQ(project.Files().Export(kind, AnnotationFiles::Format::Csv, path), -1);
      EXPECT_TRUE(log.Contains(path + ": the file could not be written")) << log.Text();
    }
  }
}

// An export that fails part way leaves the file an earlier export wrote
// exactly as it was, and nothing beside it; one that succeeds keeps the
// file's permissions.
TEST(AnnotationFilesTest, AFailedExportLeavesTheEarlierFileWhole) {
  namespace fs = boost::filesystem;
  using Operation = testing_support::FaultStorage::Operation;
  TempFolder folder;
  AnnotatedProject project(folder, "p");
  ASSERT_EQ(project.Files().Import("label", folder.WriteFile("l.csv", "Soma,\nDendrite,\n").string()), 2);
  // An export under another name, made while nothing fails, to compare with the one that succeeds
  // at the end.
  ASSERT_EQ(project.Files().Export("label", (folder / "whole.csv").string()), 2);
  const std::string path = folder.WriteFile("labels.csv", "Earlier,\n").string();
  struct Fault {
    const char* what;
    Operation operation;
    int errorNumber;
  };
  // The faults hit three successive stages of an export: writing the data, syncing it, and
  // renaming the finished file into place. The rename comes last, so the earlier file stays whole
  // until the new one is complete.
  for (const Fault& fault : {Fault{"a full disk", Operation::kWrite, ENOSPC}, Fault{"a failing sync", Operation::kSync, EIO},
                             Fault{"a refused rename", Operation::kRename, EROFS}}) {
    SCOPED_TRACE(fault.what);
    testing_support::LogCapture log;
    {
      // The scope puts the failing storage in place of the disk until the block ends. It is
      // declared after the storage it refers to, so it is destroyed first. The first operation of
      // the chosen kind fails with the given error, whose text the log must then carry.
      testing_support::FaultStorage faults(NQ::Storage::Disk());
      NQ::ScopedStorage scope(faults);
      faults.FailNth(fault.operation, 1, fault.errorNumber);
      EXPECT_EQ(project.Files().Export("label", path), -1);
    }
    EXPECT_EQ(folder.ReadFile("labels.csv"), "Earlier,\n");
    EXPECT_TRUE(log.Contains(path + ": the file could not be written: " + std::strerror(fault.errorNumber)))
        << log.Text();
    // The new content is gathered in a file with .exporting in its name before the rename. After a
    // failure that file must be gone too, at whichever stage the export stopped.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "")) {
      EXPECT_EQ(entry.path().string().find(".exporting"), std::string::npos) << entry.path();
    }
  }
  // The rename puts a new file in the old one's place, so the permissions have to be carried over
  // on purpose. Read and write for the owner alone is set here so that a file made with usual
  // defaults would be noticed.
  fs::permissions(path, fs::owner_read | fs::owner_write);
  EXPECT_EQ(project.Files().Export("label", path), 2);
  EXPECT_EQ(folder.ReadFile("labels.csv"), folder.ReadFile("whole.csv"));
  EXPECT_EQ(fs::status(path).permissions(), fs::owner_read | fs::owner_write);
}

}  // namespace
