/*
 * Keeps a row of labelled tick children spaced to suit duration, base width and zoom, and turns
 * cursor places into times in milliseconds for a callback. The setters for those three inputs meet
 * in RebuildTicks, which replaces the ticks only when their step or the duration changes. A cursor
 * move stores a time per cursor; a press reads that stored time and starts a scrub, during which
 * further moves by the same cursor report.
 */
#include "nqframework/nqgui/guitimeline.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqmaterials/nqmateriallibrary.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"

using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;

namespace {

constexpr float kSecondsPerTickAtRest = 30.0f;
constexpr float kTickShrink = 0.95f;
// Beyond this many width units per second there is a tick every second
// anyway; it also keeps a zero duration from overflowing the count.
constexpr double kDensityLimit = 1000.0;
constexpr const char* kTickMark = "tickMark";
constexpr const char* kTickFont = "Minimum";

}  // namespace

TickPlan PlanTicks(int durationMs, float baseWidth, float zoom) {
  // In double precision, so that a width of exactly 67 units a second is
  // not read as 66.99999.
  const double seconds = durationMs * 0.001;
  const double density = seconds > 0.0 ? std::min(baseWidth * static_cast<double>(zoom) / seconds, kDensityLimit) : 0.0;
  const auto n = static_cast<int>(density);
  // The wanted spacing in seconds shrinks by 5% per unit of density: 5 units a second give 30 *
  // 0.774, rounded up to 24. From 67 on it is 1.
  const int ticks = static_cast<int>(std::ceil(kSecondsPerTickAtRest * std::pow(kTickShrink, static_cast<float>(n))));
  TickPlan plan;
  plan.end = static_cast<int>(seconds);
  // The number of whole intervals that fit. If `end` is shorter than the spacing, k is 0, and step
  // and first both become `end`, so no tick is drawn.
  const int k = plan.end / std::max(ticks, 1);
  plan.step = std::max(plan.end / std::max(k, 1), 1);
  const int remainder = plan.end % std::max(k, 1);
  // Splits the seconds left over between both ends. For 103 s and a spacing of 24, k is 4, step 25
  // and remainder 3, so first is 14 and the ticks fall at 14, 39, 64 and 89, with 14 s free on
  // either side.
  plan.first = remainder != 0 ? (remainder + plan.step + 1) / 2 : plan.step;
  return plan;
}

std::unique_ptr<GUIElement> Timeline::CloneSelf() const { return std::unique_ptr<GUIElement>(new Timeline(*this)); }

void Timeline::SetViewRect(glm::vec2 topLeft, glm::vec2 bottomRight) {
  m_viewTopLeft = topLeft;
  m_viewBottomRight = bottomRight;
}

void Timeline::SetDuration(int durationMs) {
  const bool changed = durationMs != m_durationMs;
  m_durationMs = durationMs;
  RebuildTicks(changed);
}

void Timeline::SetBaseWidth(float width) {
  m_baseWidth = width;
  RebuildTicks(false);
}

void Timeline::SetZoom(float zoom) {
  m_zoom = zoom;
  RebuildTicks(false);
  for (GUIAnchor anchor : m_anchors) {
    if (anchor.kind != kAnchorWidth) continue;
    // The loop must stop after this call, since it may alter the m_anchors being walked.
    SetAnchor(kAnchorWidth, anchor.unit, zoom * m_baseWidth);
    break;
  }
}

