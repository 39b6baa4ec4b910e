// The volume's action menu closed by a user in a room of two engines (the
// session server run by the first, on the loopback of the test's own
// network namespace, GL on its own virtual display): the room is told that
// no project is open, and the project, its playback and the menu stack stay
// until the shared state closes them.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include <json/json.h>

#include "core.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "menustates/actionmenuservices.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menuroom.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/basicevents.h"
#include "projects/voxelproject/voxelproject.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "support/greycubeproject.h"
#include "support/tempfolder.h"

namespace {

using R = StateSync::GlobalStateRecord;

class ActionMenuRoomTest : public testing::Test {
 protected:
  // Without a display the test is skipped, but a missing archive or a failed entry is a failure.
  // entered_ is set last, so TearDown can tell a room that was joined from a SetUp that stopped
  // early.
  void SetUp() override {
    if (!context_.Valid()) GTEST_SKIP() << "no display for GL";
    ASSERT_NE(archive_, nullptr);
    ASSERT_TRUE(room_.Enter());
    entered_ = true;
  }
  // An early end of SetUp leaves nothing to undo here. Otherwise the first user's menus are
  // dropped before the room they report to is left.
  void TearDown() override {
    if (!entered_) return;
    room_.first.GetMenuStateMachine()->Reset();
    room_.Leave();
  }

  // What the second engine holds of the room's shared state.
  std::string SharedText(int section) const {
    // The marker keeps a section that could not be read apart from an empty one, which the closing
    // test accepts as cleared.
    std::string text = "<unread>";
    room_.second.GetWorldState()->GetStateBuffer().ReadSection(section, text);
    return text;
  }
  int32_t SharedInt(size_t offset) const { return room_.second.GetWorldState()->GetField<int32_t>(offset); }
  // A matrix is four 32-bit integers in a row, so its entries lie at offset, offset + 4, offset +
  // 8 and offset + 12. It counts as cleared when the four are -1.
  bool SharedMatrixCleared(size_t offset) const {
    for (size_t i = 0; i < 4; ++i)
      if (SharedInt(offset + 4 * i) != -1) return false;
    return true;
  }

  // The first user's project and the menu over it, opened for 0.3 s.
  DenseVoxelActionMenuState* OpenMenu(VoxelProject*& project) {
    // The schemes belong to the process, so they are loaded for the first test that needs them and
    // found there by later ones.
    if (RenderSchemes::GetRenders().empty()) RenderSchemes::OpenSchemeFile("shaders/RenderSchemes.xml");
    project = new VoxelProject;
    project->Init();
    project->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "single", 1).c_str(), false,
                             false);
    project->LoadFirstFrame();
    room_.first.SetProject(project);
    auto* menu = room_.first.GetMenuStateMachine()->PushState<DenseVoxelActionMenuState>();
    // 0.3 s is longer than the quarter second between two slider sends, so the first drag event
    // after this can send at once.
    menu->Update(0.3f);
    return menu;
  }

  testing_support::HiddenGLContext context_;
  std::unique_ptr<testing_support::ScopedMount> archive_ = testing_support::MountTestDataArchiveInUse();
  testing_support::TempFolder folder_;
  menuroom_test::MenuRoom room_;
  bool entered_ = false;
};

TEST_F(ActionMenuRoomTest, ClosingInARoomClearsTheSharedProjectAndKeepsTheMenuAndPlayback) {
  Core& first = room_.first;
  auto* project = new VoxelProject;
  project->Init();
  project->OpenProjectFile(testing_support::ConvertGreyCubeProject(folder_.Path(), "series", 2, 8).c_str(), false,
                           false);
  project->LoadFirstFrame();
  first.SetProject(project);
  // The shared state is filled by hand with values that differ from the cleared ones. A field left
  // at its cleared value could not show that closing had reset it.
  MultiplayerClient& client = *first.GetMultiplayerClient();
  client.UpdateOpenedProject("series");
  client.UpdateAttachedProject("other");
  client.UpdateShaderUniforms("{\"Brightness\":1}");
  client.UpdateShaderVariant(3);
  client.UpdateAttachedShaderVariant(4);
  client.UpdateColorMatrix(glm::ivec4(0, 3, 5, 6));
  client.UpdateColorPalette(2);
  client.UpdateNewColorPalette("hash");
  // The peer must hold the filled state before the menu closes, or the wait for the cleared state
  // could end on fields that had not been filled yet.
  ASSERT_TRUE(room_.StepUntil(
      [&] { return SharedText(StateBuffer::OpenedProject) == "series" && SharedInt(R::ColorPalette) == 2; },
      "the project shared"));

  MenuStateMachine& menus = *first.GetMenuStateMachine();
  auto* menu = menus.PushState<DenseVoxelActionMenuState>();
  const size_t depth = menus.GetDepth();
  project->SetPlayState(true, false);
  NQ::BasicEvents::GUIAction close;
  close.action = "volaction_close";
  menu->OnEvent(close);

  EXPECT_TRUE(room_.StepUntil(
      [&] {
        // The cleared forms differ by kind: the two project names become a single line break, the
        // uniforms and palette hashes become empty, and the variants, matrices and palette numbers
        // become -1.
        return SharedText(StateBuffer::OpenedProject) == "\n" && SharedText(StateBuffer::AttachedProject) == "\n" &&
               SharedText(StateBuffer::ShaderUniforms).empty() &&
               SharedText(StateBuffer::AttachedShaderUniforms).empty() && SharedInt(R::ShaderVariant) == -1 &&
               SharedInt(R::AttachedShaderVariant) == -1 && SharedMatrixCleared(R::ColorMatrix) &&
               SharedMatrixCleared(R::AttachedColorMatrix) && SharedInt(R::ColorPalette) == -1 &&
               SharedInt(R::AttachedColorPalette) == -1 && SharedText(StateBuffer::PaletteHash).empty() &&
               SharedText(StateBuffer::AttachedPaletteHash).empty();
      },
      "the room told there is no project"));
  // Outside a room the same action stops playback and pops two states. Here the menu stays on top,
  // the project plays on and remains the engine's.
  EXPECT_EQ(menus.GetDepth(), depth);
  EXPECT_EQ(menus.GetFrontState(), menu);
  EXPECT_TRUE(project->IsPlaying());
  EXPECT_EQ(first.GetProject(), project);
}

