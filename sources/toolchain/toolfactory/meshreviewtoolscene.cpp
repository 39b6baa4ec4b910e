/*
 * Keeps the review colour and action and writes them to the controller's readout. Update renders
 * the text for the current values, and DrawQueue later draws the result on the display node that
 * LoadControllerModel located.
 */
#include "toolchain/toolfactory/meshreviewtoolscene.h"

#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kReviewReadoutFont = "Small";
// The readout draws a line's glyphs some 30 points below the position it is
// given, so a second line at 60 would fall off the 75-pixel display; these
// keep both lines on it.
const glm::vec2 kReviewActionLine(10.0f, 12.0f);
const glm::vec2 kReviewColorLine(10.0f, 35.0f);
// Indexed by the action number, so the order matters.
constexpr const char* kReviewActionNames[] = {"Count", "Delete", "Move", "Change"};
constexpr int kReviewActionCount = static_cast<int>(sizeof(kReviewActionNames) / sizeof(kReviewActionNames[0]));

}  // namespace

void MeshReviewToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_readout.Init();
}

std::vector<ReadoutLine> MeshReviewToolScene::ReadoutLines(int action, int color) {
  // An action outside the table gives an empty name instead of reading past its end.
  const char* const name = action >= 0 && action < kReviewActionCount ? kReviewActionNames[action] : "";
  std::vector<ReadoutLine> lines{{"Action: <c#a0a010ff>" + std::string(name) + "</c>", kReviewReadoutFont, kReviewActionLine}};
  // The eraser is handled here and not looked up by name, because it is a mode of this scene and
  // not a point colour.
  if (color == kEraserColor)
    lines.push_back({"<c#aa2222ff>ERASER MODE</c>", kReviewReadoutFont, kReviewColorLine});
  else
    lines.push_back({"Color: <c#a0a010ff>" + CountingPointManager::GetColorNameByID(color) + "</c>", kReviewReadoutFont,
                     kReviewColorLine});
  return lines;
}

void MeshReviewToolScene::Update(float) {
  const Core* const core = GetTool()->GetCore();
  if (core == nullptr || core->GetCurrentProject() == nullptr) return;
  m_readout.Render(ReadoutLines(m_actionIndex, GetColorIndex()));
}

void MeshReviewToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // Needs the model that the base class has just loaded; every reload must search again, as the
  // old node belongs to the old model.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void MeshReviewToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  SetHighlighted(false);
  Draw(GetDescription(), GetTool()->GetController(), queue, camera);
  queue.Draw(camera);
  // Drawn after the queue, so the controller's model is already in place.
  m_readout.DrawDisplay(camera);
}
