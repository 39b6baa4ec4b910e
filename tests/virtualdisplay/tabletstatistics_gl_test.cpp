// The tablet's statistics in the application's frame loop: projects of
// each kind of sample opened, the tablet shown, the histogram pass run on
// the blocks drawn, and the averages the labels read compared with the
// mean of the samples the source holds.
#include <gtest/gtest.h>

#include <string>

#include "core.h"
#include "foundation/voxels/raster/datatype.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "projectfileio/samplemapping.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/applicationgltest.h"
#include "support/greycubeproject.h"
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

}  // namespace
