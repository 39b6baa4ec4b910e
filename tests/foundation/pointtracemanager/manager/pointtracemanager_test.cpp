// Point traces on a live manager: what reaches the database and when
// (demo mode, reopening), colour ids outside the traces, the nearest
// point, the drawing lists at the current frame, and the exchange files
// with their failures leaving the stored traces alone.
#include "foundation/pointtracemanager/manager/pointtracemanager.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "configsettings/configmanager.h"
#include "geometryrenderer/geometryrenderer.h"
#include "projectfileio/metadatafixture.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"

namespace {

// Drives a point trace manager against a metadata database of its own and checks three sides of
// it: the traces in memory, the records stored under "tracking::" and a name, and the vertices or
// files it produces. Edits go through InsertPoint and ErasePoint, which take positions scaled by
// the voxel size and store them divided by it. A second manager injected with the same database
// stands for reopening the project. InjectDB runs in the constructor, so what a test writes to the
// database afterwards is not yet in m_manager's traces.
class PointTraceManagerTest : public testing::Test {
 protected:
  PointTraceManagerTest() { m_manager.InjectDB(m_db); }
  PointTrace StoredTrace(const std::string& name) const {
    // The name "missing" tells a record that was never written from one stored with no points, as
    // both have an empty point map.
    return m_db.GetExperimentValue("tracking::" + name, PointTrace{"missing", {}});
  }
  std::string TraceFilePath(const std::string& name) const { return (m_folder.Path() / name).string(); }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::TempFolder m_folder;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
  ProjectIO::CoordinateFrame m_frame{glm::vec3(1.0f), glm::vec3(10.0f)};
  // Declared after the database, so it is destroyed first, while the accessor it was given still
  // exists.
  PointTraceManager m_manager;
};

TEST_F(PointTraceManagerTest, EditsAreStoredInVoxelsAndSurviveAReopen) {
  // The size is set after the constructor has injected the database, so the halved values below
  // also show that an edit uses the size in force when it is made.
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_manager.InsertPoint(2, 5, glm::vec3(2.0f, 4.0f, 6.0f));
  m_manager.InsertPoint(2, 6, glm::vec3(1.0f));
  EXPECT_EQ(StoredTrace("Yellow").pointMap.at(5), glm::vec3(1.0f, 2.0f, 3.0f));
  m_manager.ErasePoint(2, 6);
  // Cyan has no point at frame 9. The erase still writes the trace's record, which is why the name
  // read back below is "Cyan" and not "missing".
  m_manager.ErasePoint(4, 9);
  EXPECT_EQ(StoredTrace("Yellow").pointMap.size(), 1u);
  EXPECT_TRUE(StoredTrace("Cyan").pointMap.empty());
  EXPECT_EQ(StoredTrace("Cyan").name, "Cyan");
  PointTraceManager reopened;
  reopened.InjectDB(m_db);
  EXPECT_EQ(reopened.GetTraces()[2].pointMap.at(5), glm::vec3(2.0f, 4.0f, 6.0f));
  // Frame 100 lies past the last point, so the lookup clamps to frame 5 and reports an exact hit,
  // not an interpolated one.
  EXPECT_EQ(reopened.GetPositionAtFrame(2, 100), (PointTraceManager::FrameLookup{true, glm::vec3(2.0f, 4.0f, 6.0f)}));
}

TEST_F(PointTraceManagerTest, ColourIdsOutsideTheTracesChangeAndStoreNothing) {
  // The two ids lie just outside either end of the range 0 to 6; 7 is also the id that the name
  // "Eraser" gives.
  for (int id : {-1, 7}) {
    m_manager.InsertPoint(id, 1, glm::vec3(1.0f));
    m_manager.ErasePoint(id, 1);
    EXPECT_EQ(m_manager.GetPositionAtFrame(id, 1), (PointTraceManager::FrameLookup{false, glm::vec3(0.0f)}));
    EXPECT_TRUE(m_log.Contains(std::to_string(id) + " is no trace colour (0 to 6); the traces are left as they were"))
        << m_log.Text();
  }
  for (const PointTrace& trace : m_manager.GetTraces()) EXPECT_TRUE(trace.pointMap.empty());
  EXPECT_EQ(StoredTrace("Eraser").name, "missing");
  EXPECT_EQ(StoredTrace("Error").name, "missing");
}

TEST_F(PointTraceManagerTest, InDemoModeAnInsertIsGoneAfterAReopen) {
  ConfigManager::SetBoolVariable("demoMode", true);
  m_manager.InsertPoint(0, 1, glm::vec3(1.0f));
  // The point is in the manager's memory for this session; only the database is left without it.
  EXPECT_EQ(m_manager.GetTraces()[0].pointMap.size(), 1u);
  PointTraceManager reopened;
  reopened.InjectDB(m_db);
  EXPECT_TRUE(reopened.GetTraces()[0].pointMap.empty());
}

TEST_F(PointTraceManagerTest, TheNearestPointPrefersTheLowerColourThenTheLowerFrame) {
  const PointTraceManager::NearestPoint none = m_manager.GetNearestPoint(glm::vec3(0.0f));
  // With no points the result carries the largest uint32 as its frame. That is also a frame a
  // point may have, so the colour id 7, outside 0 to 6, is what marks the result as empty.
  EXPECT_EQ(none.frame, 4294967295u);
  EXPECT_EQ(none.colorID, 7);
  EXPECT_EQ(none.position, glm::vec3(0.0f));
  // The first three points all lie at distance 1 from the origin and are inserted against the
  // expected order, so neither the first nor the last insert can win by chance.
  m_manager.InsertPoint(3, 8, glm::vec3(1.0f, 0.0f, 0.0f));
  m_manager.InsertPoint(1, 9, glm::vec3(-1.0f, 0.0f, 0.0f));
  m_manager.InsertPoint(1, 4, glm::vec3(0.0f, 1.0f, 0.0f));
  m_manager.InsertPoint(5, 1, glm::vec3(0.0f, 0.0f, 3.0f));
  const PointTraceManager::NearestPoint tie = m_manager.GetNearestPoint(glm::vec3(0.0f));
  EXPECT_EQ(tie.colorID, 1);
  EXPECT_EQ(tie.frame, 4u);
  EXPECT_EQ(tie.position, glm::vec3(0.0f, 1.0f, 0.0f));
  // Blue's point is 0.1 away here and the others more than 3, so distance decides before colour
  // does.
  EXPECT_EQ(m_manager.GetNearestPoint(glm::vec3(0.0f, 0.0f, 2.9f)).colorID, 5);
}

TEST_F(PointTraceManagerTest, LegacyTracesAreConvertedWhenTheProjectOpens) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  m_db.PutExperimentRecord("traces::7", PointTrace{"Violet", {{1, glm::vec3(4.0f)}}});
  // m_manager read the database before the old record was written, so a new manager has to open it
  // for the conversion to run.
  PointTraceManager opened;
  opened.InjectDB(m_db);
  // The old record holds 4 undivided: the manager shows 4, and the new record holds 4 / 2 = 2. The
  // trace lands at index 6, Violet's id, though its old key ends in 7.
  EXPECT_EQ(opened.GetTraces()[6].pointMap.at(1), glm::vec3(4.0f));
  EXPECT_EQ(StoredTrace("Violet").pointMap.at(1), glm::vec3(2.0f));
  std::string legacy;
  EXPECT_FALSE(m_db.Get("default::traces::7", legacy));
}

