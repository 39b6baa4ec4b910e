/*
 * Turns wrist-menu GUI events into calls on the current render and the two projects, and writes
 * states back to the check boxes. OnEvent picks a handler by action name; the handler checks the
 * number in the argument, changes the render or the projects, then publishes a follow-up through
 * Send. Follow-ups go out under the mask this object itself listens on, so their action names must
 * stay different from the two handled ones, or they would come back as new commands. Refresh and
 * SetChannelChecked work the other way: they set boxes directly and publish nothing.
 */
#include "menustates/channelcontrols.h"

#include <algorithm>
#include <charconv>

#include "core.h"
#include "corechanneltogglelistener.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "keyframes/keyframemanager.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr int kLastWristChannel = 3;
constexpr int kLastWristSelection = 2;
// What a channel's slider shows while it is switched off elsewhere.
constexpr float kSwitchedOffSliderValue = 3.0f;

std::string ChannelBoxName(const std::string& channel) { return "Checkbox" + channel; }

RenderSchemes::Render* ChannelControlsRenderOf(const VoxelProject* project) {
  RenderSchemes* schemes = project != nullptr ? project->GetRenderSchemes() : nullptr;
  return schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
}

// Main `on`, `other` not: the selection of one project of the pair.
void SelectOneWristProject(VoxelProject* on, VoxelProject* other) {
  if (other != nullptr) {
    other->SetIsCurrent(false);
    other->SetMoveMeshOnly(false);
    other->StopFadingBoundingBox();
  }
  if (on != nullptr) {
    on->SetIsCurrent(true);
    // The tablet's statistics follow the project now current.
    on->CreateHistogram();
    on->CalculateColoc();
    on->FadeBoundingBox();
  }
}

}  // namespace

ChannelControls::ChannelControls(Core* core, NQ::EventManager* events) : m_core(core), m_events(events) {
  if (m_events != nullptr) m_events->Subscribe<NQ::BasicEvents::GUIAction>(this, kWristEventMask);
}

ChannelControls::~ChannelControls() {
  if (m_events != nullptr) m_events->RemoveListener(this);
}

void ChannelControls::SetRoot(GUIElement* root) {
  m_root = root;
  if (m_root != nullptr) Refresh();
}

void ChannelControls::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  if (event.action == "ToggleChn") {
    ToggleChannel(event);
  } else if (event.action == "ToggleSelection") {
    ToggleSelection(event);
  }
}

std::optional<int> ChannelControls::ParseIndex(const std::string& action, const std::string& text, int last) {
  // from_chars takes no leading space or plus sign and stops at the first character outside the
  // number, so "2x" parses as 2 but leaves stop short of end and is refused. Empty text reports an
  // error, and "-1" parses and then fails the range check.
  int value = -1;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end || value < 0 || value > last) {
    LOG_WARNING("ChannelControls: %s ignores the argument \"%s\" (not 0 to %d)", action.c_str(), text.c_str(), last);
    return std::nullopt;
  }
  return value;
}

void ChannelControls::ToggleChannel(const NQ::BasicEvents::GUIAction& event) {
  const std::optional<int> channel = ParseIndex(event.action, event.argument, kLastWristChannel);
  if (!channel || m_root == nullptr) return;
  // The mirror case ends before the render is touched or anything is published, because the change
  // has already been made elsewhere.
  if (event.value == kMirrorOnly) {
    SetBoxChecked(event.argument, event.state);
    return;
  }
  RenderSchemes::Render* render = ChannelControlsRenderOf(m_core->GetCurrentProject());
  if (render == nullptr) return;
  // Toggling off sets the slider to its off value: the saved one brings it
  // back when the channel returns.
  if (!event.state) render->SaveSliderValue(*channel);
  CoreChannelToggleListener listener(m_core);
  render->ToggleIntensityByChannel(*channel, event.state, &listener);
  render->ToggleThresholdByChannel(*channel, event.state);
  // Comes after both toggles so that the recaptured key frame holds the channel's new state.
  if (KeyFrameManager* keyFrames = m_core->GetKeyFrameManager()) keyFrames->RecaptureCoveringKeyFrame(false);
  NQ::BasicEvents::GUIAction sent;
  sent.action = "checkbox_channel_select";
  sent.argument = event.argument;
  sent.state = event.state;
  // Read after the toggles, so a returning channel reports the slider value it has now.
  sent.value = event.state ? render->GetSliderValues()[*channel] : kUncheckedValue;
  sent.value2 = kMirrorOnly;
  Send(sent);
}

