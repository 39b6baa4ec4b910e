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
  const std::string source = (folder_.Path() / "series.tif").string();
  // Four time points of 8 x 8 x 8 8-bit samples; time point t is noise
  // over 20 + 50 t in cubes of 4 voxels, so that the coarser levels the
  // view may draw keep the mean; printed: numpy's mean of each, as the
  // label prints it.
  const std::vector<std::string> means = testing_support::CommandOutputLines(
      "/usr/bin/python3 -c \"import numpy, tifffile, sys; r = numpy.random.default_rng(7); "
      "c = lambda t: 20 + 50 * t + r.integers(0, 40, (2, 2, 2)).repeat(4, 0).repeat(4, 1).repeat(4, 2); "
      "v = numpy.stack([c(t).astype(numpy.uint8) for t in range(4)]); "
      "tifffile.imwrite(sys.argv[1], v, imagej=True, metadata={'axes': 'TZYX'}); "
      "[print(('%f' % m)[:6]) for m in tifffile.imread(sys.argv[1]).reshape(4, -1).mean(axis=1)]\" " +
      source);
  ASSERT_EQ(means.size(), 4u) << "tifffile wrote no series";
  VolumeInput input;
  ASSERT_TRUE(input.Open(source, false, false)) << input.GetError();
  ProjectIO::Project made = ProjectIO::CreateProject(folder_.Path(), "series", false);
  {
    ConversionDriver driver(false);
    driver.SetInput(input.GetProvider());
    driver.SetOutput(made);
    ASSERT_TRUE(driver.Start()) << driver.GetLastError();
  }
  made.Close();
  ASSERT_TRUE(app_.OpenProjectByPath((folder_.Path() / "series" / "series.vqg").string()));
  VoxelProject* project = Opened();
  ASSERT_NE(project, nullptr);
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

}  // namespace