class PointTraceDrawingTest : public PointTraceManagerTest {
 protected:
  // The base constructor has already injected the database, so these inserts are ordinary edits.
  // The two Red points at frames 10 and 20 are the ends between which the marker moves.
  PointTraceDrawingTest() {
    ConfigManager::SetFloatVariable("radiusMultiplier", 2.0f);
    m_manager.InsertPoint(0, 10, glm::vec3(0.0f));
    m_manager.InsertPoint(0, 20, glm::vec3(10.0f, 0.0f, 0.0f));
  }
  GeometryRenderer m_renderer{0};
};

TEST_F(PointTraceDrawingTest, AOneFrameProjectDrawsPointsOnly) {
  m_manager.DrawTraces(m_renderer, 0, 1);
  // Two vertices are the two stored points; a third would be the marker for the current frame.
  ASSERT_EQ(m_renderer.GetVertices().size(), 2u);
  EXPECT_TRUE(m_renderer.GetIndices(GeometryRenderer::GlowLines).empty());
  EXPECT_EQ(m_renderer.GetIndices(GeometryRenderer::GlowPoints).size(), 2u);
  EXPECT_FLOAT_EQ(m_renderer.GetVertices()[0].size, 0.002f);
}

TEST_F(PointTraceDrawingTest, TheMarkerIsFaintAndSmallBetweenFramesAndFullOnAStoredFrame) {
  struct MarkerCase {
    int frame;
    glm::vec3 position;
    int alpha;
    float size;
  };
  // Frame 15 is halfway from 10 to 20, so the marker sits at x = 5, faint and as small as a plain
  // point. Frame 20 is stored, so it is opaque and three times as large. Frame 3 comes before the
  // first point, clamps to frame 10 and counts as stored.
  const MarkerCase cases[] = {{15, glm::vec3(5.0f, 0.0f, 0.0f), 120, 0.002f},
                              {20, glm::vec3(10.0f, 0.0f, 0.0f), 255, 0.006f},
                              {3, glm::vec3(0.0f), 255, 0.006f}};
  for (const MarkerCase& c : cases) {
    // A renderer for each case keeps the vertex count and the marker's index free of what earlier
    // cases drew.
    GeometryRenderer renderer(0);
    m_manager.DrawTraces(renderer, c.frame, 30);
    ASSERT_EQ(renderer.GetVertices().size(), 3u) << c.frame;
    EXPECT_EQ(renderer.GetIndices(GeometryRenderer::GlowLines).size(), 2u) << c.frame;
    // The two stored points take vertices 0 and 1, and the marker follows them.
    const GeometryVertex& marker = renderer.GetVertices()[2];
    EXPECT_EQ(glm::vec3(marker.position), c.position) << c.frame;
    EXPECT_EQ(marker.color[3], c.alpha) << c.frame;
    EXPECT_FLOAT_EQ(marker.size, c.size) << c.frame;
    EXPECT_EQ(marker.color[0], 240) << c.frame;
  }
}

