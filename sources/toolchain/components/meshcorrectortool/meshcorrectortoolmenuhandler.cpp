/*
 * Passes GUI events of the tool's menu on to the logic component, which is looked up from the tool
 * on each call, so nothing here keeps a pointer to it.
 */
#include "toolchain/components/meshcorrectortool/meshcorrectortoolmenuhandler.h"

#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "toolchain/components/meshcorrectortool/meshcorrectortoollogic.h"
#include "toolchain/tool.h"

MeshCorrectorToolLogic* MeshCorrectorToolMenuHandler::Logic() const {
  return GetTool()->GetComponent<MeshCorrectorToolLogic>();
}

void MeshCorrectorToolMenuHandler::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  MeshCorrectorToolLogic* const logic = Logic();
  if (logic == nullptr) return;
  if (event.action == "mesh_bounded_slice") {
    logic->SetBoundedSlice(event.state);
  } else if (event.action == "wrist_selection_action") {
    logic->CancelSelection();
  } else {
    Log(0, "Unexpected event %s", event.action.c_str());
  }
}

std::unique_ptr<GUIElement> MeshCorrectorToolMenuHandler::LoadMenu() {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("MeshCorrectorToolMenu.xml");
  // SetMenu gets a bare pointer while the caller receives the ownership, so the tree lives only as
  // long as the caller keeps it.
  SetMenu(root.get());
  return root;
}

void MeshCorrectorToolMenuHandler::ReloadProjectDependentMenu() {
  if (MeshCorrectorToolLogic* const logic = Logic()) logic->Reset();
}
