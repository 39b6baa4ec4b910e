/*
 * Routes spoken rendering commands and carries out those on thresholds and windows. A command is
 * checked in steps: a project, the needed words, a usable number, then the slider kind and the
 * render, and the first failure gives the reply and ends it. A negative scope channel means the
 * whole volume, whose two bounds share one slider; a single channel has its bounds in a Low and a
 * High slider. Adjusting steps the stored slider values, while setting goes through the sliders'
 * effective values. Both keep the lower bound at or below the upper one.
 */
#include "sphinxvoicecontroller/visualizationvoicecommandhandler.h"

#include <algorithm>
#include <utility>

#include "core.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "projects/voxelproject/voxelproject.h"
#include "sphinxvoicecontroller/voicepattern.h"
#include "sphinxvoicecontroller/voicewordrules.h"

namespace VoiceCmd {

using VisualHandler = VisualizationVoiceCommandHandler;

// Token numbers: 1 switch verb, 2 strict switch verb, 3 direction,
// 4 channel number, 5 number, 6 percentage, 7 bound, 8 scope, 9 render mode,
// 10 slider kind, 11 display property, 12 mask display option.
const std::vector<VoiceCommandHandler::Route<VisualHandler>>& VisualHandler::Routes() {
  // Some patterns overlap: "set the lower threshold to 45" fits the "set" row and also the plain
  // "threshold|window" row, and "masked voxels" lies close to "masks?". The narrower rows stand
  // before the general ones; keep that order when adding a row.
  static const std::vector<Route<VisualHandler>> routes = {
      {8, "channel", {1, 4}, &VisualHandler::SwitchChannel},
      {5, "set.*(threshold|window)", {8, 7, 10, 5}, &VisualHandler::SetThresholdWindow},
      {4, "set.*(brightness|contrast|quality|opacity)", {8, 11, 5}, &VisualHandler::SetDisplayProperty},
      {1, "masked voxels|unmasked voxels|mask colors|threshold masks|thresholded masks", {1, 12},
       &VisualHandler::SwitchMaskDisplay},
      {2, "masks?|mask data|mask layer", {1}, &VisualHandler::SwitchMaskData},
      {19, "absorption|max(?:imum)? projection|surface|average|(?:gradient|value|depth) map", {2, 9},
       &VisualHandler::SwitchRenderMode},
      {3, "auto(?:matic)?(?:-| )?(window|threshold)", {10}, &VisualHandler::HandleAutoWindowThreshold},
      {7, "threshold|window", {3, 8, 7, 10, 6}, &VisualHandler::AdjustThresholdWindow},
      {6, "brightness|contrast|quality|opacity", {3, 11, 8, 6}, &VisualHandler::AdjustDisplayProperty},
  };
  return routes;
}

VisualHandler::VisualizationVoiceCommandHandler(Core* core) : VoiceCommandHandler(core) { RegisterRoutes(Routes()); }

// The refresh is asked for after Serve, so the menu is rebuilt from the values the command has
// just left.
void VisualHandler::OnEvent(const VoiceCommandEvent& event) {
  Serve(*this, Routes(), event);
  RequestActionMenuRefresh();
}

// True means stop: the reply is already shown. Methods that get past this check use Project()
// without testing it again.
bool VisualHandler::ReportMissingProject() const {
  if (Project() != nullptr) return false;
  ShowVoiceMessage("Open a project to change a visualization setting");
  return true;
}

// Asked from Core at each call and never stored, so a project closed between two commands leaves
// no stale pointer here.
VoxelProject* VisualHandler::Project() const { return GetCore()->GetCurrentProject(); }

// Each link may be absent: no project, no render schemes or no current render all give null.
RenderSchemes::Render* VisualHandler::CurrentRender() const {
  VoxelProject* const project = Project();
  RenderSchemes* const schemes = project != nullptr ? project->GetRenderSchemes() : nullptr;
  return schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
}

// Does nothing unless the front menu state is the project's base state; a menu lying further back
// is left alone.
void VisualHandler::RequestActionMenuRefresh() const {
  MenuStateMachine* const menus = GetCore()->GetMenuStateMachine();
  IState* const front = menus != nullptr ? menus->GetFrontState() : nullptr;
  if (front == nullptr || front->GetID() != IState::kProjectBaseState) return;
  // The ID alone does not prove the class, so the cast decides; a base state of another class is
  // skipped.
  if (auto* actions = dynamic_cast<DenseVoxelActionMenuState*>(front)) actions->RequestRefresh();
}

void VisualHandler::ShowInactive(const std::string& slider) const { ShowVoiceMessage(slider + " is inactive"); }

// The kind is read first because the inactive reply needs its slider name. `kind` is overwritten
// even when null is returned, so callers use it only with a non-null render.
RenderSchemes::Render* VisualHandler::RenderWithKind(const std::string& spokenKind, bool upper, SliderKind& kind) const {
  kind = ReadSliderKind(spokenKind, upper);
  if (!kind.valid) {
    ReportInvalidSliderName();
    return nullptr;
  }
  Render* const render = CurrentRender();
  if (render == nullptr) ShowInactive(kind.slider);
  return render;
}

// Both pointers are written even on failure, and one of them may then be set; use them only after
// true. With both sliders missing the reply names the Low one.
bool VisualHandler::FindChannelBounds(Render& render, const SliderKind& kind, Vec4Slider*& low,
                                      Vec4Slider*& high) const {
  const std::string lowName = "RGBA " + kind.slider + " Low";
  const std::string highName = "RGBA " + kind.slider + " High";
  low = render.GetVec4Slider(lowName);
  high = render.GetVec4Slider(highName);
  if (low != nullptr && high != nullptr) return true;
  ShowInactive(low == nullptr ? lowName : highName);
  return false;
}

void VisualHandler::HandleAutoWindowThreshold(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  // The kind token wants a blank before the word, which "auto-window"
  // lacks: the command's own pattern reads it from the sentence then.
  static const VoicePattern kAutomatic("auto(?:matic)?(?:-| )?(window|threshold)");
  // For "auto-window" token 10 is empty and the pattern runs on token 0, the sentence. Its first
  // two groups do not capture, so the first captured group is "window".
  const std::string kind = Token(event, 10).empty() ? kAutomatic.FirstGroup(Token(event, 0)) : Token(event, 10);
  // Any other kind falls through both branches without a change or a reply.
  if (kind == "window") {
    Project()->AutoWindow();
    ShowVoiceMessage("Auto Window");
  } else if (kind == "threshold") {
    Project()->AutoThreshold();
    ShowVoiceMessage("Auto Threshold");
  }
}

void VisualHandler::AdjustThresholdWindow(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const std::string& direction = Token(event, 3);
  const std::string& bound = Token(event, 7);
  // Direction and bound are both required, since neither can be assumed; the hint repeats the kind
  // that was heard.
  if (direction.empty() || bound.empty()) {
    ShowVoiceHint("Increase the lower " + Token(event, 10));
    return;
  }
  const bool upper = IsUpperBoundWord(bound);
  const int channel = ScopeChannel(Token(event, 8));
  const AdjustStep step = ReadAdjustStep(Token(event, 6));
  // A bad percentage is answered before any slider is looked up, so nothing has been changed yet.
  if (!step.valid) {
    ShowVoiceMessage(InvalidPercentageReply(Token(event, 6)));
    return;
  }
  SliderKind kind;
  Render* const render = RenderWithKind(Token(event, 10), upper, kind);
  if (render == nullptr) return;
  // From here `render` is non-null and `kind` valid, which lets the two routines take references.
  if (channel < 0) {
    AdjustVolumeBound(*render, kind, upper, IsIncreaseWord(direction), step);
  } else {
    AdjustChannelBound(*render, kind, channel, upper, IsIncreaseWord(direction), step);
  }
}

void VisualHandler::AdjustVolumeBound(Render& render, const SliderKind& kind, bool upper, bool increase,
                                      const AdjustStep& step) const {
  Vec2Slider* const slider = render.GetVec2Slider(kind.slider);
  if (slider == nullptr) {
    ShowInactive(kind.slider);
    return;
  }
  // Component 0 of the pair is the lower bound and component 1 the upper one; the index also picks
  // the matching entry of the slider's min and max.
  const int c = upper ? 1 : 0;
  glm::vec2 pair = slider->value;
  // Within the slider's own range, whatever its scale: a bound past it
  // would hide everything (an upper threshold below the data) or nothing.
  pair[c] = StepWithinRange(pair[c], increase ? 1 : -1, step.step, slider->min[c], slider->max[c]);
  // A bound that steps past the other changes places with it. From (0.3, 0.5), an upper bound
  // lowered to 0.2 gives (0.3, 0.2), stored as (0.2, 0.3).
  if (pair.x > pair.y) std::swap(pair.x, pair.y);
  slider->value = pair;
  ShowVoiceMessage(kind.label + DirectionReplyWord(increase) + step.suffix);
}

void VisualHandler::AdjustChannelBound(Render& render, const SliderKind& kind, int channel, bool upper,
                                       bool increase, const AdjustStep& step) const {
  Vec4Slider* low = nullptr;
  Vec4Slider* high = nullptr;
  if (!FindChannelBounds(render, kind, low, high)) return;
  // One range, the Low slider's, limits the step for either bound, because the stepped value may
  // end up in either slider.
  const float lowest = low->min[channel];
  const float highest = low->max[channel];
  const float moved = upper ? high->value[channel] : low->value[channel];
  const float other = upper ? low->value[channel] : high->value[channel];
  const float stepped = StepWithinRange(moved, increase ? 1 : -1, step.step, lowest, highest);
  // Moving one bound past the other swaps their roles.
  high->value[channel] = std::max(stepped, other);
  // With low 0.4 and high 0.6, lowering the high bound to 0.3 makes `other` 0.4, so high becomes
  // 0.4 and low 0.3. Both values were read beforehand, so the order of the two writes does not
  // matter.
  low->value[channel] = std::min(stepped, other);
  ShowVoiceMessage(ChannelReplyLabel(channel, kind.label) + DirectionReplyWord(increase) + step.suffix);
}

void VisualHandler::SetThresholdWindow(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const std::string& bound = Token(event, 7);
  const std::string& spoken = Token(event, 5);
  if (bound.empty() || spoken.empty()) {
    ShowVoiceHint("Set the lower " + Token(event, 10) + " to 45");
    return;
  }
  const bool upper = IsUpperBoundWord(bound);
  const int channel = ScopeChannel(Token(event, 8));
  float value = 0.0f;
  if (!ReadSpokenFloat(spoken, value)) {
    ShowVoiceMessage("Invalid Slider Value");
    return;
  }
  // Only the number is converted; `spoken` keeps the user's words for the reply. On 8-bit data
  // "45" becomes about 0.176 while the reply still says 45.
  value = ToUnitRange(value);
  SliderKind kind;
  Render* const render = RenderWithKind(Token(event, 10), upper, kind);
  if (render == nullptr) return;
  if (channel < 0) {
    SetVolumeBound(*render, kind, upper, value, spoken);
  } else {
    SetChannelBound(*render, kind, channel, upper, value, spoken);
  }
}

// Needs a current project, which the caller has checked. Nothing is clamped: 300 on 8-bit data
// gives about 1.18, and accepting or refusing it is left to SetFromEffectiveValue. Other data
// types pass unchanged.
float VisualHandler::ToUnitRange(float spoken) const {
  switch (Project()->GetProjectFile().GetDataType()) {
    case ProjectIO::UINT8: return spoken / 255.0f;
    case ProjectIO::UINT16: return spoken / 65535.0f;
    default: return spoken;
  }
}

void VisualHandler::SetVolumeBound(Render& render, const SliderKind& kind, bool upper, float value,
                                   const std::string& spoken) const {
  Vec2Slider* const slider = render.GetVec2Slider(kind.slider);
  if (slider == nullptr) {
    ShowInactive(kind.slider);
    return;
  }
  // Starts from the effective pair, not from the raw `value` member, because the new number is in
  // effective units and the two must be comparable.
  glm::vec2 pair = slider->GetValue();
  pair[upper ? 1 : 0] = value;
  // Setting the upper bound of (0.4, 0.8) to 0.2 gives (0.4, 0.2), which is swapped to (0.2, 0.4)
  // before it reaches the slider.
  if (pair.x > pair.y) std::swap(pair.x, pair.y);
  if (SetFromEffectiveValue(*slider, pair)) {
    ShowVoiceMessage(kind.label + " set to " + spoken);
  } else {
    ShowVoiceMessage("Invalid " + kind.label + " Value. ");
  }
}

void VisualHandler::SetChannelBound(Render& render, const SliderKind& kind, int channel, bool upper, float value,
                                    const std::string& spoken) const {
  Vec4Slider* low = nullptr;
  Vec4Slider* high = nullptr;
  if (!FindChannelBounds(render, kind, low, high)) return;
  // Copies of all four components are edited, so the other channels are written back with the
  // values they had.
  glm::vec4 lows = low->GetValue();
  glm::vec4 highs = high->GetValue();
  if (upper) {
    // The high bound must be worked out first, as the next line overwrites the low one. With
    // bounds 0.4 and 0.8, an upper value of 0.2 gives high 0.4 and low 0.2; in the reverse order
    // both would be 0.2.
    highs[channel] = std::max(value, lows[channel]);
    lows[channel] = std::min(value, lows[channel]);
  } else {
    // The mirror case, with low worked out first. Setting the lower bound of 0.4 and 0.8 to 0.9
    // gives low 0.8 and high 0.9.
    lows[channel] = std::min(value, highs[channel]);
    highs[channel] = std::max(value, highs[channel]);
  }
  // A Low slider that took its values keeps them when the High one refuses.
  if (SetFromEffectiveValue(*low, lows) && SetFromEffectiveValue(*high, highs)) {
    ShowVoiceMessage(ChannelReplyLabel(channel, kind.label) + " set to " + spoken);
  } else {
    // Reached when either slider refuses. The High slider is not tried once the Low one has
    // refused.
    ShowVoiceMessage("Invalid " + kind.label + " Value");
  }
}

}  // namespace VoiceCmd
