// Core without a display: the shapes, the order in which the services that
// exist are made and destroyed, and the project slots.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "misc/csharpcallback.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/camerafreeflightcontroller.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqvr/nullvr.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/inputhandler.h"
#include "scene/inputmanager.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"
#include "support/logcapture.h"
#include "virtualdisplay/virtualdisplay.h"
#include "vrselector/vrselector.h"

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Filled by a free function that has no object to write to, hence a global. Every Core alive while
// the observer is set appends to this one list, in the order things happen.
std::vector<std::string> g_events;

// Writes "+name" for a service made and "-name" for one destroyed, so a single list shows both the
// kind and the order of events.
void Record(bool created, const char* service) { g_events.push_back(std::string(created ? "+" : "-") + service); }

// The observer belongs to the Core class and not to one Core, so it must be set before a test
// makes its Core and taken away afterwards. Otherwise the Cores of the plain tests in this program
// would go on recording too.
class CoreLifecycleTest : public testing::Test {
 protected:
  void SetUp() override {
    g_events.clear();
    Core::SetLifecycleObserver(Record);
  }
  void TearDown() override { Core::SetLifecycleObserver(nullptr); }
};

// Both lists are exact: a service added to, removed from or moved within the Core's constructor or
// destructor changes them, and its entry has to move with it. The inner block ends the Core's life
// before the second list is compared.
TEST_F(CoreLifecycleTest, FullCoreMakesAndDestroysEachExistingServiceOnceInItsOrder) {
  {
    Core core(glm::ivec2(96, 96), true, false);
    // Steps that need a GL context report themselves and make nothing here.
    EXPECT_THAT(g_events, ElementsAre("+font styles", "+VolumeLibrary", "+SupplementalLibrary", "+NarrationLibrary",
                                      "+PresentationLibrary", "+PythonScriptLibrary",
                                      "+TeleprompterScriptLibrary", "+ShaderSettingLibrary", "+ExerciseLibrary",
                                      "+QuestionLibrary", "+questions converted into exercises",
                                      "+legacy local database import", "+NQ::EventManager", "+GeometryRenderer", "+UserGeometrySync",
                                      "+InputManager", "+material factory", "+ObjectScene", "+main VirtualDisplay",
                                      "+narrator's VirtualDisplay", "+Tablet", "+Wristwatch",
                                      "+AudioRecorder", "+WaveWriter", "+MenuStateMachine", "+RoomManager",
                                      "+UserAuthenticator", "+KelvarnRelay", "+NQ::VRWorldTransform", "+LabelTextureFactory", "+VoiceCmd::VoiceCommandManager",
                                      "+NQ::Camera", "+KeyFrameManager", "+VRSelector", "+CardManager", "+MonitorLaser",
                                      "+ScreenSaver", "+CaptureManager", "+ImageRender", "+AvatarManager", "+DroneCamera", "+Teleprompter", "+AudioScene", "+NarrationPlayer",
                                      "+MultiplayerServer", "+StateSync::WorldState", "+MultiplayerClient",
                                      "+SupplementalFileManager", "+PresentationManager", "+ConfettiManager", "+ServerSecretaryRelay", "+HUD", "+DDEHandler", "+ViewDataSupplier", "+PresentationsDataSupplier", "+NNGListener", "+ImageArc", "+Preview", "+Podium", "+PrimativeMeshRenderer",
                                      "+ConfirmationPrompt", "+VoicePrompt", "+FlipMenu", "+MaskOctreeRasterExtractor",
                                      "+S3Handler", "+EC2Handler", "+SSMHandler", "+CloudXRConcierge", "+MP4Decoder",
                                      "+LearningModuleState", "+WhisperRunner", "+ClassroomFileSync",
                                      "+LearningModuleRecorderState", "+NQ::CameraFreeFlightController",
                                      "+GLVideoMemoryQuery"));
    // The three handlers are of different types; as const void pointers they fit in one loop.
    for (const void* handler : {static_cast<const void*>(core.GetS3Handler()),
                                static_cast<const void*>(core.GetEC2Handler()),
                                static_cast<const void*>(core.GetSSMHandler())})
      EXPECT_NE(handler, nullptr);
    // Drops the creation events, so that what is left after the block is the destructor's work
    // alone.
    g_events.clear();
  }
  // This order is not the creation order reversed: the volume library is among the first made and
  // is the second to go. The entries do not pair up either. "+font styles" and "+Tablet" have no
  // counterpart here, and WhisperRunner appears twice, with its stop request in the middle and its
  // share released at the very end, after the services that go in between.
  EXPECT_THAT(g_events, ElementsAre("-NNGListener", "-VolumeLibrary", "-KelvarnRelay", "-UserAuthenticator", "-MenuStateMachine",
                                    "-main VirtualDisplay", "-narrator's VirtualDisplay", "-Wristwatch", "-AudioRecorder", "-WaveWriter", "-ObjectScene", "-InputManager",
                                    "-GeometryRenderer", "-UserGeometrySync", "-VoiceCmd::VoiceCommandManager", "-NQ::VRWorldTransform", "-CardManager",
                                    "-KeyFrameManager", "-VRSelector", "-MonitorLaser", "-ScreenSaver", "-NarrationPlayer",
                                    "-CaptureManager",
                                    "-MultiplayerClient", "-AudioScene", "-MultiplayerServer", "-StateSync::WorldState",
                                    "-SupplementalLibrary", "-SupplementalFileManager", "-NarrationLibrary", "-ConfettiManager", "-PresentationLibrary", "-PresentationManager", "-ServerSecretaryRelay", "-PythonScriptLibrary", "-TeleprompterScriptLibrary",
                                    "-ShaderSettingLibrary", "-Teleprompter", "-DDEHandler", "-ViewDataSupplier", "-ImageRender", "-ImageArc", "-PresentationsDataSupplier", "-AvatarManager", "-DroneCamera", "-FlipMenu", "-ConfirmationPrompt",
                                    "-MaskOctreeRasterExtractor", "-S3Handler", "-EC2Handler", "-SSMHandler", "-CloudXRConcierge",
                                    "-WhisperRunner stop request", "-VoicePrompt", "-MP4Decoder", "-NQ::CameraFreeFlightController",
                                    "-LearningModuleState", "-LearningModuleRecorderState", "-QuestionLibrary",
                                    "-ExerciseLibrary", "-NQ::EventManager", "-NQ::Camera", "-GLVideoMemoryQuery",
                                    "-ClassroomFileSync", "-WhisperRunner share"));
}

