#pragma once
// PromptMachineTest: a menu state machine on a display of its own, under a
// hidden GL context with the packed data archive mounted (the prompt
// layouts, the palette and the fonts), with helpers to read the prompt
// tree, press its buttons as the display would and run the task manager's
// completions and main-thread jobs.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/basicevents.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "support/dataarchive.h"
#include "support/glcontext.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace prompt_test {

using VD = VirtualDisplay;

class PromptMachineTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }
  static void TearDownTestSuite() {
    delete s_context;
    s_context = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_context->Valid());
    archive_ = testing_support::MountTestDataArchive();
    ASSERT_NE(archive_, nullptr);
    NQ::Shader::ResetCurrentProgram();
    testing_support::UseArchiveResourceFolders();
    Core::LoadFontStyles();
    display_.Init(nullptr, nullptr, 2, 2, glm::vec2(1.175f, 0.4f), 0.5f, glm::ivec2(0));
    machine_ = std::make_unique<MenuStateMachine>(&display_);
    machine_->InjectServices(nullptr, &events_, nullptr);
    // The root state: the machine's tick (and the prompt timer in it) runs
    // with a state on the stack.
    machine_->PushState(IState::kIdleState);
  }
  void TearDown() override {
    machine_.reset();
    TaskManager::GetInstance().Update();
    GUILoader::GetInstance().SetRootPath("");
    NQ::Shader::ResetCurrentProgram();
  }

  GUIElement* Element(const std::string& name) const {
    GUIElement* root = machine_->GetPromptRoot();
    return root != nullptr ? root->FindChild(name) : nullptr;
  }
  std::string Text(const std::string& name) const {
    const auto* label = dynamic_cast<const Label*>(Element(name));
    return label != nullptr ? label->GetText() : "<no label " + name + ">";
  }
  bool Shown(const std::string& name) const {
    const GUIElement* element = Element(name);
    return element != nullptr && element->IsVisible();
  }
  bool Interactive(const std::string& name) const {
    const auto* widget = dynamic_cast<const GUIWidget*>(Element(name));
    return widget != nullptr && widget->IsActive();
  }
  // The value of the element's first anchor of `kind`; -1 without one.
  float Anchor(const std::string& name, int32_t kind) const {
    if (const GUIElement* element = Element(name)) {
      for (const GUIAnchor& anchor : element->GetAnchors()) {
        if (anchor.kind == kind) return anchor.value;
      }
    }
    return -1.0f;
  }
  // What a button of the prompt view sends when it is clicked.
  void Press(const std::string& action) {
    NQ::BasicEvents::GUIAction event;
    event.action = action;
    events_.Publish(event, VD::GetMask(VD::kPrompt));
  }
  bool PromptOpen() const { return display_.IsViewVisible(VD::kPrompt); }
  // Completions (the prompt's placement, transcriptions) and jobs run.
  void RunTasks() { TaskManager::GetInstance().Update(); }
  // The placement is a task of the pool: waiting for the pool, not for a
  // time, keeps a loaded machine from failing the test.
  bool WaitForPlacement() {
    TaskManager::GetInstance().WaitForAll();
    RunTasks();
    return !display_.IsPromptReplacementPending();
  }

  static inline testing_support::HiddenGLContext* s_context = nullptr;
  std::unique_ptr<testing_support::ScopedMount> archive_;
  NQ::EventManager events_;
  VirtualDisplay display_;
  std::unique_ptr<MenuStateMachine> machine_;
};

}  // namespace prompt_test