TEST_F(PointTraceDrawingTest, HiddenTracesDrawNothing) {
  m_manager.SetShowPoints(false);
  m_manager.DrawTraces(m_renderer, 15, 30);
  EXPECT_TRUE(m_renderer.GetVertices().empty());
}

TEST_F(PointTraceManagerTest, ExportsRefuseAFileThatCannotBeCreated) {
  EXPECT_FALSE(m_manager.DumpCSV(TraceFilePath("no/such/dir.csv"), m_frame));
  EXPECT_FALSE(m_manager.DumpJSON(TraceFilePath("no/such/dir.json"), m_frame));
  EXPECT_TRUE(m_manager.DumpCSV(TraceFilePath("out.csv"), m_frame));
  // Traces without points still give a valid file of just the header.
  EXPECT_EQ(m_folder.ReadFile("out.csv"), "series,frame,x,y,z\n");
}

TEST_F(PointTraceManagerTest, AFailedImportLeavesTheStoredTracesAsTheyWere) {
  m_manager.InsertPoint(4, 3, glm::vec3(1.0f));
  const std::string bad = m_folder.WriteFile("bad.csv", "series,frame,x,y,z\nRed,1,2,3,4\nRed,q,1,2,3\n").string();
  const std::string badJson = m_folder.WriteFile("bad.json", "{\"traceList\": {\"A\": [], \"Red\": [1]}}").string();
  EXPECT_FALSE(m_manager.IngestCSV(bad, m_frame));
  EXPECT_FALSE(m_manager.IngestCSV(m_folder.WriteFile("short.csv", "series,frame,x,y,z\nRed,1\n").string(), m_frame));
  EXPECT_TRUE(m_log.Contains("line 2 has fewer than five fields")) << m_log.Text();
  // The parser names the line, and the manager the file, as a host may
  // import many.
  EXPECT_TRUE(m_log.Contains(bad + ": the file does not read as point traces")) << m_log.Text();
  EXPECT_FALSE(m_manager.IngestCSV(TraceFilePath("missing.csv"), m_frame));
  EXPECT_FALSE(m_manager.IngestJSON(badJson, m_frame));
  EXPECT_FALSE(m_manager.IngestJSON(TraceFilePath("missing.json"), m_frame));
  // A file that reads but holds no point would replace every stored trace
  // with empty ones.
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"empty.csv", ""}, {"header.csv", "series,frame,x,y,z\n"}, {"empty.json", "{}"},
           {"none.json", "{\"traceList\": {\"Red\": []}}"}}) {
    const std::string path = m_folder.WriteFile(name, text).string();
    const bool json = name.find(".json") != std::string::npos;
    EXPECT_FALSE(json ? m_manager.IngestJSON(path, m_frame) : m_manager.IngestCSV(path, m_frame)) << name;
    EXPECT_TRUE(m_log.Contains(path + ": the file holds no trace points")) << name;
  }
  // Cyan's point was stored before all the failed imports, and "A" comes from the refused JSON:
  // the first must remain and the second must never appear.
  EXPECT_EQ(StoredTrace("Cyan").pointMap.size(), 1u);
  EXPECT_EQ(StoredTrace("A").name, "missing");
}