// The Core owns the projects handed to it as plain pointers: the test never deletes them, and
// their destruction shows up among the Core's own events.
TEST_F(CoreLifecycleTest, ProjectsAreDestroyedAfterTheFirstLibrarySlotAndBeforeTheServices) {
  {
    Core core(glm::ivec2(96, 96), true, false);
    core.SetProject(new VoxelProject);
    core.SetAttachedProject(new VoxelProject);
    // Forgets the creation events, which makes index 0 the first thing the destructor reports.
    g_events.clear();
  }
  // An ASSERT, because the lines below index the list and a shorter one would be read past its
  // end.
  ASSERT_GE(g_events.size(), 4u);
  EXPECT_EQ(g_events[0], "-NNGListener");
  EXPECT_EQ(g_events[1], "-VolumeLibrary");
  EXPECT_EQ(g_events[2], "-main project");
  EXPECT_EQ(g_events[3], "-attached project");
}

// Two Cores live side by side and write to the same list: the first ten entries are the
// library-only Core's, the next ten the default one's. They differ in two places. Only the
// library-only Core converts questions into exercises, and only the default one makes a
// CardManager, between the shader setting and exercise libraries.
TEST_F(CoreLifecycleTest, LibraryOnlyAndDefaultCoresHoldNoRuntimeService) {
  Core library(glm::ivec2(96, 96), false, true);
  Core defaults;
  // The project, supplemental, narration, presentation and user libraries
  // in both; the card store in the default shape.
  EXPECT_THAT(g_events,
              ElementsAre("+VolumeLibrary", "+SupplementalLibrary", "+NarrationLibrary", "+PresentationLibrary", "+PythonScriptLibrary", "+TeleprompterScriptLibrary",
                          "+ShaderSettingLibrary", "+ExerciseLibrary", "+QuestionLibrary",
                          "+questions converted into exercises", "+VolumeLibrary", "+SupplementalLibrary", "+NarrationLibrary", "+PresentationLibrary", "+PythonScriptLibrary",
                          "+TeleprompterScriptLibrary", "+ShaderSettingLibrary", "+CardManager", "+ExerciseLibrary",
                          "+QuestionLibrary"));
  EXPECT_NE(library.GetVolumeLibrary(), nullptr);
  EXPECT_EQ(library.GetCardManager(), nullptr);
  EXPECT_NE(defaults.GetCardManager(), nullptr);
  // The accessors of services that were not made must answer null, and the two numbers 0, so that
  // callers can ask any shape of Core and test the result.
  for (const Core* core : {&library, &defaults}) {
    EXPECT_EQ(core->GetEventManager(), nullptr);
    EXPECT_EQ(core->GetGeometryRenderer(), nullptr);
    EXPECT_EQ(core->GetUserGeometrySync(), nullptr);
    EXPECT_EQ(core->GetVRWorldTransform(), nullptr);
    EXPECT_EQ(core->GetCamera(), nullptr);
    EXPECT_EQ(core->GetVRSelector(), nullptr);
    EXPECT_EQ(core->GetWorldState(), nullptr);
    EXPECT_EQ(core->GetMultiplayerClient(), nullptr);
    EXPECT_EQ(core->GetLocalServer(), nullptr);
    EXPECT_EQ(core->GetServerSecretaryRelay(), nullptr);
    EXPECT_EQ(core->GetAvatarManager(), nullptr);
    EXPECT_EQ(core->GetCaptureManager(), nullptr);
    EXPECT_EQ(core->GetKeyFrameManager(), nullptr);
    EXPECT_EQ(core->GetCameraController(), nullptr);
    EXPECT_EQ(core->GetUserAuthenticator(), nullptr);
    EXPECT_EQ(core->GetInputManager(), nullptr);
    EXPECT_EQ(core->GetObjectScene(), nullptr);
    EXPECT_EQ(core->GetMonitorLaser(), nullptr);
    EXPECT_EQ(core->GetRoom(), nullptr);
    EXPECT_EQ(core->GetHUD(), nullptr);
    EXPECT_EQ(core->GetNNGListener(), nullptr);
    EXPECT_EQ(core->GetSupplementalFileManager(), nullptr);
    EXPECT_EQ(core->GetPresentationManager(), nullptr);
    EXPECT_EQ(core->GetMenuStateMachine(), nullptr);
    EXPECT_EQ(core->GetVirtualDisplay(), nullptr);
    EXPECT_EQ(core->GetNarratorVirtualDisplay(), nullptr);
    EXPECT_EQ(core->GetConfirmationPrompt(), nullptr);
    EXPECT_EQ(core->GetVoicePrompt(), nullptr);
    EXPECT_EQ(core->GetWristwatch(), nullptr);
    EXPECT_EQ(core->GetMaskOctreeExtractor(), nullptr);
    EXPECT_EQ(core->GetS3Handler(), nullptr);
    EXPECT_EQ(core->GetFlipMenu(), nullptr);
    EXPECT_EQ(core->GetLabelTextureFactory(), nullptr);
    EXPECT_EQ(core->GetInstancedMeshRenderer(), nullptr);
    EXPECT_EQ(core->GetProject(), nullptr);
    EXPECT_EQ(core->GetCurrentProject(), nullptr);
    EXPECT_EQ(core->GetBuildNumber(), 0);
    EXPECT_EQ(core->GetVRamSizeGLint(), 0);
  }
  // The Core built with true as its last argument reports torch mode; the one built without
  // arguments does not.
  EXPECT_TRUE(library.GetTorchMode());
  EXPECT_FALSE(defaults.GetTorchMode());
}

