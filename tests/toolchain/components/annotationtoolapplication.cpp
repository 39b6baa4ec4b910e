/*
 * Drives a whole application for a test. StartWith brings up the app, the scripted headset, a
 * project and the tool in that order, and TearDown drops tool and headset before it frees the app
 * they came from. Act calls the tool's menu handler directly, whereas Press publishes an event and
 * then runs queued jobs, so PromptText and the project can be checked as soon as it returns.
 */
#include "annotationtoolapplication.h"

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "support/greycubeproject.h"
#include "support/testapplication.h"
#include "taskmanager/taskmanager.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"
#include "toolchain/toolmenuhandler.h"
#include "virtualdisplay/virtualdisplay.h"

namespace testing_support {

void AnnotationToolApplication::StartWith(const std::string& tool) {
  // A failed ASSERT leaves only this function, so the calling test goes on and may find tool_
  // empty.
  ASSERT_TRUE(context_.Valid());
  PrepareTestApplication(app_);
  ASSERT_EQ(app_.Init(), 0);
  rig_ = std::make_unique<HeadsetRig>("HTC", app_.GetCore(), app_.GetToolchain());
  rig_->PoseHand(true, glm::vec3(0.3f, 0.0f, 1.1f));
  rig_->Start();
  OpenCube();
  tool_ = app_.GetToolchain()->EquipTool(tool);
  ASSERT_TRUE(tool_);
  ASSERT_EQ(tool_->GetName(), tool);
}

void AnnotationToolApplication::TearDown() {
  tool_.reset();
  rig_.reset();
  app_.Free();
}

void AnnotationToolApplication::OpenCube() {
  auto* project = new VoxelProject(app_.GetCore());
  project->Init();
  // The counter gives each call its own project name: cube1, then cube2.
  project->OpenProjectFile(ConvertGreyCubeProject(folder_.Path(), "cube" + std::to_string(++cubes_), 1).c_str(),
                           false, false);
  app_.GetCore()->SetProject(project);
  project_ = project;
}

void AnnotationToolApplication::Act(const std::string& action, const std::string& argument, bool state) {
  NQ::BasicEvents::GUIAction event;
  event.action = action;
  event.argument = argument;
  event.state = state;
  tool_->GetMenuHandler()->OnEvent(event);
}

void AnnotationToolApplication::Press(const std::string& option) {
  NQ::BasicEvents::GUIAction press;
  press.action = option;
  app_.GetCore()->GetEventManager()->Publish(press, VirtualDisplay::GetMask(VirtualDisplay::kPrompt));
  for (int i = 0; i < 5; ++i) TaskManager::GetInstance().Update();
}

std::string AnnotationToolApplication::PromptText(const char* label) const {
  GUIElement* const prompt = app_.GetCore()->GetMenuStateMachine()->GetPromptRoot();
  // A missing page, a missing child and a child that is not a Label all end in the same fallback
  // text.
  auto* const found = prompt != nullptr ? dynamic_cast<Label*>(prompt->FindChild(label)) : nullptr;
  return found != nullptr ? found->GetText() : "<no prompt>";
}

}  // namespace testing_support
