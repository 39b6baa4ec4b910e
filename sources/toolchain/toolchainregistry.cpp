#include "toolchain/toolchainregistry.h"

#include "toolchain/components/controllerexercisecomponent.h"
#include "toolchain/components/controllerexerciserecordercomponent.h"
#include "toolchain/components/linepointercomponent.h"
#include "toolchain/standincomponent.h"
#include "toolchain/standinmenuhandler.h"
#include "toolchain/toolscene.h"

ToolchainRegistry& ToolchainRegistry::GetInstance() {
  static ToolchainRegistry registry;
  return registry;
}

// The order is fixed: the load log lists the classes in it. Rows whose
// class is not built yet name their kind's stand-in. DroneDirectorToolScene
// has no class of its own: it makes the default tool scene, as
// DefaultToolScene does (both a bare ToolScene until that scene is built).
void ToolchainRegistry::RegisterAll() {
  Register<ToolScene>("DefaultToolScene");
  Register<StandInComponentOf<2>>("DefaultToolDevices");
  Register<StandInComponentOf<3>>("DefaultToolMenuAction");
  Register<StandInComponentOf<4>>("DefaultToolObjectMover");
  Register<StandInComponentOf<5>>("BlockSelectorToolLogic");
  Register<StandInMenuHandler>("BlockSelectorToolMenuHandler");
  Register<StandInComponentOf<7>>("TeleportComponent");
  Register<LinePointerComponent>("LinePointerComponent");
  Register<StandInComponentOf<9>>("TransformationTool");
  Register<StandInComponentOf<10>>("CutPlane");
  Register<ToolScene>("CutPlaneToolScene");
  Register<ToolScene>("SWCToolScene");
  Register<StandInComponentOf<13>>("SWCToolLogic");
  Register<ToolScene>("CountingToolScene");
  Register<StandInComponentOf<15>>("CountingToolLogic");
  Register<StandInComponentOf<16>>("MeasuringToolLogic");
  Register<ToolScene>("MeasuringToolScene");
  Register<StandInComponentOf<18>>("RoiToolLogic");
  Register<ToolScene>("RoiToolScene");
  Register<StandInMenuHandler>("RoiToolMenuHandler");
  Register<ToolScene>("CoordinateReaderScene");
  Register<StandInComponentOf<22>>("OnionTrackerToolLogic");
  Register<ToolScene>("OnionTrackerToolScene");
  Register<ToolScene>("DecoratorToolScene");
  Register<StandInComponentOf<25>>("DecoratorToolLogic");
  Register<StandInComponentOf<26>>("MeshSelectorToolLogic");
  Register<StandInComponentOf<27>>("MeshCorrectorToolLogic");
  Register<ToolScene>("MeshCorrectorToolScene");
  Register<StandInComponentOf<29>>("PointTracerLogic");
  Register<ToolScene>("PointTracerToolScene");
  Register<StandInComponentOf<31>>("CameraToolLogic");
  Register<StandInMenuHandler>("CameraToolMenuHandler");
  Register<StandInComponentOf<33>>("MultivariateDataToolLogic");
  Register<StandInMenuHandler>("MultivariateDataToolMenuHandler");
  Register<StandInComponentOf<35>>("VoiceRecorderToolLogic");
  Register<StandInMenuHandler>("VoiceRecorderToolMenuHandler");
  Register<StandInComponentOf<37>>("HexaRadialMenuComponent");
  Register<StandInComponentOf<38>>("RadialMenuComponent");
  Register<StandInMenuHandler>("MultiplayerToolMenuHandler");
  Register<StandInComponentOf<40>>("MultiplayerToolLogic");
  Register<StandInComponentOf<41>>("SwipeControlComponent");
  Register<StandInComponentOf<42>>("LabelToolLogic");
  Register<StandInMenuHandler>("LabelToolMenuHandler");
  Register<StandInComponentOf<44>>("KeyFrameToolLogic");
  Register<ToolScene>("KeyFrameToolScene");
  Register<StandInMenuHandler>("KeyFrameToolMenuHandler");
  Register<StandInComponentOf<47>>("ProofreadToolLogic");
  Register<ToolScene>("ProofreadToolScene");
  Register<StandInComponentOf<49>>("MeshReviewToolLogic");
  Register<ToolScene>("MeshReviewToolScene");
  Register<StandInMenuHandler>("MeshReviewToolMenuHandler");
  Register<StandInComponentOf<52>>("DVIDSliceToolLogic");
  Register<ToolScene>("DVIDSliceToolScene");
  Register<StandInMenuHandler>("DVIDSliceToolMenuHandler");
  Register<StandInComponentOf<55>>("DroneDirectorToolLogic");
  Register<ToolScene>("DroneDirectorToolScene");
  Register<StandInMenuHandler>("DroneDirectorToolMenuHandler");
  Register<StandInComponentOf<58>>("RayCasterToolLogic");
  Register<StandInMenuHandler>("RayCasterToolMenuHandler");
  Register<StandInComponentOf<60>>("NarratorToolLogic");
  Register<StandInMenuHandler>("NarratorToolMenuHandler");
  Register<StandInMenuHandler>("SWCToolMenuHandler");
  Register<StandInMenuHandler>("TransformationToolMenuHandler");
  Register<ToolScene>("TransformationToolScene");
  Register<StandInMenuHandler>("CutPlaneToolMenuHandler");
  Register<StandInMenuHandler>("CountingToolMenuHandler");
  Register<StandInMenuHandler>("MeasuringToolMenuHandler");
  Register<StandInMenuHandler>("CoordinateToolMenuHandler");
  Register<StandInMenuHandler>("OnionTrackerToolMenuHandler");
  Register<StandInMenuHandler>("DecoratorToolMenuHandler");
  Register<StandInMenuHandler>("MeshSelectorToolMenuHandler");
  Register<StandInMenuHandler>("MeshCorrectorToolMenuHandler");
  Register<StandInMenuHandler>("PointTracerToolMenuHandler");
  Register<StandInComponentOf<74>>("DrawingToolLogic");
  Register<StandInMenuHandler>("DrawingToolMenuHandler");
  Register<StandInComponentOf<76>>("MovementComponent");
  Register<ControllerExerciseComponent>("ControllerExerciseComponent");
  Register<StandInComponentOf<78>>("MeshMover");
  Register<StandInComponentOf<79>>("VoiceControlComponent");
  Register<ControllerExerciseRecorderComponent>("ControllerExerciseRecorderComponent");
  Register<StandInComponentOf<81>>("ExerciseCreatorToolLogic");
  Register<StandInMenuHandler>("ExerciseCreatorToolMenuHandler");
  Register<StandInComponentOf<83>>("AutoTrackingToolLogic");
  Register<StandInMenuHandler>("AutoTrackingToolMenuHandler");
  Register<ToolScene>("AutoTrackingToolScene");
}

ToolComponent* ToolchainRegistry::Create(Tool* tool, const std::string& name) const {
  const auto found = m_creators.find(name);
  if (found == m_creators.end()) return nullptr;
  return found->second->Create(tool);
}

namespace {

// Fills the process's registry while the library loads, before any
// toolchain can read the tool definitions.
struct ToolchainClassRegistrar {
  ToolchainClassRegistrar() { ToolchainRegistry::GetInstance().RegisterAll(); }
};

const ToolchainClassRegistrar g_toolchainClassRegistrar;

}  // namespace