TEST(CoreTest, FullCoreWiresTheControllerToItsWorldTransformAndResetsTheWorldState) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_NE(core.GetWorldState(), nullptr);
  EXPECT_NE(core.GetWorldState()->GlobalBytes(), nullptr);
  EXPECT_FALSE(core.GetWorldState()->GetIsRemoteState());
  // The room's client writes the Core's own world state while offline.
  ASSERT_NE(core.GetMultiplayerClient(), nullptr);
  EXPECT_EQ(core.GetMultiplayerClient()->GetState(), MultiplayerClient::Offline);
  // Written through the client and read back from the Core's world state: the 5 arrives only if
  // both work on the same record.
  core.GetMultiplayerClient()->UpdateShaderVariant(5);
  EXPECT_EQ(core.GetWorldState()->GetField<int32_t>(StateSync::GlobalStateRecord::ShaderVariant), 5);
  ASSERT_NE(core.GetCameraController(), nullptr);
  // A controller subscribed to the Core's hub unsubscribes before the hub
  // goes: destruction under AddressSanitizer proves the order.
  core.GetEventManager()->Subscribe<NQ::BasicEvents::OnKeyEvent>(core.GetCameraController(),
                                                                  NQ::kAllEventCategories);
  // The conversion selects the controller's key event listener, the one subscribed above, and it
  // must name the Core's own hub.
  const NQ::EventListener<NQ::BasicEvents::OnKeyEvent>* keys = core.GetCameraController();
  EXPECT_EQ(keys->GetEventManager(), core.GetEventManager());
}

