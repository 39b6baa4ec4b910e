/*
 * Tests how filter texts split into label and pattern pairs, and how a dialog request reaches the
 * installed handler or host object, whose answer comes back as a path and a confirmed flag. The
 * installed target is state shared between tests, so a test that needs one sets its own and the
 * fixture clears the handler afterwards. Several tests start from a result that already looks
 * confirmed, so an early return that left it untouched would be noticed.
 */
#include "nativefiledialog.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "filedialoghost.h"

namespace {

// Restores the default handler whatever a test installed.
class NativeFileDialogTest : public ::testing::Test {
 protected:
  // The handlers installed below are lambdas that capture test locals by reference, so one left in
  // place would refer to dead variables in the next test.
  void TearDown() override { SetFileDialogHandler(nullptr); }
};

TEST_F(NativeFileDialogTest, FilterTextSplitsIntoPairs) {
  struct Case {
    std::string text;
    std::vector<FileDialogFilter> pairs;
  };
  // The closing bar is optional, and a label without a pattern is dropped. An empty label ends the
  // list instead of being skipped: "A|*.a||B|*.b|" yields only A, although B has a pattern. None
  // of these counts as a failure.
  const std::vector<Case> cases = {
      {"Project file (*.json)|*.json|", {{"Project file (*.json)", "*.json"}}},
      {"Project file (*.json)|*.json", {{"Project file (*.json)", "*.json"}}},
      {"A|*.a|B|*.b|", {{"A", "*.a"}, {"B", "*.b"}}},
      {"A|*.a|B|", {{"A", "*.a"}}},
      {"A|*.a||B|*.b|", {{"A", "*.a"}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<FileDialogFilter> pairs;
    EXPECT_TRUE(ParseFileDialogFilter(c.text, pairs)) << c.text;
    EXPECT_EQ(pairs, c.pairs) << c.text;
  }
}

TEST_F(NativeFileDialogTest, OverlongFilterIsRefusedWithoutAskingTheHost) {
  bool asked = false;
  SetFileDialogHandler([&](const FileDialogRequest&) {
    asked = true;
    return NativeFileDialog("/tmp/x.json", true);
  });
  // Two characters, the limit minus three stars and a closing bar add up to exactly the limit, so
  // one more character gives the shortest text that is refused.
  const std::string longest = "A|" + std::string(kMaxFileDialogFilterLength - 3, '*') + "|";
  std::vector<FileDialogFilter> pairs;
  EXPECT_TRUE(ParseFileDialogFilter(longest, pairs));
  EXPECT_FALSE(ParseFileDialogFilter(longest + "x", pairs));
  // The successful parse had left a pair here, so the refusal has to clear the output too.
  EXPECT_TRUE(pairs.empty());

  NativeFileDialog result("stale", true);
  ShowNativeFileDialog(result, longest + "x", false);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(result.GetPath(), "");
}

TEST_F(NativeFileDialogTest, WithoutAHostThereIsNoDialog) {
  NativeFileDialog result("stale", true);
  ShowNativeFileDialog(result, "A|*.a|", true);
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(result.GetPath(), "");
}

TEST_F(NativeFileDialogTest, HostSeesTheKindOfDialogAndItsFilters) {
  FileDialogRequest seen;
  SetFileDialogHandler([&](const FileDialogRequest& request) {
    seen = request;
    return NativeFileDialog("/data/new name.json", true);
  });
  NativeFileDialog result;
  ShowNativeFileDialog(result, "Project file (*.json)|*.json|", true);
  EXPECT_TRUE(seen.save);
  EXPECT_EQ(seen.title, "Save dialog");
  ASSERT_EQ(seen.filters.size(), 1u);
  EXPECT_EQ(seen.filters[0].pattern, "*.json");
  EXPECT_TRUE(result.IsOk());
  EXPECT_EQ(result.GetPath(), "/data/new name.json");

  ShowNativeFileDialog(result, "A|*.a|", false);
  EXPECT_FALSE(seen.save);
  EXPECT_EQ(seen.title, "Open dialog");
}

TEST_F(NativeFileDialogTest, ProjectJsonDialogReportsOnlyAConfirmedChoice) {
  struct Case {
    NativeFileDialog answer;
    bool confirmed;
  };
  const std::vector<Case> cases = {
      {NativeFileDialog("/p/brain.json", true), true},
      {NativeFileDialog("", false), false},
      {NativeFileDialog("", true), false},  // ok without a path chose nothing
  };
  for (const Case& c : cases) {
    SetFileDialogHandler([&](const FileDialogRequest&) { return c.answer; });
    // Keeps its value unless a choice is confirmed, so a cancelled dialog does not lose the
    // caller's current path.
    std::string path = "/previous.json";
    testing::internal::CaptureStdout();
    const bool opened = OpenProjectJsonWithFileDialog(path);
    // Ends the capture before the expectations, whose failure messages also go to stdout and would
    // otherwise be swallowed.
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(opened, c.confirmed);
    if (c.confirmed) {
      EXPECT_EQ(path, "/p/brain.json");
      EXPECT_EQ(printed, "Opening file: /p/brain.json\n");
    } else {
      EXPECT_EQ(path, "/previous.json");
      EXPECT_EQ(printed, "");
    }
  }
}

// What a scripted host does: an object with a dialog method, which may fail.
struct ScriptedHost : FileDialogHost {
  NativeFileDialog ShowDialog(const FileDialogRequest& request) override {
    asked = request.title;
    if (fail) throw std::runtime_error("the script raised");
    return NativeFileDialog("/chosen.vqg", true);
  }
  std::string asked;
  bool fail = false;
};

TEST_F(NativeFileDialogTest, AnInstalledHostObjectAnswersUntilItIsRemoved) {
  ScriptedHost host;
  SetFileDialogHost(&host);
  NativeFileDialog result;
  ShowNativeFileDialog(result, "Project (*.vqg)|*.vqg|", true);
  EXPECT_EQ(host.asked, "Save dialog");
  EXPECT_TRUE(result.IsOk());
  EXPECT_EQ(result.GetPath(), "/chosen.vqg");

  // A failing host is a dialog not confirmed, not an escaping exception.
  host.fail = true;
  EXPECT_NO_THROW(ShowNativeFileDialog(result, "Project (*.vqg)|*.vqg|", false));
  EXPECT_FALSE(result.IsOk());
  EXPECT_EQ(result.GetPath(), "");

  SetFileDialogHost(nullptr);
  // The failing call had recorded "Open dialog", as the title is stored before the throw. Once
  // emptied, the string stays empty only if the host is not asked.
  host.asked.clear();
  ShowNativeFileDialog(result, "Project (*.vqg)|*.vqg|", false);
  EXPECT_EQ(host.asked, "");
  EXPECT_FALSE(result.IsOk());
}

}  // namespace
