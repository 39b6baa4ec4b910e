/*
 * Builds a complete Core for each test on top of one GL context shared by the suite, and drives
 * its menus without a window or real input. Actions are published to the event manager and
 * followed by a frame, so a test sees the menus after they have reacted. Lookups go through the
 * front state's GUI tree and therefore follow whichever state was pushed last. Setup puts the user
 * folders, archive and settings in place before the Core, and teardown releases them in reverse
 * once queued tasks are done.
 */
#include "menustates/mainmenufixture.h"

#include <epoxy/gl.h>

#include <fstream>

#include <glm/gtc/matrix_transform.hpp>

#include "configsettings/configmanager.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqshader/nqshader.h"
#include "taskmanager/taskmanager.h"
#include "virtualdisplay/virtualdisplay.h"

namespace main_menu_test {

// Set between SetUpTestSuite and TearDownTestSuite; the tests of a suite borrow it and must not
// delete it.
testing_support::HiddenGLContext* MainMenuFixture::s_context = nullptr;

void MainMenuFixture::SetUpTestSuite() { s_context = new testing_support::HiddenGLContext; }

void MainMenuFixture::TearDownTestSuite() {
  // Tasks still running are allowed to finish while the context exists.
  TaskManager::GetInstance().WaitForAll();
  delete s_context;
  s_context = nullptr;
}

void MainMenuFixture::SetUp() {
  ASSERT_TRUE(s_context->Valid());
  folders_ = std::make_unique<testing_support::RedirectedUserFolders>();
  archive_ = testing_support::MountTestDataArchive();
  ASSERT_NE(archive_, nullptr);
  NQ::Shader::ResetCurrentProgram();
  testing_support::UseArchiveResourceFolders();
  // These settings are reached through static calls rather than through a Core, so a value set by
  // one test could carry over to the next. They are reset before the Core is built.
  for (const char* setting : {MainMenuState::kGridSetting, MainMenuState::kPresentationsSetting}) {
    ConfigManager::SetBoolVariable(setting, false);
  }
  ConfigManager::SetStringVariable(MainMenuState::kKeywordsSetting, "");
  core_ = std::make_unique<Core>(glm::ivec2(96, 96), true, false);
  Machine().PushState(IState::kIdleState);
}

void MainMenuFixture::TearDown() {
  // An ASSERT that fails early in SetUp leaves no Core, and TearDown still runs.
  if (core_ != nullptr) {
    Machine().Reset();
    // Completions run while the Core they may refer to is still alive; the second RunTasks below
    // picks up whatever its destruction queued.
    RunTasks();
    core_.reset();
  }
  RunTasks();
  GUILoader::GetInstance().SetRootPath("");
  archive_.reset();
  folders_.reset();
}

MenuStateMachine& MainMenuFixture::Machine() const { return *core_->GetMenuStateMachine(); }

VirtualDisplay& MainMenuFixture::Display() const { return *core_->GetVirtualDisplay(); }

VolumeLibrary::LibraryEntry MainMenuFixture::AddProject(const std::string& name, const std::string& folder,
                                                        const std::string& thumbnail, const std::string& path) {
  VolumeLibrary::LibraryEntry entry;
  entry.name = name;
  entry.displayPath = folder;
  entry.thumbnail = thumbnail;
  entry.path = path;
  // Without a path, a small file is written to the test's temporary folder. A given path is used
  // as it stands and no file is created for it.
  if (entry.path.empty()) {
    entry.path = (projects_.Path() / (name + ".vqg")).string();
    std::ofstream(entry.path) << "stand-in";
  }
  core_->GetVolumeLibrary()->PutEntry(entry, "", false);
  return entry;
}

MainMenuState& MainMenuFixture::PushMainMenu() {
  menu_ = dynamic_cast<MainMenuState*>(Machine().PushState(IState::kMainMenuState));
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function has to
  // return a reference.
  EXPECT_NE(menu_, nullptr);
  Frame();
  return *menu_;
}

void MainMenuFixture::Act(const std::string& action, const std::string& argument) {
  NQ::BasicEvents::GUIAction event;
  event.action = action;
  event.argument = argument;
  event.inProgress = false;
  core_->GetEventManager()->Publish(event, MenuStateMachine::kMenuEventMask);
  Frame();
}

void MainMenuFixture::Frame() { Machine().OnTick(0.016f); }

void MainMenuFixture::RunTasks() {
  // Waiting comes first so that Update finds the finished tasks; the other way round, their
  // completions would be left for a later call.
  TaskManager::GetInstance().WaitForAll();
  TaskManager::GetInstance().Update();
}

// Gives null when there is no front state, no GUI root or no such element. A menu covered by
// another state is not searched.
GUIElement* MainMenuFixture::Element(const std::string& name) const {
  const IState* front = Machine().GetFrontState();
  GUIElement* root = front != nullptr ? front->GetGUIRoot() : nullptr;
  return root != nullptr ? root->FindChild(name) : nullptr;
}

GUIElement* MainMenuFixture::Entry(const std::string& name) const {
  GUIElement* list = Element("ScrollList");
  return list != nullptr ? list->FindChild(name) : nullptr;
}

std::string MainMenuFixture::LabelText(GUIElement* element) const {
  const auto* label = dynamic_cast<const Label*>(element);
  // The marker text makes a missing or differently typed element fail a text comparison readably
  // instead of crashing.
  return label != nullptr ? label->GetText() : "<no label>";
}

testing_support::GLPixels MainMenuFixture::Draw() {
  // The target is created by the first Draw of a test and reused by later ones.
  if (target_.GetId() == NQ::FBO::kNoFramebuffer) {
    EXPECT_EQ(target_.Init(kTargetWidth, kTargetHeight, false, false, true, false), 0);
  }
  target_.Bind();
  glViewport(0, 0, kTargetWidth, kTargetHeight);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  GUIElement* root = Machine().GetFrontState()->GetGUIRoot();
  const GUIViewport viewport = Display().GetSurface(VirtualDisplay::kMenuView);
  // Laying out here brings the element centres up to date for Click and PixelOf.
  root->Layout(viewport, 0.0f, true);
  // The GL state is set explicitly because the shared context may still carry settings from
  // earlier drawing.
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  root->Draw(glm::ortho(-viewport.aspect, viewport.aspect, -1.0f, 1.0f, -1.0f, 1.0f), true);
  glDisable(GL_BLEND);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const testing_support::GLPixels pixels = testing_support::GLPixels::OfFramebuffer(target_.GetId(), kTargetWidth,
                                                                                    kTargetHeight);
  target_.Unbind();
  return pixels;
}

// Maps layout coordinates to pixels with the same ranges as Draw's projection. A centre at (0, 0)
// gives 751.5 and 512, truncated to (751, 512). Rows count from the bottom, as in GL, so y = -1 is
// row 0.
glm::ivec2 MainMenuFixture::PixelOf(const GUIElement& element) const {
  const float aspect = Display().GetSurface(VirtualDisplay::kMenuView).aspect;
  const glm::vec2 centre = element.GetCenter();
  return {static_cast<int>((centre.x + aspect) / (2.0f * aspect) * kTargetWidth),
          static_cast<int>((centre.y + 1.0f) * 0.5f * kTargetHeight)};
}

}  // namespace main_menu_test
