// A narration recorded over an opened project with every kind of
// annotation: the user's annotations made before and while recording are
// what the project stores afterwards, the replay shows the narration's own
// (also after the user changed them), the replay stores nothing and its
// end gives the user's back, and a reopened project holds exactly the
// user's. The Core's own player and services, in a hidden GL context.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "foundation/decorations/manager/decoratortoolmanager.h"
#include "foundation/drawings/drawingnodes.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "foundation/labels/manager/labelmanager.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "foundation/measuringtoolmanager/measurementrecords.h"
#include "foundation/oniontracking/manager/oniontrackingmanager.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/worldstate.h"
#include "support/freshsettings.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/logcapture.h"
#include "support/tempfolder.h"
#include "support/userfolders.h"

namespace {

// What the user sees of each kind, in a comparable form.
struct AnnotationView {
  std::vector<glm::vec3> points;
  std::vector<glm::vec3> distanceStarts;
  std::vector<glm::vec4> arrowTips;
  std::vector<glm::vec3> labels;
  std::vector<glm::vec3> onionStarts;
  size_t strokes = 0;

  // Positions pass through the database in voxel units: equal to float
  // rounding.
  bool operator==(const AnnotationView& other) const {
    return Near(points, other.points) && Near(distanceStarts, other.distanceStarts) &&
           Near(arrowTips, other.arrowTips) && Near(labels, other.labels) &&
           Near(onionStarts, other.onionStarts) && strokes == other.strokes;
  }
  // The replay's strokes come from the drawing tool's events, which the
  // manager's own AddStroke does not publish: left out.
  AnnotationView WithoutStrokes() const {
    AnnotationView view = *this;
    view.strokes = 0;
    return view;
  }

  template <typename Vec>
  static bool Near(const std::vector<Vec>& a, const std::vector<Vec>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      if (glm::length(a[i] - b[i]) > 1e-4f) return false;
    }
    return true;
  }
};

std::ostream& operator<<(std::ostream& out, const AnnotationView& view) {
  out << view.points.size() << " points, " << view.distanceStarts.size() << " distances (";
  for (const glm::vec3& start : view.distanceStarts) out << start.x << " ";
  return out << "), " << view.arrowTips.size() << " arrows, " << view.labels.size() << " labels, "
             << view.onionStarts.size() << " onion series, " << view.strokes
             << " strokes";
}

DrawingNodes::Stroke NotesStroke(float x, uint16_t id) {
  DrawingNodes::Stroke stroke;
  for (int i = 0; i < 2; ++i) {
    stroke.push_back(DrawingNodes::MakeNode({x, static_cast<float>(i), 0}, {0, 0, 1}, {0, 240, 15}, 0.01f, id,
                                            DrawingNodes::kPointAdded, 1));
  }
  return stroke;
}

class NarrationAnnotationsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(context_.Valid());
    MultiplayerClient::Endpoints endpoints;
    endpoints.clientTCPFirstPort = 0;
    endpoints.clientTCPLastPort = 0;
    endpoints.serverTCPBasePort = 1;
    core_.GetMultiplayerClient()->SetEndpoints(endpoints);
    path_ = testing_support::ConvertGreyCubeProject(folder_.Path(), "notes", 1);
    Open();
    // The texts labels are placed with are the project's own.
    ASSERT_TRUE(Project().GetLabelManager()->IngestCSV(folder_.WriteFile("labels.csv", "note\n").string()));
    Project().GetLabelManager()->LoadLabelsFromDB();
  }
  void TearDown() override { core_.CloseProjects(); }

  void Open() {
    auto* project = new VoxelProject(&core_);
    project->Init();
    project->OpenProjectFile(path_.c_str(), false, false);
    core_.SetProject(project);
  }
  VoxelProject& Project() { return *core_.GetCurrentProject(); }
  NarrationPlayer& Player() { return *core_.GetNarrationPlayer(); }

  // One frame as the application runs it: the client flushes, the player
  // replays, the project's managers update, a capture gets its picture.
  void Frame(float dt = 0.1f) {
    core_.GetMultiplayerClient()->Update(dt);
    Player().Update(dt);
    Project().Update(dt);
    core_.GetWorldState()->SetIsRemoteState(false);
    std::shared_ptr<CaptureReciever> receiver = core_.GetCaptureManager()->GetCaptureReceiver();
    if (receiver != nullptr && receiver != delivered_) {
      delivered_ = receiver;
      receiver->PushFrame(Raster::ConstructEmpty(Raster::RGB8, glm::ivec3(160, 90, 1)));
    }
  }

  AnnotationView Shown() {
    AnnotationView view;
    for (const auto& point : Project().GetCountingPointManager()->GetCountPointList()) view.points.push_back(point.position);
    for (const auto& distance : Project().GetMeasuringToolManager()->GetDistanceMeasurements()) {
      if (!distance.empty()) view.distanceStarts.push_back(MeasurementRecords::Position(distance.front()));
    }
    for (const auto& arrow : Project().GetDecoratorToolManager()->GetArrowContainer()) view.arrowTips.push_back(arrow.a);
    for (const auto& label : Project().GetLabelManager()->GetPlacedLabels()) view.labels.push_back(label.position);
    for (const auto& [id, series] : Project().GetOnionTrackingManager()->GetSeriesMap()) {
      if (!series.framePositions.empty()) view.onionStarts.push_back(series.framePositions.begin()->second);
    }
    view.strokes = Project().GetDrawingManager()->GetCurrentUserDrawings().size();
    return view;
  }

  // One of each kind at `x`.
  void Annotate(float x) {
    Project().GetCountingPointManager()->InsertPoint(glm::vec3(x, 0.0f, 0.0f), 1);
    Project().GetMeasuringToolManager()->SaveDistanceMeasurement({glm::vec3(x, 1.0f, 0.0f), glm::vec3(x, 2.0f, 0.0f)},
                                                                 {0.0f, 1.0f});
    Project().GetDecoratorToolManager()->PushArrow(glm::vec4(x, 3.0f, 0.0f, 1.0f), glm::vec4(x, 4.0f, 0.0f, 1.0f),
                                                   0.1f, glm::ivec4(255));
    Project().GetLabelManager()->PlaceLabel(glm::vec3(x, 5.0f, 0.0f), 1.0f);
    Project().GetOnionTrackingManager()->CreatePointSeries(0, glm::vec3(x, 6.0f, 0.0f), glm::ivec3(255, 0, 0));
    Project().GetDrawingManager()->AddStroke(NotesStroke(x, static_cast<uint16_t>(10 * x)));
  }

  testing_support::RedirectedUserFolders folders_;
  testing_support::FreshSettings settings_;
  testing_support::LogCapture log_;
  testing_support::TempFolder folder_;
  testing_support::HiddenGLContext context_;
  Core core_{glm::ivec2(96, 96), true, false};
  std::string path_;
  std::shared_ptr<CaptureReciever> delivered_;
};

