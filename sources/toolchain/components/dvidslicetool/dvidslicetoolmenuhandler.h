#pragma once
// DVIDSliceToolMenuHandler: the DVID slice tool's menu,
// "DvidSliceToolMenu.xml": the hand's slice size (64 to 2048 project
// units, the range the logic clamps a request to) and the distance of the
// cut plane from the slice (0 to 50 cm), each a slider with its value
// beside it, stored in the hand's settings "sliceSize" and "sliceDist".
//
// Thread: render thread only.
#include <memory>

#include "toolchain/toolmenuhandler.h"

class DVIDSliceToolMenuHandler : public ToolMenuHandler {
 public:
  explicit DVIDSliceToolMenuHandler(Tool* tool) : ToolMenuHandler(tool) {}

  using ToolMenuListener::OnEvent;
  void OnEvent(const NQ::BasicEvents::GUIAction& event) override;
  std::unique_ptr<GUIElement> LoadMenu() override;

 private:
  void StoreSetting(const char* base, const char* label, int value) const;
  void ShowSetting(const char* base, const char* slider, const char* label) const;
};