// Dragging a render slider for a second of 90 Hz frames sends the render
// at most every quarter second, and the release sends the render the user
// let go at: the peer ends with the dragging user's values.
TEST_F(ActionMenuRoomTest, ASliderDragIsThrottledAndTheReleaseSendsTheFinalRender) {
  VoxelProject* project = nullptr;
  DenseVoxelActionMenuState* menu = OpenMenu(project);
  ASSERT_NE(project->GetRenderSchemes()->GetCurrentRender(), nullptr);

  NQ::BasicEvents::GUIAction drag;
  drag.action = "slider_action";
  drag.argument = "Opacity";
  drag.inProgress = true;
  int sends = 0;
  for (int frame = 0; frame < 90; ++frame) {
    drag.value = 0.1f + 0.005f * float(frame);
    menu->OnEvent(drag);
    // A send puts the counter back to exactly 0, so it has to be read before Update adds the next
    // frame's time.
    if (menu->GetSinceSliderUpdate() == 0.0f) ++sends;
    menu->Update(1.0f / 90.0f);
  }
  // A quarter second is 22.5 frames at 90 Hz, so after the send at frame 0 the next ones fall on
  // frames 23, 46 and 69. The next would be 92, past the last frame 89.
  EXPECT_EQ(sends, 4);
  NQ::BasicEvents::GUIAction release = drag;
  release.inProgress = false;
  // The last drag value is 0.1 + 0.005 * 89 = 0.545, so the peer can match 0.7 only through the
  // release itself.
  release.value = 0.7f;
  menu->OnEvent(release);
  EXPECT_EQ(menu->GetSinceSliderUpdate(), 0.0f) << "the release always sends";

  const Json::Value expected = project->GetRenderSchemes()->GetCurrentRender()->Serialize();
  ASSERT_TRUE(room_.StepUntil(
      [&] {
        Json::Value shared;
        std::istringstream text(SharedText(StateBuffer::ShaderUniforms));
        // The renders are compared as parsed values, so spacing in the text does not matter. Text
        // that does not parse yet counts as not arrived and the wait goes on.
        return Json::parseFromStream(Json::CharReaderBuilder(), text, &shared, nullptr) && shared == expected;
      },
      "the peer holds the released render"));
}

// A narration that plays, as the menu's services report it.
class PlayingNarrationServices : public ActionMenuServices {
 public:
  int GetNarrationState() const override { return kNarrationPlaying; }
};

TEST_F(ActionMenuRoomTest, TheMaskViewReachesThePeerAsOneBitSetAndANarrationKeepsTheSlidersToThisUser) {
  VoxelProject* project = nullptr;
  DenseVoxelActionMenuState* menu = OpenMenu(project);
  const auto mask = [&](const char* action, bool checked) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    event.state = checked;
    menu->OnEvent(event);
  };
  mask("show_masked_voxels", true);
  mask("show_unmasked_voxels", false);
  mask("show_mask_colors", true);
  // 4, then 8 masked, 16 unmasked, 32 colours.
  ASSERT_TRUE(room_.StepUntil([&] { return SharedInt(R::IsShowingMasks) == 44; }, "the peer holds the mask view 44"));
  // This is sent after the peer holds 44, so the last check of the test can show that the number
  // did not change for it.
  mask("show_invisibly_masked_voxels", true);

  NQ::BasicEvents::GUIAction release;
  release.action = "slider_action";
  release.argument = "Opacity";
  release.value = 0.5f;
  release.inProgress = false;
  menu->OnEvent(release);
  // This render is the baseline: once the peer holds it, a later difference can come only from
  // something sent during the narration.
  const Json::Value before = project->GetRenderSchemes()->GetCurrentRender()->Serialize();
  ASSERT_TRUE(room_.StepUntil(
      [&] {
        Json::Value shared;
        std::istringstream text(SharedText(StateBuffer::ShaderUniforms));
        return Json::parseFromStream(Json::CharReaderBuilder(), text, &shared, nullptr) && shared == before;
      },
      "the peer holds the render before the narration"));
  PlayingNarrationServices narration;
  menu->SetServices(&narration);
  release.value = 0.9f;
  menu->OnEvent(release);
  // The slider did change this user's own render, so an unchanged peer means that the send was
  // held back, not that the event was lost.
  ASSERT_NE(project->GetRenderSchemes()->GetCurrentRender()->Serialize(), before);
  // A message that must not come cannot be waited for, so the room runs 60 steps in which it would
  // have had time to arrive.
  for (int frame = 0; frame < 60; ++frame) room_.Step();
  Json::Value shared;
  std::istringstream text(SharedText(StateBuffer::ShaderUniforms));
  ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), text, &shared, nullptr));
  EXPECT_EQ(shared, before) << "nothing is sent while a narration plays";
  EXPECT_EQ(SharedInt(R::IsShowingMasks), 44) << "invisibly masked voxels are not shared";
}

}  // namespace
