// Sholl analysis: the spheres the radius asks for, the crossings of the
// origin's component and the table written to the Documents location.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include <boost/filesystem/operations.hpp>

#include "configsettings/configmanager.h"
#include "nqframework/nqfilesystem/nqscopedstorage.h"
#include "projectfileio/metadatafixture.h"
#include "support/faultstorage.h"
#include "support/freshsettings.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"
#include "swcmanager/swcmanager.h"

namespace {

// A vertex position and the index of its parent in the list (-1: none).
struct ShollSample {
  glm::vec3 position;
  // Has to name an earlier sample, because Add looks up the parent's id among those inserted so
  // far.
  int parent;
};

class SWCShollTest : public testing::Test {
 protected:
  // Set before any manager is made, so that inserting points does not depend on the setting's
  // default.
  void SetUp() override { ConfigManager::SetBoolVariable("demoMode", false); }

  // Inserts the samples; returns their ids.
  std::vector<int64_t> Add(SWCManager& manager, const std::vector<ShollSample>& samples) {
    std::vector<int64_t> ids;
    for (const ShollSample& sample : samples) {
      ids.push_back(manager.InsertPoint(sample.position, 1.0f, 1));
      // The new vertex is passed first and its parent second, the order the other insertions here
      // keep as well.
      if (sample.parent >= 0) manager.InsertEdge(ids.back(), ids[static_cast<size_t>(sample.parent)]);
    }
    return ids;
  }
  std::unique_ptr<SWCManager> Loaded() {
    auto manager = std::make_unique<SWCManager>(false);
    manager->InjectDB(m_db);
    return manager;
  }
  // Splits at CR LF and drops the line ends. Each round searches from start, which the body has
  // just moved behind the previous line end.
  static std::vector<std::string> TableLines(const std::string& table) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = table.find("\r\n"); end != std::string::npos; end = table.find("\r\n", start)) {
      lines.push_back(table.substr(start, end - start));
      start = end + 2;
    }
    // Behind the last line end nothing may remain; a tail without CR LF would leave start short of
    // the size.
    EXPECT_EQ(start, table.size()) << "every line ends with CR LF";
    return lines;
  }

  testing_support::FreshSettings m_settings;
  testing_support::LogCapture m_log;
  testing_support::MetadataFixture m_fixture;
  ProjectIO::DBAccessor m_db = m_fixture.Create();
};

TEST_F(SWCShollTest, TheRadiusDecidesHowManySpheresEncloseTheComponent) {
  struct Case {
    float reach;
    float radius;
    int32_t spheres;
    float kept;
  };
  // The count is the reach divided by the radius, rounded up: 12 / 5 gives 3, and 12 / 4 gives
  // exactly 3. 625 / 5 = 125 spheres are accepted, while 1000 / 5 = 200 are refused, with no
  // spheres and the radius set to 0. A negative radius gives no spheres but is kept, and a
  // component without extent needs none.
  const std::vector<Case> cases = {
      {12.0f, 5.0f, 3, 5.0f}, {12.0f, 4.0f, 3, 4.0f}, {1000.0f, 5.0f, 0, 0.0f}, {625.0f, 5.0f, 125, 5.0f},
      {12.0f, 0.0f, 0, 0.0f}, {12.0f, -5.0f, 0, -5.0f}, {0.0f, 5.0f, 0, 5.0f},
  };
  for (const Case& c : cases) {
    auto manager = Loaded();
    const auto ids = Add(*manager, {{glm::vec3(0.0f), -1}, {glm::vec3(c.reach / 2.0f, 0, 0), 0},
                                    {glm::vec3(c.reach, 0, 0), 1}});
    // The origin comes before the radius, since setting the radius counts the spheres from the
    // distances to that origin.
    manager->SetShollOrigin(ids[0]);
    manager->SetShollRadius(c.radius);
    EXPECT_EQ(manager->GetShollSphereCount(), c.spheres) << c.reach << " " << c.radius;
    EXPECT_EQ(manager->GetShollRadius(), c.kept) << c.reach << " " << c.radius;
  }
}

