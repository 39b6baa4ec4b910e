#include "toolchain/components/pointtracertool/pointtracertoolmenuhandler.h"

#include <charconv>
#include <string>

#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/pointtracertool/pointtracertoolscene.h"
#include "toolchain/tool.h"

namespace {

// A decimal colour index 0 to 7; -1 for any other argument.
int TracerColorArgument(const std::string& argument) {
  int color = -1;
  const char* const end = argument.data() + argument.size();
  const auto [last, error] = std::from_chars(argument.data(), end, color);
  const bool decimal = error == std::errc() && last == end && !argument.empty();
  return decimal && color >= 0 && color <= PointTracerToolScene::kEraserColor ? color : -1;
}

}  // namespace

std::unique_ptr<GUIElement> PointTracerToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("PointTracerToolMenu.xml");
  SetMenu(root.get());
  if (!root) return root;
  const auto* const scene = dynamic_cast<const PointTracerToolScene*>(GetTool()->GetScene());
  if (auto* colors = dynamic_cast<RadioButton*>(root->FindChild("tracer_color_radio_button")))
    colors->UpdateLabels(glm::ivec2(4, 2), scene != nullptr ? scene->GetColorIndex() : 0, GetColorNames(), GetColors());
  return root;
}

void PointTracerToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action != "select_tracer_color") return;
  const int color = TracerColorArgument(event.argument);
  auto* const scene = dynamic_cast<PointTracerToolScene*>(GetTool()->GetScene());
  if (color >= 0 && scene != nullptr) scene->SetColorIndex(color);
}

void PointTracerToolMenuHandler::SelectColor(int index) const {
  if (auto* colors = dynamic_cast<RadioButton*>(GetMenu() ? GetMenu()->FindChild("tracer_color_radio_button") : nullptr))
    colors->Select(index);
}
