/*
 * Carries out what the exercise kinds have in common, by way of one ExerciseServices object that
 * Attach() or the first Services() call obtains. Buttons are created once and then placed and
 * drawn again on each draw call, so that they follow the head. Some methods work in pairs:
 * OpenMenuPage() fills the CoveredMenu that CloseMenuPage() puts back, StartInProjectWith() takes
 * the menu button and a tool slot that GiveBackFirstHand() returns, and OpenExerciseProject() sets
 * the flag that ShowUnavailableProject() reads.
 */
#include "foundation/learningmodules/sceneexercise.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "interactiveobject/interactivepoint.h"
#include "nqframework/nqbase/nqlog.h"

namespace {

constexpr float kButtonForward = -0.4f;
constexpr float kActiveButtonScale = 0.9f;
constexpr float kIdleButtonScale = 0.8f;
constexpr float kButtonLabelVertexSize = 0.0005f;
// The slot the exercise's own tool takes on the first hand.
constexpr size_t kExerciseToolSlot = 2;
const glm::vec4 kActiveButtonColour(0.0f, 1.0f, 0.0f, 0.275f);
const glm::vec2 kPromptOffset(0.0f, 0.1f);

}  // namespace

void SceneExercise::Attach(Core* owner) {
  m_owner = owner;
  m_services = ExerciseServices::For(owner);
}

// An exercise used before Init() asks with whatever owner it was constructed with, possibly null.
// A later Attach() replaces the services taken that way.
ExerciseServices& SceneExercise::Services() const {
  if (m_services == nullptr) m_services = ExerciseServices::For(m_owner);
  return *m_services;
}

void SceneExercise::ShowPrompt() { Services().ShowHeadUpText(GetPrompt(), kPromptDurationMs, kPromptOffset, false); }

ExerciseServices::Label SceneExercise::MakeLabelTexture(const std::string& text) { return Services().MakeLabel(text); }

std::shared_ptr<InteractivePoint> SceneExercise::CreateExerciseButton(std::function<void()> onClick,
                                                                      const std::string& scene) {
  auto button = std::make_shared<InteractivePoint>();
  button->SetRadius(kButtonPickRadius);
  button->m_enabled = true;
  button->SetOnClick(std::move(onClick));
  Services().AddSceneObject(scene, button);
  return button;
}

void SceneExercise::DrawExerciseButton(InteractivePoint& button, const ExerciseServices::Label& label) {
  DrawExerciseButton(button, label, ButtonPlacement());
}

void SceneExercise::DrawExerciseButton(InteractivePoint& button, const ExerciseServices::Label& label,
                                       const ButtonPlacement& placement) {
  const glm::mat4 head = Services().GetHeadMatrix();
  const glm::vec3 up(head[1]);
  const glm::vec3 forward(head[2]);
  // `forward` keeps any scale of the head matrix while `ahead` is cut to length 1. The 0.4 step is
  // therefore a fixed distance, whereas the `down` and `back` offsets grow with that scale. A zero
  // axis stays zero instead of being divided by its length.
  const float length = glm::length(forward);
  const glm::vec3 ahead = length > 0.0f ? forward / length : forward;
  // With an unrotated, unscaled head and the default placement this gives the head position plus
  // (0, -0.16, -0.45): -0.4 and -0.05 add up along z, and negative z is in front.
  const glm::vec3 position =
      Services().GetHeadPosition() + kButtonForward * ahead + placement.down * up + placement.back * forward;
  // The button itself moves to the point where the sphere is drawn, so that picking matches what
  // is seen. Its pick radius stays the one set at creation; the 0.8 and 0.9 scales change the
  // drawn sphere only.
  button.SetTransform(glm::mat4(1.0f), position);
  const bool active = button.m_hoveredByFirstHand || button.m_hoveredBySecondHand || button.m_grabbed;
  const float scale = active ? kActiveButtonScale : kIdleButtonScale;
  Services().DrawSphere(glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(scale)),
                        active ? kActiveButtonColour : placement.idleColour);
  Services().DrawBillboard(position, label, kButtonLabelVertexSize);
}