TEST_F(PointTraceManagerTest, AnExportedCsvImportsIntoAnotherProjectAndIsKeptAtItsNextOpen) {
  // The largest uint32 frame would turn into -1 if the file or the record treated frames as
  // signed.
  m_manager.InsertPoint(6, 4294967295u, glm::vec3(1.0f, 2.0f, 3.0f));
  const std::string path = TraceFilePath("traces.csv");
  ASSERT_TRUE(m_manager.DumpCSV(path, m_frame));
  testing_support::MetadataFixture otherFixture;
  ProjectIO::DBAccessor other = otherFixture.Create();
  PointTraceManager importer;
  importer.InjectDB(other);
  ASSERT_TRUE(importer.IngestCSV(path, m_frame));
  EXPECT_EQ(importer.GetTraces()[6].pointMap.at(4294967295u), glm::vec3(1.0f, 2.0f, 3.0f));
  // Injecting again reloads the traces from the database, so the second check covers the stored
  // record and the first the manager's memory.
  importer.InjectDB(other);
  EXPECT_EQ(importer.GetTraces()[6].pointMap.at(4294967295u), glm::vec3(1.0f, 2.0f, 3.0f));
}

// An import is what the manager holds: it changed only the database, so
// the export still wrote the old traces and the next edit of a trace
// stored its old points over the imported ones, or brought back a trace
// the file does not hold.
TEST_F(PointTraceManagerTest, AnImportIsWhatTheManagerExportsAndKeepsAtTheNextEdit) {
  m_db.PutVec3("voxelSize", glm::vec3(2.0f));
  testing_support::MetadataFixture sourceFixture;
  ProjectIO::DBAccessor sourceDb = sourceFixture.Create();
  sourceDb.PutVec3("voxelSize", glm::vec3(2.0f));
  PointTraceManager source;
  source.InjectDB(sourceDb);
  source.InsertPoint(1, 2, glm::vec3(4.0f, 6.0f, 8.0f));
  const ProjectIO::CoordinateFrame physical(glm::vec3(2.0f), glm::vec3(20.0f));
  // The file name's ending picks the format, so one loop body covers both CSV and JSON.
  const auto dump = [this, &physical](const PointTraceManager& manager, const std::string& name) {
    const std::string path = TraceFilePath(name);
    return name.ends_with(".json") ? manager.DumpJSON(path, physical) : manager.DumpCSV(path, physical);
  };
  for (const std::string name : {"traces.csv", "traces.json"}) {
    // Red and Orange both get a point at frame 1 that the file lacks. The file holds only Orange
    // at frame 2, so the import has to empty one trace and replace the other.
    m_manager.InsertPoint(0, 1, glm::vec3(2.0f));
    m_manager.InsertPoint(1, 1, glm::vec3(2.0f));
    ASSERT_TRUE(dump(source, name));
    const std::string path = TraceFilePath(name);
    ASSERT_TRUE(name.ends_with(".json") ? m_manager.IngestJSON(path, physical) : m_manager.IngestCSV(path, physical));
    ASSERT_TRUE(dump(m_manager, "out-" + name));
    // Equal texts show that the export writes the imported traces, with nothing left of the points
    // at frame 1.
    EXPECT_EQ(m_folder.ReadFile("out-" + name), m_folder.ReadFile(name));
    m_manager.InsertPoint(0, 7, glm::vec3(2.0f));
    m_manager.InsertPoint(1, 8, glm::vec3(2.0f));
    // An edit stores its whole trace, so a stale point in memory would show up here. Red holds
    // only the new frame 7, at 2 / 2 = 1.
    EXPECT_EQ(StoredTrace("Red").pointMap, (PointTrace::PointMap{{7, glm::vec3(1.0f)}})) << name;
    // Orange keeps the imported point, (4, 6, 8) halved to (2, 3, 4), beside the new one at frame
    // 8.
    EXPECT_EQ(StoredTrace("Orange").pointMap,
              (PointTrace::PointMap{{2, glm::vec3(2.0f, 3.0f, 4.0f)}, {8, glm::vec3(1.0f)}}))
        << name;
  }
}

}  // namespace