void ChannelControls::ToggleSelection(const NQ::BasicEvents::GUIAction& event) {
  const std::optional<int> selection = ParseIndex(event.action, event.argument, kLastWristSelection);
  if (!selection) return;
  VoxelProject* main = BaseProject::ToVoxelProject(m_core->GetProject());
  VoxelProject* attached = m_core->GetAttachedProject();
  for (VoxelProject* project : {main, attached}) {
    if (project != nullptr) project->DilateMasks(false);
  }
  // Either project alone: the attached one no longer moves with the main.
  if (*selection != 2 && attached != nullptr) attached->SetIsBound(false);
  if (*selection == 0) {
    SelectOneWristProject(main, attached);
  } else if (*selection == 1) {
    SelectOneWristProject(attached, main);
  } else {
    // Selection 2: both bounding boxes fade, but CreateHistogram and CalculateColoc run on the
    // main project alone.
    m_core->ResetProjectSelection();
    for (VoxelProject* project : {main, attached}) {
      if (project != nullptr) project->FadeBoundingBox();
    }
    if (main != nullptr) {
      main->CreateHistogram();
      main->CalculateColoc();
    }
  }
  NQ::BasicEvents::GUIAction sent;
  sent.action = "wrist_selection_action";
  sent.argument = event.argument;
  sent.value = 0.0f;
  Send(sent);
}

void ChannelControls::Send(const NQ::BasicEvents::GUIAction& event) {
  if (m_events != nullptr) m_events->Publish(event, kWristEventMask);
}

void ChannelControls::SetBoxChecked(const std::string& channel, bool checked) const {
  // A missing root, a missing element and an element that is not a CheckBox all end as a null
  // pointer here, so a menu without this box is left alone.
  if (auto* box = dynamic_cast<CheckBox*>(m_root != nullptr ? m_root->FindChild(ChannelBoxName(channel)) : nullptr)) {
    box->SetChecked(checked);
  }
}

void ChannelControls::Refresh() {
  VoxelProject* main = m_core != nullptr ? BaseProject::ToVoxelProject(m_core->GetProject()) : nullptr;
  if (m_root == nullptr || main == nullptr || m_core->HasAttachedProject()) return;
  const RenderSchemes::Render* render = ChannelControlsRenderOf(m_core->GetCurrentProject());
  // A project with six channels fills boxes 0 to 3; one with two channels leaves boxes 2 and 3 as
  // they were.
  const int count = std::min(main->GetChannelCount(), kLastWristChannel + 1);
  for (int channel = 0; channel < count; ++channel) {
    GUIElement* box = m_root->FindChild(ChannelBoxName(std::to_string(channel)));
    if (box == nullptr) continue;
    box->GetRenderProxy().SetColor(glm::vec4(main->GetColorForChannel(channel), 255.0f));
    if (render != nullptr) SetBoxChecked(std::to_string(channel), render->IsChannelEnabled(channel));
  }
}

void ChannelControls::SetChannelChecked(unsigned channel, bool off) {
  // The unsigned type turns a negative channel into a huge number, which the upper bound then
  // refuses.
  if (m_core == nullptr || m_core->HasAttachedProject() || channel > static_cast<unsigned>(kLastWristChannel)) return;
  if (off) {
    if (RenderSchemes::Render* render = ChannelControlsRenderOf(m_core->GetCurrentProject())) {
      render->SetSliderValue(static_cast<int>(channel), kSwitchedOffSliderValue);
    }
  }
  // The flag is inverted: off clears the tick. Switching on leaves the slider value alone.
  SetBoxChecked(std::to_string(channel), !off);
}