TEST_F(SWCShollTest, AnEdgeCrossesTheSpheresBetweenTheShellsOfItsEnds) {
  struct Case {
    float from;
    float to;
    std::vector<std::string> rows;
    const char* total;
  };
  // Distances from the origin decide. From 3 to 12 the edge passes the spheres at 5 and 10, which
  // makes 2. From 6 to 9 it passes none, and the 1 comes from the edge joining the origin to 6. A
  // vertex lying exactly on the sphere at 5 is counted once, not for both of its edges.
  const std::vector<Case> cases = {
      {0.0f, 7.0f, {"1, 5.00, 1", "2, 10.00, 0"}, "# Total Intersections: 1"},
      {6.0f, 9.0f, {"1, 5.00, 1", "2, 10.00, 0"}, "# Total Intersections: 1"},
      {3.0f, 12.0f, {"1, 5.00, 1", "2, 10.00, 1", "3, 15.00, 0"}, "# Total Intersections: 2"},
      {5.0f, 5.5f, {"1, 5.00, 1", "2, 10.00, 0"}, "# Total Intersections: 1"},
  };
  for (const Case& c : cases) {
    auto manager = Loaded();
    // The origin is joined to the edge's first end, so the crossings of
    // that edge count too.
    const auto ids = Add(*manager, {{glm::vec3(0.0f), -1}, {glm::vec3(c.from, 0, 0), 0}, {glm::vec3(c.to, 0, 0), 1}});
    manager->SetShollOrigin(ids[0]);
    manager->SetShollRadius(5.0f);
    const std::vector<std::string> lines = TableLines(manager->ShollTable("um"));
    // Three header lines, then one row for each sphere, including those with no crossing.
    ASSERT_EQ(lines.size(), 3 + c.rows.size()) << c.from;
    EXPECT_EQ(lines[1], c.total) << c.from << " " << c.to;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.rows) << c.from << " " << c.to;
  }
}

TEST_F(SWCShollTest, TheExampleTableComesOutByteForByte) {
  auto manager = Loaded();
  const auto ids = Add(*manager, {{glm::vec3(0, 0, 0), -1}, {glm::vec3(7.5f, 0, 0), 0}, {glm::vec3(-7.5f, 0, 0), 0}});
  manager->SetShollOrigin(ids[0]);
  manager->SetShollRadius(5.0f);
  // Grown after the spheres were counted, which they are not again.
  const int64_t a = ids[1];
  const int64_t c = manager->InsertPoint(glm::vec3(12.5f, 0, 0), 1.0f, 1);
  manager->InsertEdge(c, a);
  // This vertex is about 14.6 from the origin, so a new count would give three spheres. The table
  // below keeps the two found for 7.5.
  const int64_t e = manager->InsertPoint(glm::vec3(12.5f, 7.5f, 0), 1.0f, 1);
  manager->InsertEdge(e, c);
  const int64_t f = manager->InsertPoint(glm::vec3(12.5f, -2.5f, 0), 1.0f, 1);
  manager->InsertEdge(f, e);
  // Another component passing the origin counts for nothing.
  const int64_t g = manager->InsertPoint(glm::vec3(-1, -1, 0), 1.0f, 1);
  // This edge runs from 1.4 to 20 away from the origin and would add a crossing to both spheres,
  // and its length to the total, if its component were included.
  const int64_t h = manager->InsertPoint(glm::vec3(20, 1, 0), 1.0f, 1);
  manager->InsertEdge(h, g);
  // The length is 7.5 + 7.5 + 5 + 7.5 + 10 = 37.5. The sphere at 5 is crossed by the two first
  // edges and the one at 10 by the edge from 7.5 to 12.5; the last two edges stay between 10 and
  // 15.
  EXPECT_EQ(manager->ShollTable("um"),
            "# Dendrite Length: 37.500000um\r\n# Total Intersections: 3\r\n"
            "Sphere Number, Radius (um), Intersection Count\r\n1, 5.00, 2\r\n2, 10.00, 1\r\n");
  // Without a unit the length carries no suffix, while the column title falls back to "units".
  const std::vector<std::string> bare = TableLines(manager->ShollTable(""));
  EXPECT_EQ(bare[0], "# Dendrite Length: 37.500000");
  EXPECT_EQ(bare[2], "Sphere Number, Radius (units), Intersection Count");
}

TEST_F(SWCShollTest, WithoutARadiusOnlyTheHeaderIsWritten) {
  for (float reachOrRadius : {0.0f, -5.0f, 5.0f}) {
    auto manager = Loaded();
    // The loop value serves as the radius, and a positive one also selects the long reach: 5 over
    // 1000 asks for too many spheres, while 0 and -5 are invalid for any reach.
    const float reach = reachOrRadius > 0.0f ? 1000.0f : 12.0f;
    const auto ids = Add(*manager, {{glm::vec3(0.0f), -1}, {glm::vec3(reach, 0, 0), 0}});
    manager->SetShollOrigin(ids[0]);
    manager->SetShollRadius(reachOrRadius);
    const std::vector<std::string> lines = TableLines(manager->ShollTable("um"));
    ASSERT_EQ(lines.size(), 3u) << reachOrRadius;
    EXPECT_EQ(lines[1], "# Total Intersections: 0") << reachOrRadius;
    // The length does not depend on the spheres and is still given in full.
    EXPECT_NE(lines[0].find(std::to_string(static_cast<int>(reach)) + ".000000um"), std::string::npos) << lines[0];
  }
}

