/*
 * Text and picture are made in two steps: Update looks up the current colour's count in the
 * project's counting manager and renders the readout's image, and DrawQueue puts that image on the
 * display node found when the controller model was loaded. Init has to run before the first
 * Update.
 */
#include "toolchain/components/countingtool/countingtoolscene.h"

#include "core.h"
#include "foundation/countingpointmanager/manager/countingpointmanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kCountingReadoutFont = "Regular";

}  // namespace

void CountingToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_readout.Init();
}

// Only one step back is kept: after SetColor(3) and SetColor(7), RestoreColor gives 3, but a
// second SetColor(7) makes the remembered colour 7 too.
void CountingToolScene::SetColor(int color) {
  m_previousColor = m_color;
  m_color = color;
}

std::vector<ReadoutLine> CountingToolScene::ReadoutLines(int color, int count) {
  if (color == kEraserColor) return {{"<c#aa2222ff>ERASER MODE</c>", kCountingReadoutFont, {10.0f, 30.0f}}};
  return {{"<c#a0a010ff>Color:</c> " + CountingPointManager::GetColorNameByID(color), kCountingReadoutFont,
           {10.0f, 30.0f}},
          {"<c#a0a010ff>Count:</c> " + std::to_string(count), kCountingReadoutFont, {10.0f, 60.0f}}};
}

void CountingToolScene::Update(float) {
  const Core* const core = GetTool()->GetCore();
  const VoxelProject* const project = core != nullptr ? core->GetCurrentProject() : nullptr;
  if (project == nullptr) return;
  int count = 0;
  if (const CountingPointManager* const manager = project->GetCountingPointManager()) {
    const std::map<int, int> counts = manager->GetCountMap();
    const auto found = counts.find(GetColor());
    // A colour missing from the map reads as 0 points.
    if (found != counts.end()) count = found->second;
  }
  m_readout.Render(ReadoutLines(GetColor(), count));
}

void CountingToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  // The search runs on the model just loaded, so it has to follow the load.
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void CountingToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  SetHighlighted(false);
  Draw(GetDescription(), GetTool()->GetController(), queue, camera);
  queue.Draw(camera);
  m_readout.DrawDisplay(camera);
}
