/*
 * Turns the class names used by the tool definitions into components on a tool. While the library
 * loads, the constructor of one file-local object calls RegisterAll on the registry from
 * GetInstance, and each line there stores one creator under one text key. Later Create looks a key
 * up and lets the creator found add the component to the tool it is given. The two halves meet
 * only in the creator map, so a name can be created only after its registration has run. The long
 * include list is there because RegisterAll names the component classes as template arguments.
 */
#include "toolchain/toolchainregistry.h"

#include "toolchain/components/autotrackingtool/autotrackingtoollogic.h"
#include "toolchain/components/autotrackingtool/autotrackingtoolmenuhandler.h"
#include "toolchain/components/autotrackingtool/autotrackingtoolscene.h"
#include "toolchain/components/blockselectortool/blockselectortoollogic.h"
#include "toolchain/components/blockselectortool/blockselectortoolmenuhandler.h"
#include "toolchain/components/cameratool/cameratoollogic.h"
#include "toolchain/components/cameratool/cameratoolmenuhandler.h"
#include "toolchain/components/controllerexercisecomponent.h"
#include "toolchain/components/coordinatetool/coordinatereaderscene.h"
#include "toolchain/components/coordinatetool/coordinatetoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoollogic.h"
#include "toolchain/components/countingtool/countingtoolmenuhandler.h"
#include "toolchain/components/countingtool/countingtoolscene.h"
#include "toolchain/components/decoratortool/decoratortoollogic.h"
#include "toolchain/components/decoratortool/decoratortoolmenuhandler.h"
#include "toolchain/components/decoratortool/decoratortoolscene.h"
#include "toolchain/components/labeltool/labeltoollogic.h"
#include "toolchain/components/labeltool/labeltoolmenuhandler.h"
#include "toolchain/components/controllerexerciserecordercomponent.h"
#include "toolchain/components/cutplanetool/cutplane.h"
#include "toolchain/components/cutplanetool/cutplanetoolmenuhandler.h"
#include "toolchain/components/cutplanetool/cutplanetoolscene.h"
#include "toolchain/components/defaulttooldevices.h"
#include "toolchain/components/dvidslicetool/dvidslicetoollogic.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolmenuhandler.h"
#include "toolchain/components/dvidslicetool/dvidslicetoolscene.h"
#include "toolchain/components/exercisecreatortool/exercisecreatortoollogic.h"
#include "toolchain/components/exercisecreatortool/exercisecreatortoolmenuhandler.h"
#include "toolchain/components/defaulttoolmenuaction.h"
#include "toolchain/components/defaulttoolobjectmover.h"
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/dronedirectortool/dronedirectortoollogic.h"
#include "toolchain/components/dronedirectortool/dronedirectortoolmenuhandler.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"
#include "toolchain/components/hexaradialmenucomponent.h"
#include "toolchain/components/keyframetool/keyframetoollogic.h"
#include "toolchain/components/keyframetool/keyframetoolmenuhandler.h"
#include "toolchain/components/keyframetool/keyframetoolscene.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/components/measuringtool/measuringtoollogic.h"
#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoolscene.h"
#include "toolchain/components/meshmover.h"
#include "toolchain/components/movementcomponent.h"
#include "toolchain/components/multiplayertool/multiplayertoollogic.h"
#include "toolchain/components/multiplayertool/multiplayertoolmenuhandler.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoollogic.h"
#include "toolchain/components/narratortool/narratortoollogic.h"
#include "toolchain/components/narratortool/narratortoolmenuhandler.h"
#include "toolchain/components/multivariatedatatool/multivariatedatatoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoollogic.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolmenuhandler.h"
#include "toolchain/components/oniontrackertool/oniontrackertoolscene.h"
#include "toolchain/components/pointtracertool/pointtracerlogic.h"
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/proofreadtool/proofreadtoollogic.h"
#include "toolchain/components/proofreadtool/proofreadtoolscene.h"
#include "toolchain/components/radialmenucomponent.h"
#include "toolchain/components/raycastertool/raycastertoollogic.h"
#include "toolchain/components/raycastertool/raycastertoolmenuhandler.h"
#include "toolchain/components/roitool/roitoollogic.h"
#include "toolchain/components/roitool/roitoolmenuhandler.h"
#include "toolchain/components/roitool/roitoolscene.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/swctool/swctoolmenuhandler.h"
#include "toolchain/components/swctool/swctoolscene.h"
#include "toolchain/components/swipecontrolcomponent.h"
#include "toolchain/components/teleportcomponent.h"
#include "toolchain/components/transformationtool/transformationtool.h"
#include "toolchain/components/transformationtool/transformationtoolmenuhandler.h"
#include "toolchain/components/transformationtool/transformationtoolscene.h"
#include "toolchain/components/voicecontrolcomponent.h"
#include "toolchain/components/voicerecordertool/voicerecordertoollogic.h"
#include "toolchain/components/voicerecordertool/voicerecordertoolmenuhandler.h"
#include "toolchain/toolfactory/meshreviewtoollogic.h"
#include "toolchain/toolfactory/meshreviewtoolmenuhandler.h"
#include "toolchain/toolfactory/meshreviewtoolscene.h"
#include "toolchain/toolfactory/meshselectortoollogic.h"
#include "toolchain/toolfactory/meshselectortoolmenuhandler.h"