TEST(CoreTest, FullCoreLaysOutBothDisplaysEachWithItsOwnHandleInTheDefaultScene) {
  Core core(glm::ivec2(96, 96), true, false);
  VirtualDisplay* main = core.GetVirtualDisplay();
  VirtualDisplay* narrator = core.GetNarratorVirtualDisplay();
  ASSERT_NE(main, nullptr);
  ASSERT_NE(narrator, nullptr);
  // The two handles, the flip menu's four buttons and the key-frame
  // rotation handle.
  EXPECT_EQ(core.GetObjectScene()->GetObjectCount("Default"), 7u);
  for (VirtualDisplay* display : {main, narrator}) {
    EXPECT_EQ(display->GetSurface(VirtualDisplay::kMenuView).widthPx, 1503);
    ASSERT_NE(display->GetHandleObject(), nullptr);
    EXPECT_FLOAT_EQ(display->GetHandleObject()->GetRadius(), 0.1f);
    EXPECT_FALSE(display->GetHandleObject()->m_enabled) << "until the first reset places it";
    EXPECT_TRUE(display->IsResetPending());
  }
  // Two displays sharing one handle would pass all the checks in the loop; only this comparison
  // tells them apart.
  EXPECT_NE(main->GetHandleObject(), narrator->GetHandleObject());
}

TEST(CoreTest, FullCoreInputManagerHearsTheCoresHub) {
  Core core(glm::ivec2(96, 96), true, false);
  ASSERT_NE(core.GetInputManager(), nullptr);
  ASSERT_NE(core.GetObjectScene(), nullptr);
  ASSERT_NE(core.GetMonitorLaser(), nullptr);
  int released = 0;
  // The handler is registered for key 27 and for its release, and the event below has to match
  // both. Nothing calls the input manager directly, so the count rises only if it subscribed
  // itself to the Core's hub. It is read right after Publish, with no update in between, which
  // means the delivery happens within that call.
  core.GetInputManager()->RegisterHandler(
      27, InputHandler::Release, new FunctionInputHandler(nullptr, InputHandler::Release, [&released] { ++released; }));
  NQ::BasicEvents::OnKeyEvent escape;
  escape.key = 27;
  escape.action = NQ::BasicEvents::kActionRelease;
  core.GetEventManager()->Publish(escape, NQ::kAllEventCategories);
  EXPECT_EQ(released, 1);
}

