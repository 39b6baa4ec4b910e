#include "toolchain/components/measuringtool/measuringtoolmenuhandler.h"

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/measuringtoolmanager/manager/measuringtoolmanager.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/measuringtool/measuringtoolscene.h"
#include "toolchain/components/menuwidgets.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

void ZeroMeasuringDistances(MeasuringToolScene* scene) {
  if (scene == nullptr) return;
  scene->SetTotalDistance(0.0f);
  scene->SetLocalDistance(0.0f);
}

void RemoveLastMeasuringDistance(MeasuringToolManager& manager, MeasuringToolScene* scene) {
  manager.RemoveLastDistanceMeasurement();
  ZeroMeasuringDistances(scene);
}

void RemoveAllMeasuringDistances(MeasuringToolManager& manager, MeasuringToolScene* scene) {
  manager.DeleteAllDistances();
  ZeroMeasuringDistances(scene);
}

void RemoveAllMeasuringAngles(MeasuringToolManager& manager, MeasuringToolScene*) { manager.DeleteAllAngles(); }

void RemoveLastMeasuringAngle(MeasuringToolManager& manager, MeasuringToolScene*) {
  manager.RemoveLastAngleMeasurement();
}

}  // namespace

MeasuringToolManager* MeasuringToolMenuHandler::CurrentManager() const {
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetMeasuringToolManager() : nullptr;
}

MeasuringToolScene* MeasuringToolMenuHandler::MeasuringScene() const {
  return dynamic_cast<MeasuringToolScene*>(GetTool()->GetScene());
}

std::unique_ptr<GUIElement> MeasuringToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MeasuringToolMenu.xml");
  SetMenu(root.get());
  if (!root) return root;
  ReadSettingBoxes();
  RefreshAngleMode();
  return root;
}

void MeasuringToolMenuHandler::RefreshAngleMode() {
  MeasuringToolManager* const manager = CurrentManager();
  if (GetMenu() == nullptr || manager == nullptr || GetMenu()->FindChild("angle_tool_checkbox") == nullptr) return;
  manager->SetShowMeasurements(true);
  const bool angle = manager->GetIsAngleMode();
  SetMenuCheckBox(GetMenu(), "angle_tool_checkbox", angle);
  MeasuringToolScene* const scene = MeasuringScene();
  if (scene == nullptr) return;
  scene->SetMode(angle ? MeasuringToolScene::kAngleMode : MeasuringToolScene::kDistanceMode);
  scene->SetAngle(0.0f);
  ZeroMeasuringDistances(scene);
}

void MeasuringToolMenuHandler::Update(float) {
  MeasuringToolManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const std::pair<bool, bool> dirty = manager->GetAreMenusDirty();
  const bool right = GetTool()->GetIsRight();
  if (!(right ? dirty.first : dirty.second)) return;
  ReadSettingBoxes();
  manager->SetAreMenusDirty({false, false});
}

void MeasuringToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  const std::string& action = event.action;
  if (action == "measuring_undo") {
    ShowDeletePrompt("Delete the last measurement?", "The last measurement will be deleted from the Velquor project.",
                     RemoveLastMeasuringDistance);
  } else if (action == "measuring_clear") {
    ShowDeletePrompt("Delete all measurements?", "All measurements will be deleted from the Velquor project.",
                     RemoveAllMeasuringDistances);
  } else if (action == "angle_clear") {
    ShowDeletePrompt("Delete all angles?", "All angles will be deleted from the Velquor project.",
                     RemoveAllMeasuringAngles);
  } else if (action == "angle_undo") {
    ShowDeletePrompt("Delete the last angle?", "The last angle will be deleted from the Velquor project.",
                     RemoveLastMeasuringAngle);
  } else if (action == "angle_tool") {
    MeasuringToolManager* const manager = CurrentManager();
    if (manager == nullptr) return;
    manager->SetIsAngleMode(!manager->GetIsAngleMode());
    if (MeasuringToolScene* const scene = MeasuringScene())
      scene->SetMode(manager->GetIsAngleMode() ? MeasuringToolScene::kAngleMode : MeasuringToolScene::kDistanceMode);
  } else if (action == "wrist_selection_action") {
    RefreshAngleMode();
  } else if (action == "measure_within_cutplanes") {
    ChangeSetting("measureWithinCutplanes", event.state);
  } else if (action == "measure_line_segments") {
    ChangeSetting("measureLineSegments", event.state);
  }
}

void MeasuringToolMenuHandler::ShowDeletePrompt(const std::string& title, const std::string& message,
                                                void (*remove)(MeasuringToolManager&, MeasuringToolScene*)) {
  Core* const core = GetTool()->GetCore();
  MenuStateMachine* const machine = core != nullptr ? core->GetMenuStateMachine() : nullptr;
  if (machine == nullptr) return;
  Tool* const tool = GetTool();
  machine->ShowPrompt(
      message, title, "Cancel", "Delete", "", [] {},
      [core, tool, remove] {
        const VoxelProject* const project = core->GetCurrentProject();
        MeasuringToolManager* const manager = project != nullptr ? project->GetMeasuringToolManager() : nullptr;
        if (manager != nullptr) remove(*manager, dynamic_cast<MeasuringToolScene*>(tool->GetScene()));
      },
      {}, nullptr);
}

void MeasuringToolMenuHandler::ChangeSetting(const char* name, bool value) {
  MeasuringToolManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  ConfigManager::SetBoolVariable(name, value);
  const bool right = GetTool()->GetIsRight();
  manager->SetAreMenusDirty({!right, right});
}

void MeasuringToolMenuHandler::ReadSettingBoxes() const {
  SetMenuCheckBox(GetMenu(), "measure_within_cutplanes_checkbox", ConfigManager::GetBoolVariable("measureWithinCutplanes"));
  SetMenuCheckBox(GetMenu(), "measure_line_segments_checkbox", ConfigManager::GetBoolVariable("measureLineSegments"));
}