TEST_F(NarrationAnnotationsTest, TheUsersAnnotationsAreStoredAndTheNarrationReplaysItsOwn) {
  Annotate(1.0f);
  const AnnotationView before = Shown();
  ASSERT_EQ(before.points.size(), 1u);
  ASSERT_EQ(before.labels.size(), 1u);
  ASSERT_EQ(before.onionStarts.size(), 1u);

  Player().RecordWithCountdown("notes");
  for (int frame = 0; frame < 60 && Player().GetState() != NarrationPlayer::Recording; ++frame) Frame(0.25f);
  ASSERT_EQ(Player().GetState(), NarrationPlayer::Recording);
  for (int frame = 0; frame < 3; ++frame) Frame();
  Annotate(2.0f);
  // An edit while recording: the first distance starts elsewhere.
  // The measuring tool stores a dragged anchor when the drag ends.
  Project().GetMeasuringToolManager()->MoveDistanceAnchor(0, 0, glm::vec3(1.5f, 1.0f, 0.0f));
  Project().GetMeasuringToolManager()->SaveAllMeasurements();
  for (int frame = 0; frame < 5; ++frame) Frame();
  const AnnotationView recorded = Shown();
  ASSERT_EQ(recorded.points.size(), 2u);
  ASSERT_EQ(recorded.distanceStarts.size(), 2u);
  EXPECT_EQ(recorded.distanceStarts[0], glm::vec3(1.5f, 1.0f, 0.0f));
  ASSERT_TRUE(Player().StopRecording());
  EXPECT_EQ(Shown(), recorded) << "the recording's end reads what the user made while recording";
  Player().SaveRecording();
  ASSERT_EQ(Player().GetState(), NarrationPlayer::Idle);

  // The user changes them after the recording: the narration keeps its own.
  Annotate(3.0f);
  const AnnotationView user = Shown();
  ASSERT_EQ(user.points.size(), 3u);

  ASSERT_TRUE(Player().Play("notes"));
  bool replayedOwn = false;
  std::ostringstream seen;
  for (int frame = 0; frame < 200 && Player().GetState() == NarrationPlayer::Playing; ++frame) {
    Frame();
    if (Player().GetState() != NarrationPlayer::Playing) break;
    const AnnotationView shown = Shown();
    seen << Player().GetElapsedSeconds() << " s: " << shown << "\n";
    replayedOwn = replayedOwn || shown.WithoutStrokes() == recorded.WithoutStrokes();
    EXPECT_NE(shown, user) << "at " << Player().GetElapsedSeconds() << " s the replay shows the user's";
  }
  EXPECT_TRUE(replayedOwn) << "the replay reaches the narration's annotations (" << recorded << "):\n" << seen.str();
  ASSERT_EQ(Player().GetState(), NarrationPlayer::Idle);
  Frame();
  EXPECT_EQ(Shown(), user) << "the replay's end shows the user's again";

  core_.CloseProjects();
  Open();
  EXPECT_EQ(Shown(), user) << "stored: exactly the user's";
}

}  // namespace
