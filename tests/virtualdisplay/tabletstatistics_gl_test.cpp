// The tablet's statistics in the application's frame loop: projects of
// each kind of sample opened, the tablet shown, the histogram pass run on
// the blocks drawn, and the averages the labels read compared with the
// mean of the samples the source holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core.h"
#include "foundation/voxels/conversion/conversiondriver.h"
#include "foundation/voxels/conversion/volumeinput.h"
#include "foundation/voxels/raster/datatype.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "projectfileio/projectcreation.h"
#include "projectfileio/samplemapping.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/greycubeproject.h"
#include "support/pythonoutput.h"
#include "support/tempfolder.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/tablet.h"

namespace {

class TabletStatisticsGLTest : public testing_support::ApplicationGLTest {
 protected:
  std::string Text(const std::string& label) {
    auto* shown = dynamic_cast<Label*>(app_.GetCore()->GetTablet()->GetGUI()->FindChild(label));
    return shown != nullptr ? shown->GetText() : "(no label " + label + ")";
  }
  // Frames, as the application runs them, until the label reads `expected`
  // or 200 frames have passed; what it reads then.
  std::string FramesUntil(const std::string& label, const std::string& expected) {
    for (int frame = 0; frame < 200 && Text(label) != expected; ++frame) Frame();
    return Text(label);
  }
  void Frame() {
    app_.Update(0.016f);
    app_.DrawAll();
    TaskManager::GetInstance().Update();
  }
  // The opening finishes in the frames after the request.
  VoxelProject* Opened() {
    for (int frame = 0; frame < 200 && app_.GetCore()->GetCurrentProject() == nullptr; ++frame) Frame();
    return app_.GetCore()->GetCurrentProject();
  }
  // A press of the tablet's GUI.
  void Act(const std::string& action, const std::string& argument = "") {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.argument = argument;
    app_.GetCore()->GetTablet()->OnEvent(event);
  }
  // Runs the Python `script` with numpy and tifffile imported and the path
  // of a TIFF to write as `path`; the TIFF is converted and opened. What
  // the script printed, a line each; nothing when a step failed.
  std::vector<std::string> OpenedSeries(const std::string& script) {
    const std::string source = (folder_.Path() / "series.tif").string();
    const std::vector<std::string> printed = testing_support::CommandOutputLines(
        "/usr/bin/python3 -c \"import numpy, tifffile, sys; path = sys.argv[1]; " + script + "\" " + source);
    VolumeInput input;
    if (!input.Open(source, false, false)) {
      ADD_FAILURE() << input.GetError();
      return {};
    }
    ProjectIO::Project made = ProjectIO::CreateProject(folder_.Path(), "series", false);
    ConversionDriver driver(false);
    driver.SetInput(input.GetProvider());
    driver.SetOutput(made);
    const bool converted = driver.Start();
    made.Close();
    if (!converted || !app_.OpenProjectByPath((folder_.Path() / "series" / "series.vqg").string()) ||
        Opened() == nullptr) {
      ADD_FAILURE() << "the series did not open: " << driver.GetLastError();
      return {};
    }
    return printed;
  }

  testing_support::TempFolder folder_;
};

// The layers' mean level is 92.5 of 255 (see greycubeproject.h); the label
// reads it in the source's units, whatever the render's window: a signed
// source's negative mean too.
TEST_F(TabletStatisticsGLTest, TheAverageReadsTheSourcesMeanSample) {
  namespace ts = testing_support;
  struct Case {
    const char* what;
    std::string project;
    const char* average;
  };
  const Case cases[] = {
      {"8-bit", ts::ConvertLayeredProject(folder_.Path(), "u8", 1, ProjectIO::UINT8), "92.500"},
      {"16-bit", ts::ConvertLayeredProject(folder_.Path(), "u16", 1, ProjectIO::UINT16), "23772."},
      {"signed 16-bit",
       ts::ConvertLayeredProject(folder_.Path(), "i16", 1, ProjectIO::UINT16, ProjectIO::SampleMapping(-32768.0, 1.0)),
       "-8995."},
      {"float on 0 to 1", ts::ConvertLayeredProject(folder_.Path(), "f32", 1, ProjectIO::FLOAT), "0.3647"},
      {"float beyond 0 to 1", ts::ConvertSpanningFloatProject(folder_.Path(), "span", 1, -500.0, 1500.0), "500.00"},
  };
  const std::string square = "\xE2\x96\xA0</c>";
  Tablet& tablet = *app_.GetCore()->GetTablet();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(app_.OpenProjectByPath(c.project));
    VoxelProject* project = Opened();
    ASSERT_NE(project, nullptr);
    tablet.SetIsEnabled(true);
    project->CreateHistogram();
    const std::string expected = "<c#ffffffff>" + square + c.average;
    EXPECT_EQ(FramesUntil("AverageIntenText_0", expected), expected);
    EXPECT_EQ(Text("AverageIntenText_1"), "") << "one channel";
    app_.CloseOpenedProject();
  }
}

