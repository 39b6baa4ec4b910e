/*
 * Connects the menu's colour group with the scene. A choice goes from the event to the scene's
 * SetColorIndex, which calls back into SelectColor, so colour changes made outside the menu show
 * in it too.
 */
#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"


#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

std::unique_ptr<GUIElement> PointTracerToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("PointTracerToolMenu.xml");
  // The handler gets a plain pointer while ownership goes to the caller with the returned root.
  SetMenu(root.get());
  if (!root) return root;
  const auto* const scene = dynamic_cast<const PointTracerToolScene*>(GetTool()->GetScene());
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild("tracer_color_radio_button")))
    colors->UpdateLabels(glm::ivec2(4, 2), scene != nullptr ? scene->GetColorIndex() : 0, GetColorNames(), GetColors());
  return root;
}

void PointTracerToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action != "select_tracer_color") return;
  const int color = ParseColorArgument(event.argument, PointTracerToolScene::kEraserColor);
  auto* const scene = dynamic_cast<PointTracerToolScene*>(GetTool()->GetScene());
  // A negative colour stands for a rejected argument and leaves the scene as it was.
  if (color >= 0 && scene != nullptr) scene->SetColorIndex(color);
}

void PointTracerToolMenuHandler::SelectColor(int index) const {
  if (auto* colors = dynamic_cast<RadioButton*>(GetMenu() ? GetMenu()->FindChild("tracer_color_radio_button") : nullptr))
    colors->Select(index);
}