// The registry is a local static, so it is built on the first call, whichever code makes it. That
// matters because the first call here comes from another static object's constructor: a registry
// at namespace scope in a different source file might not exist yet at that moment. Each later
// call returns the same object.
ToolchainRegistry& ToolchainRegistry::GetInstance() {
  static ToolchainRegistry registry;
  return registry;
}

// The order is fixed: the load log lists the classes in it.
// DroneDirectorToolScene has no class of its own: it makes the
// default tool scene.
void ToolchainRegistry::RegisterAll() {
  // Each line ties a class to a string, and the compiler does not compare the two: a misspelled
  // string still builds, and Create then returns null for the right name. The strings are the keys
  // the definitions file must use, so renaming a class does not require a new string, while
  // changing a string breaks the definitions that use it. Running RegisterAll again on the same
  // registry logs every line again and replaces the creators, but GetNames still has 85 entries,
  // because Register appends only new names.
  Register<DefaultToolScene>("DefaultToolScene");
  Register<DefaultToolDevices>("DefaultToolDevices");
  Register<DefaultToolMenuAction>("DefaultToolMenuAction");
  Register<DefaultToolObjectMover>("DefaultToolObjectMover");
  Register<BlockSelectorToolLogic>("BlockSelectorToolLogic");
  Register<BlockSelectorToolMenuHandler>("BlockSelectorToolMenuHandler");
  Register<TeleportComponent>("TeleportComponent");
  Register<LinePointerComponent>("LinePointerComponent");
  // Not every tool follows the Logic, Scene, MenuHandler pattern. This class and CutPlane are
  // registered without a Logic suffix, so asking for TransformationToolLogic or CutPlaneLogic
  // gives null.
  Register<TransformationTool>("TransformationTool");
  Register<CutPlane>("CutPlane");
  Register<CutPlaneToolScene>("CutPlaneToolScene");
  // The capitals are part of the key: SWCToolScene is found, SwcToolScene is not. The same goes
  // for the DVIDSlice and KeyFrame names further down.
  Register<SWCToolScene>("SWCToolScene");
  Register<SWCToolLogic>("SWCToolLogic");
  Register<CountingToolScene>("CountingToolScene");
  Register<CountingToolLogic>("CountingToolLogic");
  Register<MeasuringToolLogic>("MeasuringToolLogic");
  Register<MeasuringToolScene>("MeasuringToolScene");
  Register<RoiToolLogic>("RoiToolLogic");
  Register<RoiToolScene>("RoiToolScene");
  Register<RoiToolMenuHandler>("RoiToolMenuHandler");
  // The scene is keyed CoordinateReaderScene but the menu handler CoordinateToolMenuHandler, so
  // one name cannot be derived from the other by swapping the ending.
  Register<CoordinateReaderScene>("CoordinateReaderScene");
  Register<OnionTrackerToolLogic>("OnionTrackerToolLogic");
  Register<OnionTrackerToolScene>("OnionTrackerToolScene");
  Register<DecoratorToolScene>("DecoratorToolScene");
  Register<DecoratorToolLogic>("DecoratorToolLogic");
  Register<MeshSelectorToolLogic>("MeshSelectorToolLogic");
  Register<MeshCorrectorToolLogic>("MeshCorrectorToolLogic");
  Register<MeshCorrectorToolScene>("MeshCorrectorToolScene");
  // This key has no "Tool" in it, unlike PointTracerToolScene and PointTracerToolMenuHandler;
  // PointTracerToolLogic is not registered.
  Register<PointTracerLogic>("PointTracerLogic");
  Register<PointTracerToolScene>("PointTracerToolScene");
  Register<CameraToolLogic>("CameraToolLogic");
  Register<CameraToolMenuHandler>("CameraToolMenuHandler");
  Register<MultivariateDataToolLogic>("MultivariateDataToolLogic");
  Register<MultivariateDataToolMenuHandler>("MultivariateDataToolMenuHandler");
  Register<VoiceRecorderToolLogic>("VoiceRecorderToolLogic");
  Register<VoiceRecorderToolMenuHandler>("VoiceRecorderToolMenuHandler");
  Register<HexaRadialMenuComponent>("HexaRadialMenuComponent");
  Register<RadialMenuComponent>("RadialMenuComponent");
  Register<MultiplayerToolMenuHandler>("MultiplayerToolMenuHandler");
  Register<MultiplayerToolLogic>("MultiplayerToolLogic");
  Register<SwipeControlComponent>("SwipeControlComponent");
  Register<LabelToolLogic>("LabelToolLogic");
  Register<LabelToolMenuHandler>("LabelToolMenuHandler");
  Register<KeyFrameToolLogic>("KeyFrameToolLogic");
  Register<KeyFrameToolScene>("KeyFrameToolScene");
  Register<KeyFrameToolMenuHandler>("KeyFrameToolMenuHandler");
  // The proofread names are a logic and a scene only. No menu handler is registered for them, so a
  // definition that asked for ProofreadToolMenuHandler would get null from Create.
  Register<ProofreadToolLogic>("ProofreadToolLogic");
  Register<ProofreadToolScene>("ProofreadToolScene");
  Register<MeshReviewToolLogic>("MeshReviewToolLogic");
  Register<MeshReviewToolScene>("MeshReviewToolScene");
  Register<MeshReviewToolMenuHandler>("MeshReviewToolMenuHandler");
  Register<DVIDSliceToolLogic>("DVIDSliceToolLogic");
  Register<DVIDSliceToolScene>("DVIDSliceToolScene");
  Register<DVIDSliceToolMenuHandler>("DVIDSliceToolMenuHandler");
  Register<DroneDirectorToolLogic>("DroneDirectorToolLogic");
  // The one line where class and key differ. Both this key and DefaultToolScene lead to the same
  // class, each through a creator object of its own, so replacing one registration leaves the
  // other alone. Code that looks for the component by type must ask for DefaultToolScene, and
  // since a tool holds at most one component per type id, the two keys cannot give one tool two
  // scenes.
  Register<DefaultToolScene>("DroneDirectorToolScene");
  Register<DroneDirectorToolMenuHandler>("DroneDirectorToolMenuHandler");
  Register<RayCasterToolLogic>("RayCasterToolLogic");
  Register<RayCasterToolMenuHandler>("RayCasterToolMenuHandler");
  Register<NarratorToolLogic>("NarratorToolLogic");
  Register<NarratorToolMenuHandler>("NarratorToolMenuHandler");
  // Several menu handlers are registered here, well after the logic and scene of their tools. The
  // distance has no effect on Create, which searches a map sorted by name; position shows only in
  // the log and in GetNames.
  Register<SWCToolMenuHandler>("SWCToolMenuHandler");
  Register<TransformationToolMenuHandler>("TransformationToolMenuHandler");
  Register<TransformationToolScene>("TransformationToolScene");
  Register<CutPlaneToolMenuHandler>("CutPlaneToolMenuHandler");
  Register<CountingToolMenuHandler>("CountingToolMenuHandler");
  Register<MeasuringToolMenuHandler>("MeasuringToolMenuHandler");
  Register<CoordinateToolMenuHandler>("CoordinateToolMenuHandler");
  Register<OnionTrackerToolMenuHandler>("OnionTrackerToolMenuHandler");
  Register<DecoratorToolMenuHandler>("DecoratorToolMenuHandler");
  Register<MeshSelectorToolMenuHandler>("MeshSelectorToolMenuHandler");
  Register<MeshCorrectorToolMenuHandler>("MeshCorrectorToolMenuHandler");
  Register<PointTracerToolMenuHandler>("PointTracerToolMenuHandler");
  Register<DrawingToolLogic>("DrawingToolLogic");
  Register<DrawingToolMenuHandler>("DrawingToolMenuHandler");
  Register<MovementComponent>("MovementComponent");
  Register<ControllerExerciseComponent>("ControllerExerciseComponent");
  Register<MeshMover>("MeshMover");
  Register<VoiceControlComponent>("VoiceControlComponent");
  Register<ControllerExerciseRecorderComponent>("ControllerExerciseRecorderComponent");
  Register<ExerciseCreatorToolLogic>("ExerciseCreatorToolLogic");
  Register<ExerciseCreatorToolMenuHandler>("ExerciseCreatorToolMenuHandler");
  Register<AutoTrackingToolLogic>("AutoTrackingToolLogic");
  Register<AutoTrackingToolMenuHandler>("AutoTrackingToolMenuHandler");
  // A further component class needs its header included above and a line in this function, or
  // Create will not know it. Adding or removing a line also changes the count of 85 that the
  // comments in toolchainregistry.h give.
  Register<AutoTrackingToolScene>("AutoTrackingToolScene");
}

