// The filter base's asynchronous operations, which no filter implements:
// each reports an assertion naming its own line of ifilter.cpp and goes on.
#include "foundation/voxels/imageprocessing/filters/ifilter.h"

#include <gtest/gtest.h>

#include <string>

#include "nqframework/nqbase/nqassert.h"
#include "support/logcapture.h"
#include "support/scopedenvironment.h"

namespace {

// Calls the three asynchronous operations of IFilter on a filter that overrides Apply alone, and
// compares the recorded message boxes with the expected source line and text. The recorder and the
// log capture exist before the calls so that they receive the reports.
class SynchronousOnlyFilter : public IFilter {
 public:
  SynchronousOnlyFilter() : IFilter(glm::vec3(1.0f), 0.5f) {}
  std::shared_ptr<Raster> Apply() override { return std::make_shared<Raster>(); }
};

TEST(IFilterTest, TheAsyncOperationsReportTheirLinesAndTheMessagesAndIsAsyncDoneAnswersFalse) {
  testing_support::LogCapture log;
  testing_support::MessageBoxRecorder boxes;
  SynchronousOnlyFilter filter;
  filter.StartAsync();
  EXPECT_FALSE(filter.IsAsyncDone());
  filter.FinishAsync();
  ForgetAssertIgnores();

  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 3u);
  // The entries follow the order of the calls above, and their numbers tie the test to the layout
  // of ifilter.cpp: moving one of those lines means changing its entry.
  const struct {
    int line;
    const char* message;
  } reports[] = {{16, "No async implemented"}, {17, "No asyc implemented"}, {18, "No async implemented"}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& title = shown[i].title;
    EXPECT_NE(title.find("imageprocessing/filters/ifilter.cpp(" + std::to_string(reports[i].line) + ")"),
              std::string::npos)
        << title;
    EXPECT_EQ(shown[i].text.rfind(reports[i].message, 0), 0u) << shown[i].text;
  }
  EXPECT_TRUE(log.Contains("No asyc implemented")) << log.Text();
}

}  // namespace