// Counts its own destruction.
class CountedProject : public VoxelProject {
 public:
  // The counter is written from the destructor, so it must outlive the project. The tests declare
  // their counters before the Core, which makes the Core, and the projects it still owns, go
  // first.
  explicit CountedProject(int* destroyed) : m_destroyed(destroyed) {}
  ~CountedProject() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

// A project that is not a volume project.
class MeshOnlyProject : public BaseProject {
 public:
  MeshOnlyProject() : BaseProject(nullptr, false) {}
  // Answers the voxel type although the class is no VoxelProject. A Core that went by this value
  // and cast the pointer would hand out an object of the wrong class.
  Type GetType() const override { return kVoxelProject; }
  void OnNonUIRender(int, bool, NQ::Camera*) override {}
};

// With the attached slot empty, the previous project falls back to the main one instead of null,
// and nothing counts as bound.
TEST(CoreProjectSlotsTest, WithoutAnAttachedProjectBothSlotsAnswerTheMainProject) {
  Core core;
  auto* main = new VoxelProject;
  core.SetProject(main);
  EXPECT_EQ(core.GetCurrentProject(), main);
  EXPECT_EQ(core.GetPreviousProject(), main);
  EXPECT_FALSE(core.HasAttachedProject());
  EXPECT_FALSE(core.HasBoundProject());
}

TEST(CoreProjectSlotsTest, TheCurrentAttachedProjectLeadsUntilTheSelectionIsReset) {
  Core core;
  auto* main = new VoxelProject;
  auto* attached = new VoxelProject(nullptr, true);
  core.SetProject(main);
  core.SetAttachedProject(attached);
  attached->SetIsCurrent(true);
  // Both flags are raised beforehand, as the reset is expected to lower them on both projects and
  // could not be seen doing so otherwise.
  attached->SetMoveMeshOnly(true);
  main->SetMoveMeshOnly(true);
  EXPECT_EQ(core.GetCurrentProject(), attached);
  EXPECT_EQ(core.GetPreviousProject(), main);
  EXPECT_FALSE(core.HasBoundProject());

  // The reset swaps the roles: the current project goes from attached to main, the previous one
  // from main to attached. The attached project stays in its slot and becomes bound, and that is
  // what HasBoundProject reports from here on.
  core.ResetProjectSelection();
  EXPECT_TRUE(attached->GetIsBound());
  EXPECT_FALSE(attached->GetIsCurrent());
  EXPECT_FALSE(attached->GetMoveMeshOnly());
  EXPECT_TRUE(main->GetIsCurrent());
  EXPECT_FALSE(main->GetMoveMeshOnly());
  EXPECT_EQ(core.GetCurrentProject(), main);
  EXPECT_EQ(core.GetPreviousProject(), attached);
  EXPECT_TRUE(core.HasBoundProject());
  // A current project that is itself the attached one binds nothing.
  main->SetIsAttached(true);
  EXPECT_FALSE(core.HasBoundProject());
}

// The current project has to be a volume project. With a main project that is none and an attached
// one not marked current, the answer is null and not the attached project, which is still found as
// the previous one. The reset binds the attached project all the same, so it must cope with such a
// main project.
TEST(CoreProjectSlotsTest, AMainProjectThatIsNoVolumeGivesNoCurrentProject) {
  Core core;
  core.SetProject(new MeshOnlyProject);
  auto* attached = new VoxelProject(nullptr, true);
  attached->SetIsCurrent(false);
  core.SetAttachedProject(attached);
  EXPECT_EQ(core.GetCurrentProject(), nullptr);
  EXPECT_EQ(core.GetPreviousProject(), attached);
  core.ResetProjectSelection();
  EXPECT_TRUE(attached->GetIsBound());
}

// Follows each project through the slots with a counter of its own: 0 means still alive, 1
// destroyed once. The attached one goes when the main project is set again, the other one when its
// slot is set to null, and the main one only with the Core.
TEST(CoreProjectSlotsTest, SlotsDestroyWhatTheyReplaceExactlyOnce) {
  int mainDestroyed = 0, attachedDestroyed = 0, otherDestroyed = 0;
  {
    Core core;
    auto* main = new CountedProject(&mainDestroyed);
    auto* attached = new CountedProject(&attachedDestroyed);
    core.SetProject(main);
    core.SetAttachedProject(attached);
    // Setting a slot with the project it holds keeps it alive.
    core.SetAttachedProject(attached);
    EXPECT_EQ(attachedDestroyed, 0);
    // The same main project again: kept, while the attached one is dropped.
    core.SetProject(main);
    EXPECT_EQ(mainDestroyed, 0);
    EXPECT_EQ(attachedDestroyed, 1);
    EXPECT_EQ(core.GetAttachedProject(), nullptr);
    EXPECT_EQ(core.GetProject(), main);

    auto* other = new CountedProject(&otherDestroyed);
    core.SetAttachedProject(other);
    // Null empties the slot and destroys what it held, without touching the main project.
    core.SetAttachedProject(nullptr);
    EXPECT_EQ(otherDestroyed, 1);
    EXPECT_EQ(core.GetProject(), main);
  }
  EXPECT_EQ(mainDestroyed, 1);
}

// Setting a main project normally destroys the attached one. Here both are the same object, so the
// Core must empty the attached slot without destroying it, or the main slot would point to a dead
// project.
TEST(CoreProjectSlotsTest, TheAttachedProjectBecomingTheMainOneIsKept) {
  int destroyed = 0;
  Core core;
  auto* project = new CountedProject(&destroyed);
  core.SetAttachedProject(project);
  core.SetProject(project);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(core.GetProject(), project);
  EXPECT_EQ(core.GetAttachedProject(), nullptr);
}

TEST(CoreProjectSlotsTest, TheMainProjectIsRefusedAsTheAttachedOne) {
  // Takes the message box that the refusal raises, so it has to exist before the call.
  testing_support::MessageBoxRecorder boxes;
  int destroyed = 0;
  {
    Core core;
    auto* project = new CountedProject(&destroyed);
    core.SetProject(project);
    // Accepted, the project would sit in two slots that each destroy what they hold. The refusal
    // leaves it in the main slot alone, and the count of 1 after the block shows that it went
    // once, with the Core.
    core.SetAttachedProject(project);
    EXPECT_EQ(core.GetAttachedProject(), nullptr);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_THAT(boxes.Boxes()[0].text, testing::HasSubstr("cannot also be the attached project"));
  }
  EXPECT_EQ(destroyed, 1);
}

// The first call has to empty both slots as well as destroy the projects; the second then finds
// nothing left. Pointers left behind would be deleted again, either here or in the Core's
// destructor.
TEST(CoreProjectSlotsTest, ClosingTwiceIsHarmless) {
  int mainDestroyed = 0, attachedDestroyed = 0;
  Core core;
  core.SetProject(new CountedProject(&mainDestroyed));
  core.SetAttachedProject(new CountedProject(&attachedDestroyed));
  core.CloseProjects();
  core.CloseProjects();
  EXPECT_EQ(mainDestroyed, 1);
  EXPECT_EQ(attachedDestroyed, 1);
  EXPECT_EQ(core.GetProject(), nullptr);
  EXPECT_FALSE(core.HasAttachedProject());
}

// Stands for a callback from the managed side and counts how often the Core runs it.
class CountingCallback : public CSharpCallback {
 public:
  void PerformVoidCallback() override { ++calls; }
  int calls = 0;
};

TEST(CoreTest, TheLayoutCallbackRunsWhenSetAndNothingHappensWithout) {
  Core core;
  // No callback is set yet: the call has to return without doing anything.
  core.CloseVelquorFromLayoutManager();
  CountingCallback callback;
  core.SetCloseVelquorFromLayoutManagerCallback(&callback);
  core.CloseVelquorFromLayoutManager();
  EXPECT_EQ(callback.calls, 1);
  // The base callback does nothing.
  CSharpCallback base;
  // Setting a callback replaces the earlier one instead of adding to it, so the count stays at 1
  // after the next call.
  core.SetCloseVelquorFromLayoutManagerCallback(&base);
  core.CloseVelquorFromLayoutManager();
  EXPECT_EQ(callback.calls, 1);
}

// Control passes from Init through two refused headset states to Free. Init leaves a NullVR back
// end in place, so code that asks for the back end finds an object even on the desktop.
TEST_F(CoreLifecycleTest, TheSelectorStartsOnTheDesktopAndStaysThereWithoutHeadsetRuntimes) {
  Core core(glm::ivec2(96, 96), true, false);
  VRSelector* selector = core.GetVRSelector();
  ASSERT_NE(selector, nullptr);
  selector->Init();
  EXPECT_EQ(selector->GetCurrentState(), VRSelector::Desktop);
  EXPECT_NE(dynamic_cast<NQ::NullVR*>(selector->GetVR().get()), nullptr);
  for (VRSelector::State headset : {VRSelector::Vive, VRSelector::Oculus}) {
    EXPECT_FALSE(selector->TrySetState(headset));
    // A refused headset does not lead back to Desktop: the selector ends in SelectDevice, still on
    // the NullVR back end. The second round starts from there and must end the same way.
    EXPECT_EQ(selector->GetCurrentState(), VRSelector::SelectDevice);
    EXPECT_NE(dynamic_cast<NQ::NullVR*>(selector->GetVR().get()), nullptr);
  }
  // Free lets go of the back end, and GetVR answers null from then on.
  selector->Free();
  EXPECT_EQ(selector->GetVR(), nullptr);
}

}  // namespace
