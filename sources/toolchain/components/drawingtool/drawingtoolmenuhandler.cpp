/*
 * Builds the drawing tool's menu and keeps it and the DrawingManager in step, both ways. LoadMenu
 * fills the radios from the manager, OnEvent writes the user's choice to it, and Update polls it
 * for changes made elsewhere. The manager holds the true state; m_shownBrushType only remembers
 * the last brush seen, so that Update touches the brush radio just on a change.
 */
#include "toolchain/components/drawingtool/drawingtoolmenuhandler.h"

#include <string>
#include <vector>

#include "core.h"
#include "foundation/drawings/manager/drawingmanager.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/components/drawingtool/drawingtoollogic.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kDrawingColorRadio = "count_color_radio_button";
constexpr const char* kDrawingBrushRadio = "brush_radio_button";
// All -1: the radio's own default colour.
const glm::vec4 kDrawingBrushRadioDefaultColor(-1.0f);

}  // namespace

DrawingManager* DrawingToolMenuHandler::CurrentManager() const {
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  return project != nullptr ? project->GetDrawingManager() : nullptr;
}

std::unique_ptr<GUIElement> DrawingToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("DrawingToolMenu.xml");
  // The handler is given a plain pointer while the caller gets the ownership. A failed load passes
  // null here before the return.
  SetMenu(root.get());
  if (!root) return root;
  const DrawingManager* const manager = CurrentManager();
  const bool hand = GetTool()->GetIsRight();
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild(kDrawingColorRadio)))
    colors->UpdateLabels(glm::ivec2(4, 2), manager != nullptr ? manager->GetBrushColorIndex(hand) : 0,
                         GetColorNames(), GetColors());
  if (auto* brush = dynamic_cast<RadioButton*>(root->FindChild(kDrawingBrushRadio)))
    brush->Build(glm::ivec2(1, 2), manager != nullptr ? manager->GetBrushType(hand) : 0, {"Plane", "Cube"},
                 kDrawingBrushRadioDefaultColor);
  return root;
}

void DrawingToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  DrawingManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const bool hand = GetTool()->GetIsRight();
  if (event.action == "select_count_color") {
    // The limit of 6 leaves out the eraser's index 7, and a negative result means that the
    // argument was refused.
    const int index = ParseColorArgument(event.argument, DrawingToolLogic::kLastBrushColor);
    if (index < 0) return;
    manager->SetBrushColorIndex(index, hand);
    manager->SetChosenColorIndex(index, hand);
    // A choice by the right hand stores (false, true). In Update the right hand's handler then
    // matches neither case, while the left hand's matches the second and selects its own saved
    // colour.
    manager->SetColorChoiceHands(!hand, hand);
  } else if (event.action == "select_brush_type") {
    const int type = ParseColorArgument(event.argument, DrawingToolLogic::kCubeBrush);
    if (type < 0) return;
    manager->SetBrushType(type, hand);
    // The radio already shows this choice, so recording it spares Update a second selection.
    m_shownBrushType = type;
  }
}

void DrawingToolMenuHandler::Update(float) {
  const DrawingManager* const manager = CurrentManager();
  if (manager == nullptr) return;
  const bool hand = GetTool()->GetIsRight();
  const int type = manager->GetBrushType(hand);
  if (type != m_shownBrushType) {
    m_shownBrushType = type;
    SelectRadio(kDrawingBrushRadio, type);
  }
  const auto [chosenWithSecond, chosenWithFirst] = manager->GetColorChoiceHands();
  if ((chosenWithSecond && hand) || (chosenWithFirst && !hand))
    SelectRadio(kDrawingColorRadio, manager->GetChosenColorIndex(hand));
}

void DrawingToolMenuHandler::SelectRadio(const char* name, int index) const {
  // A dynamic_cast of null gives null, so a missing menu, a missing child and a child of another
  // type all end here without effect.
  if (auto* radio = dynamic_cast<RadioButton*>(GetMenu() != nullptr ? GetMenu()->FindChild(name) : nullptr))
    radio->Select(index);
}