TEST_F(SWCShollTest, AnOriginWithoutAComponentWritesNothing) {
  testing_support::RedirectedUserFolders folders;
  auto manager = Loaded();
  // A single vertex without an edge forms no component, and at least one of the two origins tried
  // below names no vertex at all.
  manager->InsertPoint(glm::vec3(0.0f), 1.0f, 1);
  for (int64_t origin : {0, 5}) {
    manager->SetShollOrigin(origin);
    EXPECT_EQ(manager->ShollTable("um"), "");
    EXPECT_EQ(manager->ComputeShollAnalysis("um"), "");
  }
  // exists is asked first because is_empty throws for a path that is not there. A missing folder
  // and an empty one both pass.
  EXPECT_FALSE(boost::filesystem::exists(folders.Documents()) && !boost::filesystem::is_empty(folders.Documents()));
  // The last origin set was 5, yet the answer is id 0 with radius 0, the same as for a pick that
  // finds nothing.
  EXPECT_EQ(manager->GetShollOrigin().id, 0);
  EXPECT_EQ(manager->GetShollOrigin().radius, 0.0f);
}

// The base name answered is the one the snapshot is saved under.
TEST_F(SWCShollTest, TheAnalysisWritesItsTableInTheDocumentsUnderTheBaseNameItAnswers) {
  testing_support::RedirectedUserFolders folders;
  auto manager = Loaded();
  const auto ids = Add(*manager, {{glm::vec3(0.0f), -1}, {glm::vec3(7.0f, 0, 0), 0}});
  manager->SetShollOrigin(ids[0]);
  manager->SetShollRadius(5.0f);
  const std::string base = manager->ComputeShollAnalysis("um");
  std::vector<boost::filesystem::path> written;
  for (const auto& entry : boost::filesystem::directory_iterator(folders.Documents())) written.push_back(entry.path());
  ASSERT_EQ(written.size(), 1u);
  const std::string name = written[0].filename().string();
  EXPECT_EQ(name.rfind("sholl_", 0), 0u) << name;
  EXPECT_EQ(written[0].extension().string(), ".csv");
  // The name holds the time of writing, so only its length is compared with the pattern.
  EXPECT_EQ(name.size(), std::string("sholl_YYYY-MM-DD_hh-mm-ss.csv").size()) << name;
  std::string bytes(static_cast<size_t>(boost::filesystem::file_size(written[0])), '\0');
  // Read in binary mode, so the CR LF line ends are compared as they are on disk.
  FILE* file = std::fopen(written[0].c_str(), "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::fclose(file);
  EXPECT_EQ(bytes, manager->ShollTable("um"));
  EXPECT_EQ(written[0].stem().string(), base);
}

// A table the disk cannot take is no analysis: nothing answered, no cut
// file left, and the log names the file and the cause.
TEST_F(SWCShollTest, ATableTheDiskCannotTakeAnswersNothingAndLeavesNoFile) {
  testing_support::RedirectedUserFolders folders;
  auto manager = Loaded();
  const auto ids = Add(*manager, {{glm::vec3(0.0f), -1}, {glm::vec3(7.0f, 0, 0), 0}});
  manager->SetShollOrigin(ids[0]);
  manager->SetShollRadius(5.0f);
  // A value the call does not give back, so the empty string below can only come from the
  // analysis.
  std::string base = "unset";
  {
    testing_support::FaultStorage faults(NQ::Storage::Disk());
    // Lasts only for the block, so the folder is inspected afterwards through the usual storage.
    NQ::ScopedStorage scope(faults);
    faults.FailNth(testing_support::FaultStorage::Operation::kWrite, 1, ENOSPC);
    base = manager->ComputeShollAnalysis("um");
  }
  EXPECT_EQ(base, "");
  // The message is checked in two parts because the time between them is not known to the test.
  EXPECT_TRUE(m_log.Contains("The Sholl table " + folders.Documents().string() + "/sholl_")) << m_log.Text();
  EXPECT_TRUE(m_log.Contains(std::string(".csv could not be written: ") + std::strerror(ENOSPC))) << m_log.Text();
  // A default directory iterator marks the end, so the distance is the number of entries left
  // behind.
  EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(folders.Documents()), {}), 0);
}

}  // namespace