void SceneExercise::OpenMenuPage(int page, CoveredMenu& covered) {
  ExerciseServices& services = Services();
  // A second call while the page is up must leave `covered` alone, or it would save the page's own
  // state over that of the menu beneath.
  if (services.GetFrontMenu() == page) return;
  services.PushMenu(page);
  covered.menuOpen = services.IsMenuOpen();
  services.SetIsMenuOpen(true);
  for (int view = 0; view < ExerciseServices::kMenuViewCount; ++view) {
    // Each view is saved before it is changed; the other way round, CloseMenuPage() would bring
    // back view 0 alone.
    covered.views[view] = services.IsViewVisible(view);
    services.SetViewVisible(view, view == 0);
  }
}

void SceneExercise::CloseMenuPage(int page, const CoveredMenu& covered) {
  ExerciseServices& services = Services();
  // Closed already (answered, then stopped or stepped back from), or never
  // opened: the front menu is someone else's.
  if (services.GetFrontMenu() != page) return;
  services.PopMenu();
  services.SetIsMenuOpen(covered.menuOpen);
  for (int view = 0; view < ExerciseServices::kMenuViewCount; ++view) services.SetViewVisible(view, covered.views[view]);
}

void SceneExercise::OpenExerciseProject() {
  // Cleared before the early return, so that a failure from an earlier start does not outlive a
  // change to a project that is current or to no project at all.
  m_projectUnavailable = false;
  if (m_projectName.empty() || Services().GetCurrentProjectName() == m_projectName) return;
  if (Services().OpenProjectOfCard(m_projectName)) return;
  m_projectUnavailable = true;
  LOG_WARNING("The exercise's project \"%s\" cannot open: the project library has no project of that name",
              m_projectName.c_str());
}

bool SceneExercise::ShowUnavailableProject() {
  if (!m_projectUnavailable) return false;
  Services().ShowHeadUpText(UnavailableProjectText(m_projectName), kPromptDurationMs, kPromptOffset, false);
  return true;
}

std::string SceneExercise::UnavailableProjectText(const std::string& projectName) {
  return "The project <b>" + projectName +
         "</b> of this exercise is not in the project library.\nTo skip the exercise, press the  <b>></b>  button.";
}

void SceneExercise::ResetToolbars() {
  for (bool right : {true, false}) {
    Services().ShowToolInSlot(right, 1, "CutplaneTool");
    Services().ShowToolInSlot(right, 0, "transformTool");
  }
}

// Carries on when the project cannot open: the tools are still handed out and the menu button is
// still disabled, so GiveBackFirstHand() is due in either case. The reset touches slots 0 and 1
// only and leaves slot 2 to `tool`.
void SceneExercise::StartInProjectWith(const std::string& tool) {
  m_started = true;
  OpenExerciseProject();
  ResetToolbars();
  Services().ShowToolInSlot(true, kExerciseToolSlot, tool);
  if (Services().IsMenuOpen()) Services().PressMenuButton();
  Services().SetMenuButtonEnabled(false);
}

void SceneExercise::GiveBackFirstHand() {
  Services().SetMenuButtonEnabled(true);
  Services().ShowToolInSlot(true, kExerciseToolSlot, "None");
  Services().SelectToolSlot(true, 0);
}

void SceneExercise::ApplyWorldState(const NarrationIndexEntry& snapshot) { Services().ApplyWorldState(snapshot); }

// Replaces the stored fields only. The results and the wrapped prompt still show the old values
// until Init() derives them again.
void SceneExercise::LoadPromptRecord(const PromptExerciseRecord& record, int32_t& version) {
  version = record.version;
  m_prompt = record.prompt;
  m_explanation = record.explanation;
  m_possiblePoints = record.possiblePoints;
}