std::unique_ptr<GUIElement> Timeline::MakeTick(int second, float seconds) const {
  // The name has to contain kTickMark, by which RebuildTicks finds old ticks to remove.
  const std::string name = m_name + "_tickMark_" + std::to_string(second);
  // A copy of the timeline's own proxy keeps its colour as it is stored.
  NQ::RenderProxy proxy = m_renderProxy;
  auto mesh = std::make_shared<NQ::GeneratedMesh>();
  mesh->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  proxy.SetMesh(std::move(mesh));
  NQ::Shader* program = NQ::ShaderManager::GetInstance().GetShader("Sprite.fs", "Sprite.vs", "");
  proxy.SetMaterial(NQ::MaterialLibrary::GetInstance().CreateMaterial(name + "_material", program)->CreateInstance(name));

  auto tick = std::make_unique<GUIElement>();
  tick->SetRenderProxy(proxy);
  tick->SetName(name);
  tick->AddAnchor(kAnchorWidth, kUnitPoints, 3.0f);
  tick->AddAnchor(kAnchorHeight, kUnitPercent, 30.0f);
  tick->AddAnchor(kAnchorTop, kUnitPercent, 35.0f);
  // As a percentage the place stays right when the width changes, so zooming needs new ticks only
  // for a new step.
  tick->AddAnchor(kAnchorLeft, kUnitPercent, 100.0f * static_cast<float>(second) / seconds);

  auto label = std::make_unique<Label>();
  label->SetName(name + "_label");
  label->SetText(" " + std::to_string(second) + " ");
  if (TextEngine::GetInstance().IsInitialised()) label->SetFontIndex(TextEngine::GetInstance().GetFontIndex(kTickFont));
  label->SetFlags(Label::kBottom);
  label->AddAnchor(kAnchorLeft, kUnitPoints, -7.5f);
  label->AddAnchor(kAnchorTop, kUnitPoints, -7.5f);
  label->AddAnchor(kAnchorWidth, kUnitAbsolute, 0.0f);
  label->AddAnchor(kAnchorHeight, kUnitAbsolute, 0.0f);
  tick->AddChild(std::move(label));
  return tick;
}

void Timeline::RebuildTicks(bool force) {
  // A negative input leaves the present ticks alone. A duration of 0 passes, and the loop below
  // then adds none.
  if (m_baseWidth < 0.0f || m_durationMs < 0 || m_zoom < 0.0f) return;
  const TickPlan plan = PlanTicks(m_durationMs, m_baseWidth, m_zoom);
  // A new duration has to force the rebuild even at an equal step, because tick places are shares
  // of the duration.
  if (plan.step == m_tickStep && !force) return;
  m_ticksRebuilt = true;
  ForEachChild([this](GUIElement* child) {
    if (child->GetName().find(kTickMark) != std::string::npos) RemoveChild(child);
  });
  m_tickStep = plan.step;
  const float seconds = static_cast<float>(m_durationMs) * 0.001f;
  for (int second = plan.first; second < plan.end; second += plan.step) AddChild(MakeTick(second, seconds));
}

void Timeline::OnEvent(const GUICursorMove& move) {
  if (!KnownCursor(move.cursor)) return;
  int& time = m_cursorTimeMs[static_cast<size_t>(move.cursor)];
  // The horizontal test uses the visible rectangle, so parts of the timeline scrolled out of view
  // do not react.
  const bool inside = move.y > m_center.y - m_halfSize.y && move.y < m_center.y + m_halfSize.y &&
                      move.x > m_viewTopLeft.x && move.x < m_viewBottomRight.x;
  if (!inside) {
    // Marks the cursor as outside. m_scrubbing stays set, so a scrub goes on when the cursor
    // returns.
    time = -1;
    return;
  }
  const float fromLeft = move.x - m_center.x + m_halfSize.x;
  // With a half width of 200 and 60000 ms, a cursor 100 from the left edge gives 100 * 60000 * 0.5
  // / 200 = 15000.
  time = m_halfSize.x > 0.0f ? static_cast<int>(fromLeft * static_cast<float>(m_durationMs) * 0.5f / m_halfSize.x) : 0;
  if (m_scrubbing && m_scrubCursor == move.cursor && m_callback) m_callback(time);
}

void Timeline::OnEvent(const GUICursorButton& button) {
  if (!KnownCursor(button.cursor)) return;
  const int time = m_cursorTimeMs[static_cast<size_t>(button.cursor)];
  // A release by either cursor ends the scrub, as does a press whose stored time is 0 or the
  // outside mark -1.
  if (!button.pressed || time <= 0) {
    m_scrubbing = false;
    return;
  }
  m_scrubbing = true;
  m_scrubCursor = button.cursor;
  // Reports at once, so a press without any further move still takes effect.
  if (m_callback) m_callback(time);
}
