#include "toolchain/components/measuringtool/measuringtoolscene.h"

#include <cstdio>
#include <string>

#include "core.h"
#include "toolchain/tool.h"

namespace {

constexpr const char* kMeasuringReadoutFont = "Regular";

std::string MeasuringValueLine(const char* name, float value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s: <c#a0a010ff>%1.2f</c>", name, value);
  return text;
}

}  // namespace

void MeasuringToolScene::Init(const pugi::xml_node& element) {
  DefaultToolScene::Init(element);
  m_readout.Init();
  m_mode = kDistanceMode;
}

std::vector<ReadoutLine> MeasuringToolScene::ReadoutLines(bool hasProject, int mode, float local, float total,
                                                          float angle) {
  if (!hasProject) return {{"<c#ff0000ff>Load Project</c>", kMeasuringReadoutFont, {10.0f, 30.0f}}};
  if (mode == kAngleMode) {
    return {{"<c#00ff00ff>Angle Mode</c>", kMeasuringReadoutFont, {10.0f, 20.0f}},
            {MeasuringValueLine("Angle", angle), kMeasuringReadoutFont, {10.0f, 45.0f}}};
  }
  return {{"<c#00ff00ff>Distance Mode</c>", kMeasuringReadoutFont, {10.0f, 20.0f}},
          {MeasuringValueLine("Local", local), kMeasuringReadoutFont, {10.0f, 45.0f}},
          {MeasuringValueLine("Total", total), kMeasuringReadoutFont, {10.0f, 65.0f}}};
}

void MeasuringToolScene::Update(float) {
  const Core* const core = GetTool()->GetCore();
  const bool hasProject = core != nullptr && core->GetCurrentProject() != nullptr;
  m_readout.Render(ReadoutLines(hasProject, m_mode, m_localDistance, m_totalDistance, m_angle));
}

void MeasuringToolScene::LoadControllerModel(bool isRight) {
  DefaultToolScene::LoadControllerModel(isRight);
  m_readout.FindDisplayNode(GetControllerModel().get());
}

void MeasuringToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  DefaultToolScene::DrawQueue(queue, camera);
  m_readout.DrawDisplay(camera);
}
