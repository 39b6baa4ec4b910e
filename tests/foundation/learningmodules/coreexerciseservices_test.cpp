// The engine's exercise services over a Core that has only its libraries
// (and over no Core): every call is safe and every query answers idle, and
// an upload, which this engine cannot send, is logged instead.
#include "foundation/learningmodules/coreexerciseservices.h"
#include "nqframework/nqworldrecords/narrationrecords.h"

#include <gtest/gtest.h>

#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "support/userfolders.h"

namespace {

TEST(CoreExerciseServicesTest, WithoutTheServicesEveryCallIsSafeAndEveryQueryIdle) {
  // Declared before the Core so that the folders are redirected when it is built and stay so until
  // it is destroyed.
  testing_support::RedirectedUserFolders folders;
  Core core;
  // The cast gives both list elements the type Core*; a bare nullptr beside &core would leave the
  // list's type undeducible. Both owners must give the same answers.
  for (Core* owner : {static_cast<Core*>(nullptr), &core}) {
    CoreExerciseServices services(owner);
    services.ShowHeadUpText("text", 500, glm::vec2(0.0f, 0.1f), false);
    services.ClearHeadUpText();
    services.SetIsMenuOpen(true);
    services.PressMenuButton();
    services.SetMenuButtonEnabled(false);
    services.PushMenu(ExerciseServices::kQuestionMenu);
    // With no menu to show the question or the survey, neither callback may run. FAIL() inside
    // them turns an invented answer into a test failure.
    services.ShowQuestion([](const std::string&) { FAIL(); }, {"a"}, "Q", 1, 1, "");
    services.ShowSurvey([] { FAIL(); }, {"a"}, "S");
    services.PopMenu();
    services.ShowToolInSlot(true, 1, "CutplaneTool");
    services.SetViewVisible(0, true);
    services.SetForcePromptFocus(true);
    services.ShowVoicePrompt({});
    services.SetVoicePromptStatus("status");
    services.ResetVoicePrompt();
    services.AddSceneObject("Exercise", std::make_shared<InteractivePoint>());
    services.ClearScene("Exercise");
    services.DrawSphere(glm::mat4(1.0f), glm::vec4(1.0f));
    services.DrawBillboard(glm::vec3(0.0f), {}, 0.0005f);
    services.SelectToolSlot(true, 2);
    services.ShowTool(false, "LabelTool");
    services.LoadLabels({"a"}, {});
    services.LoadLabelsFromDB();
    services.SelectMesh("mesh");
    services.DrawMarker(glm::vec3(0.0f), 0.01f, glm::ivec4(255));
    services.DrawLeadLine(glm::vec3(0.0f), glm::vec3(1.0f));
    NarrationIndexEntry snapshot;
    // Capture and apply run on a default entry, so applying has to accept a snapshot that no world
    // state was written into.
    services.CaptureWorldState(snapshot);
    services.ApplyWorldState(snapshot);
    // The marker shows that a false answer also leaves the output argument unwritten.
    std::string selected = "untouched";
    EXPECT_FALSE(services.GetSelectedMeshName(selected));
    EXPECT_EQ(selected, "untouched");
    EXPECT_FALSE(services.IsOculusActive());
    EXPECT_EQ(services.GetControllerModelNumber(false), "");
    EXPECT_FALSE(services.UsesVirtualDisplay());
    EXPECT_FALSE(services.HasProject());
    EXPECT_FALSE(services.HasMeshes());
    EXPECT_FALSE(services.HasIncomingMeshes());
    // The neutral answers leave a caller's arithmetic unchanged: a ratio of 1, and a point (2, 2,
    // 2) that maps to itself.
    EXPECT_EQ(services.GetProjectSizeRatio(), 1.0f);
    EXPECT_EQ(services.ProjectToWorld(glm::vec3(2.0f)), glm::vec3(2.0f));
    EXPECT_TRUE(services.GetAvailableLabels().empty());
    EXPECT_TRUE(services.GetPlacedLabels().empty());
    EXPECT_EQ(services.GetEventManager(), nullptr);
    // The menu was opened and pushed above, and view 0 was shown, yet the queries answer closed,
    // none and hidden. The setters keep no state of their own to answer from.
    EXPECT_FALSE(services.IsMenuOpen());
    EXPECT_EQ(services.GetFrontMenu(), ExerciseServices::kNoMenu);
    EXPECT_FALSE(services.IsViewVisible(0));
    EXPECT_EQ(services.GetVoicePromptText(), "");
    EXPECT_FALSE(services.IsLoggedIn());
    EXPECT_EQ(services.GetAdminID(), "");
    EXPECT_FALSE(services.GetAutoBindSteamVR());
    EXPECT_FALSE(services.GetHasJoinedClass());
    EXPECT_EQ(services.GetUserFolder(), "");
    EXPECT_EQ(services.GetCurrentProjectName(), "");
    EXPECT_EQ(services.GetHeadMatrix(), glm::mat4(1.0f));
    EXPECT_EQ(services.MakeLabel("Continue").texture, nullptr);
    // Wrapping needs font metrics. Without them the text comes back whole and not empty, so a
    // prompt can still be shown.
    EXPECT_EQ(services.WordWrap("a long prompt", 1800, "Heading1"), "a long prompt") << "no fonts loaded";
    ExerciseServices::HeldTools held;
    EXPECT_FALSE(services.GetHeldTools(nullptr, held));
  }
  EXPECT_FALSE(CoreExerciseServices(nullptr).OpenProjectOfCard("Brain")) << "no library holds it";
  // The path is found without a Core. It is built on the local application data folder, which is
  // the redirected one here, so folders must still be alive.
  EXPECT_EQ(CoreExerciseServices(nullptr).GetVoiceRecordingPath(),
            (folders.LocalAppData() / "audio" / "voicePrompt.wav").string())
      << "the user-only audio folder";
}

}  // namespace