// Uses find rather than the map's operator[], which would insert an empty creator for an unknown
// name and is not available in a const method. The caller has to check the result, since a typing
// error in the definitions shows up only as null: "CutPlane " with a trailing space matches
// nothing.
ToolComponent* ToolchainRegistry::Create(Tool* tool, const std::string& name) const {
  const auto found = m_creators.find(name);
  if (found == m_creators.end()) return nullptr;
  // The creator needs no null check, because Register stores a freshly made one under every key it
  // adds.
  return found->second->Create(tool);
}

namespace {

// Fills the process's registry while the library loads, before any
// toolchain can read the tool definitions.
struct ToolchainClassRegistrar {
  // Calling GetInstance here also builds the registry if nothing has asked for it yet, so filling
  // it does not depend on an earlier step. Register logs each class, which means Log is already
  // called during static initialisation.
  ToolchainClassRegistrar() { ToolchainRegistry::GetInstance().RegisterAll(); }
};

// Nothing reads this object; it exists for what its constructor does, and removing it would leave
// the process's registry empty. It shares a source file with GetInstance, so a program that links
// GetInstance gets the registrar with it. C++ does not fix the order of static initialisation
// between source files, so another file's static initialiser must not count on finding the names
// already registered.
const ToolchainClassRegistrar g_toolchainClassRegistrar;

}  // namespace