// A time series that tifffile wrote, each time point of other samples: the
// average the tablet shows follows the time point the user steps to, as
// numpy reads the same file.
TEST_F(TabletStatisticsGLTest, TheAverageFollowsTheTimePointShown) {
  // Four time points of 8 x 8 x 8 8-bit samples; time point t is noise
  // over 20 + 50 t in cubes of 4 voxels, so that the coarser levels the
  // view may draw keep the mean; printed: numpy's mean of each, as the
  // label prints it.
  const std::vector<std::string> means = OpenedSeries(
      "r = numpy.random.default_rng(7); "
      "c = lambda t: 20 + 50 * t + r.integers(0, 40, (2, 2, 2)).repeat(4, 0).repeat(4, 1).repeat(4, 2); "
      "tifffile.imwrite(path, numpy.stack([c(t).astype(numpy.uint8) for t in range(4)]), imagej=True, "
      "metadata={'axes': 'TZYX'}); "
      "[print(('%f' % m)[:6]) for m in tifffile.imread(path).reshape(4, -1).mean(axis=1)]");
  ASSERT_EQ(means.size(), 4u) << "tifffile wrote no series";
  VoxelProject* project = app_.GetCore()->GetCurrentProject();
  ASSERT_EQ(project->GetFrameCount(), 4);
  app_.GetCore()->GetTablet()->SetIsEnabled(true);
  project->CreateHistogram();
  const std::string square = "<c#ffffffff>\xE2\x96\xA0</c>";
  EXPECT_EQ(FramesUntil("AverageIntenText_0", square + means[0]), square + means[0]) << "time point 0";
  for (int frame : {3, 1, 2, 0}) {
    project->LoadFrame(frame);
    const std::string expected = square + means[static_cast<size_t>(frame)];
    EXPECT_EQ(FramesUntil("AverageIntenText_0", expected), expected) << "time point " << frame;
  }
  app_.CloseOpenedProject();
}

// Two channels over three time points, the second channel lit in a share
// of the first's voxels that changes with the time point: the shown
// colocalisation tab follows the time point, as numpy counts the shares.
TEST_F(TabletStatisticsGLTest, TheColocalisationFollowsTheTimePointShown) {
  // Time point t: the first channel 200 everywhere, the second 200 in all
  // z slices, the lower half (whole cubes of 4 voxels, as for the average)
  // or none, 0 elsewhere; printed: the first channel's share as the label
  // prints it.
  const std::vector<std::string> shares = OpenedSeries(
      "v = numpy.zeros((3, 8, 2, 8, 8), numpy.uint8); v[:, :, 0] = 200; "
      "[v.__setitem__((t, slice(0, (8, 4, 0)[t]), 1), 200) for t in range(3)]; "
      "tifffile.imwrite(path, v, imagej=True, metadata={'axes': 'TZCYX'}); "
      "r = tifffile.imread(path); "
      "[print('%1.2f%%' % (100.0 * ((r[t, :, 0] > 0) & (r[t, :, 1] > 0)).sum() / (r[t, :, 0] > 0).sum())) "
      "for t in range(3)]");
  ASSERT_EQ(shares.size(), 3u) << "tifffile wrote no series";
  VoxelProject* project = app_.GetCore()->GetCurrentProject();
  ASSERT_EQ(project->GetChannelCount(), 2);
  app_.GetCore()->GetTablet()->SetIsEnabled(true);
  Act("colocalizationTab");
  ASSERT_EQ(app_.GetCore()->GetTablet()->GetActiveTab(), Tablet::kColocalizationTab);
  Act("select_coloc_2", "1");  // the user's other channel (both start at 0)
  for (int frame : {0, 2, 1}) {
    project->LoadFrame(frame);
    const std::string expected =
        "<b><c#e89c38ff>" + shares[static_cast<size_t>(frame)] + "</c></b> of the 1st channel's volume";
    EXPECT_EQ(FramesUntil("coloc_result_1", expected), expected) << "time point " << frame;
  }
  app_.CloseOpenedProject();
}

}  // namespace
