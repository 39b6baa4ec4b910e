// The slider panel's handlers: moved sliders write the current render
// scheme (for all channels or the selected one), keep the value labels and
// channel boxes in step and tell the room's peers; channel boxes switch a
// channel off and back on with its saved values.
#include <cmath>
#include <string>

#include <json/json.h>

#include "core.h"
#include "corechanneltogglelistener.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "menustates/actionmenuservices.h"
#include "menustates/channelcontrols.h"
#include "menustates/densevoxelactionmenuslidertext.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidoubleslider.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

// During a drag the render goes to the peers at most this often.
constexpr float kSliderPeerUpdateSeconds = 0.25f;
// Same index as kSliderValueFontStyle of the panel builder, so a value label keeps its font when a
// handler rewrites its text. Change the two together.
constexpr int kSliderActionFontStyle = 3;
// A check box's own action carries any other second value; the echo from
// the wrist controls carries this one.
constexpr float kChannelBoxEchoValue = -999.0f;
// Published as the brightness of a channel that has just been switched off, in place of its saved
// slider value.
constexpr float kSwitchedOffBrightness = -19.0f;
constexpr uint64_t kWristActionCategory = 32;

// A null element or one that is not a Label is ignored, so callers can pass the result of
// GetSliderValueLabel without testing it.
void SetSliderActionLabel(GUIElement* element, const std::string& text) {
  auto* label = dynamic_cast<Label*>(element);
  if (label == nullptr) return;
  label->SetText(text);
  label->SetFontIndex(kSliderActionFontStyle);
}

// NaN needs its own test because it compares unequal to everything, itself included.
bool IsChannelBoxEcho(float secondValue) { return std::isnan(secondValue) || secondValue == kChannelBoxEchoValue; }

}  // namespace

void RefreshWorldStateKeyFrame(DenseVoxelActionMenuState& menu) {
  // Key frames are not recorded by this build (the Core's manager answers
  // null); there is no world-state key frame to refresh.
  (void)menu;
}

// Peers get the whole current render as compact JSON, not just the slider that moved. m_project
// must be set when this is called; without a client or a render, or while narration plays, nothing
// is sent.
void DenseVoxelActionMenuState::SendRenderToPeers() {
  MultiplayerClient* client = GetCore()->GetMultiplayerClient();
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  const SchemeRender* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (client == nullptr || render == nullptr) return;
  if (m_services->GetNarrationState() == ActionMenuServices::kNarrationPlaying) return;
  const std::string uniforms = Json::writeString(m_compactJson, render->Serialize());
  if (m_project == GetCore()->GetAttachedProject()) {
    client->UpdateAttachedShaderUniforms(uniforms);
  } else {
    client->UpdateShaderUniforms(uniforms);
  }
}

// Null when the project, its schemes or the current render is absent; the handlers test this
// before they touch a slider.
SchemeRender* DenseVoxelActionMenuState::CurrentRender() const {
  RenderSchemes* schemes = m_project != nullptr ? m_project->GetRenderSchemes() : nullptr;
  return schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
}

// First half of each slider handler, paired with CloseSliderAction. The adjusting flag follows
// event.inProgress, so it is the release event, with inProgress false, that clears it.
void DenseVoxelActionMenuState::OpenSliderAction(const Event& event) {
  if (GUIElement* icon = Element("Save icon")) {
    icon->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("White"));
  }
  IsolateSlider(event.argument, event.inProgress);
  m_project->SetIsAdjustingUniforms(event.inProgress);
}

// Sent after the value is applied, so the message of a release carries
// the value the user let go at.
void DenseVoxelActionMenuState::CloseSliderAction(const Event& event, bool refreshStatistics) {
  // A release goes out whatever the timer says, so peers end on the final value. During a drag the
  // limit applies: at 0.2 s since the last send nothing goes out, at 0.3 s the render does and the
  // timer restarts.
  if (!event.inProgress || m_sinceSliderUpdate > kSliderPeerUpdateSeconds) {
    m_sinceSliderUpdate = 0.0f;
    SendRenderToPeers();
  }
  RefreshWorldStateKeyFrame(*this);
  // The histogram and CalculateColoc wait for the release, so they are not recomputed for every
  // event of a drag.
  if (refreshStatistics && !event.inProgress) {
    m_project->CreateHistogram();
    m_project->CalculateColoc();
  }
}

// Numbers count from 1, as the channel control state does, so state 2 finds "Channel2CheckBox".
// Null when the element is absent or is not a check box.
CheckBox* DenseVoxelActionMenuState::ChannelBox(int channelNumber) const {
  return dynamic_cast<CheckBox*>(Element("Channel" + std::to_string(channelNumber) + "CheckBox"));
}

// Channels count from 0 here, unlike in ChannelBox. Callers pass true when the brightness sits at
// its minimum and false when a channel comes back on; without a wrist menu nothing happens.
void DenseVoxelActionMenuState::TellChannelControls(int channel, bool off) {
  if (ChannelControls* controls = GetStateMachine()->GetWristMenu()) controls->SetChannelChecked(channel, off);
}

// The control state s picks the target: 0 edits the scheme's plain float slider, 1 to 4 edit one
// channel's component and fall back to the float slider if no per-channel slider has the name. In
// state 2, a Brightness found only as a Vec3Slider is written to component 1.
void DenseVoxelActionMenuState::OnSliderAction(const Event& event) {
  SchemeRender* render = CurrentRender();
  if (render == nullptr) return;
  OpenSliderAction(event);
  const int s = m_project->GetChannelControlState();
  if (s > 0) KeepChannelBoxInStep(*render, s, event.value);
  const Vec3Slider* brightness = render->GetVec3Slider("Brightness");
  auto scaledLabel = [&](float value) {
    if (brightness == nullptr) return FormatSliderNumberWhole(value);
    // The value goes into component x of a copy, so it can be formatted with the brightness
    // slider's scale without changing the render. The fourth channel's label is scaled through the
    // same copy.
    Vec3Slider copy = *brightness;
    copy.value.x = value;
    return FormatVec3SliderValue(copy, 0);
  };
  bool refreshStatistics = true;
  if (Vec4Slider* channelSlider = s > 0 ? render->GetVec4Slider(event.argument) : nullptr) {
    channelSlider->value[s - 1] = event.value;
    SetSliderActionLabel(GetSliderValueLabel(event.argument), FormatSliderNumberWhole(event.value));
  } else if (FloatSlider* fourth = s == 4 && event.argument == "Brightness" ? render->FindFloatSlider("Brightness  Ch. 4")
                                                                              : nullptr) {
    // A Vec3Slider has room for three channels, so the fourth brightness lives in a FloatSlider of
    // its own. Its name contains two spaces and must be spelled exactly so in each lookup.
    fourth->value = event.value;
    SetSliderActionLabel(GetSliderValueLabel("Brightness"), scaledLabel(event.value));
    TellChannelControls(3, event.value == fourth->min);
  } else if (Vec3Slider* vec3 = s >= 1 && s <= 3 ? render->GetVec3Slider(event.argument) : nullptr) {
    vec3->value[s - 1] = event.value;
    SetSliderActionLabel(GetSliderValueLabel(event.argument), scaledLabel(event.value));
    if (event.argument == "Brightness") TellChannelControls(s - 1, event.value == vec3->min.x);
  } else if (FloatSlider* slider = render->FindFloatSlider(event.argument)) {
    slider->value = event.value;
    SetSliderActionLabel(GetSliderValueLabel(event.argument), FormatSliderValue(*slider));
    // Releasing Quality or Opacity skips the statistics; the render still goes to the peers.
    refreshStatistics = event.argument != "Quality" && event.argument != "Opacity";
  } else {
    // No slider of the render carries this name, so there is nothing to send or recompute.
    return;
  }
  CloseSliderAction(event, refreshStatistics);
}

// Here s runs from 1 to 4. Only the slider's minimum is read, never its current value, so this
// works before OnSliderAction has stored the new one.
void DenseVoxelActionMenuState::KeepChannelBoxInStep(SchemeRender& render, int s, float value) {
  CheckBox* box = ChannelBox(s);
  if (box == nullptr) return;
  float minimum = 0.0f;
  if (s == 4) {
    const FloatSlider* fourth = render.FindFloatSlider("Brightness  Ch. 4");
    if (fourth == nullptr) return;
    minimum = fourth->min;
  } else {
    const Vec3Slider* brightness = render.GetVec3Slider("Brightness");
    if (brightness == nullptr) return;
    minimum = brightness->min[s - 1];
  }
  if (value == minimum) {
    box->SetChecked(false);
  } else if (!box->IsChecked()) {
    // Reached only when an unchecked channel leaves the minimum. The threshold is brought back on
    // that change alone; later events of the same drag find the box checked and leave the
    // threshold as it is.
    box->SetChecked(true);
    RefreshChannelThreshold(s - 1);
  }
}

void DenseVoxelActionMenuState::OnInvertedSliderAction(const Event& event) {
  SchemeRender* render = CurrentRender();
  FloatSlider* slider = render != nullptr ? render->FindFloatSlider(event.argument) : nullptr;
  if (slider == nullptr) return;
  OpenSliderAction(event);
  // Mirrors the thumb within the range, the same formula CreateInvertedSlider uses to place it.
  // With a range of 1 to 5, a thumb at 2 stores 4, while the label keeps showing 2.
  slider->value = slider->min + slider->max - event.value;
  SetSliderActionLabel(GetSliderValueLabel(event.argument), FormatSliderNumberWhole(event.value));
  CloseSliderAction(event, false);
}

// With a channel selected, the bounds go to that channel's component of the two "RGBA" sliders and
// the shared Vec2Slider stays as it was; in the global state the Vec2Slider itself is written.
void DenseVoxelActionMenuState::OnDoubleSliderAction(const Event& event) {
  SchemeRender* render = CurrentRender();
  Vec2Slider* slider = render != nullptr ? render->GetVec2Slider(event.argument) : nullptr;
  if (slider == nullptr) return;
  OpenSliderAction(event);
  auto* widget = dynamic_cast<DoubleSlider*>(Element(event.argument));
  const int s = m_project->GetChannelControlState();
  if (s > 0) {
    // The thumbs may arrive crossed, so the pair is sorted: 0.7 and 0.3 become low 0.3 and high
    // 0.7.
    const glm::vec2 bounds(std::min(event.value, event.value2), std::max(event.value, event.value2));
    Vec4Slider* low = render->GetVec4Slider("RGBA " + event.argument + " Low");
    Vec4Slider* high = render->GetVec4Slider("RGBA " + event.argument + " High");
    if (low != nullptr) low->value[s - 1] = bounds.x;
    if (high != nullptr) high->value[s - 1] = bounds.y;
    // The copy joins the shared slider's range and scale with this channel's bounds, which both
    // the labels and the step sizes are computed from.
    Vec2Slider copy = *slider;
    copy.value = bounds;
    ShowDoubleSliderBounds(copy, bounds, true);
    if (widget != nullptr) SetDoubleSliderSteps(*widget, copy);
    CheckBox* box = ChannelBox(s);
    // Moving the threshold of a switched-off channel switches it back on. Only the brightness is
    // restored here; restoring the threshold too would replace the bounds the user is setting.
    if (event.argument == "Threshold" && box != nullptr && !box->IsChecked()) {
      box->SetChecked(true);
      RefreshChannelBrightness(s - 1);
      TellChannelControls(s - 1, false);
    }
  } else {
    slider->value = glm::vec2(event.value, event.value2);
    // The order is judged on the effective values, which GetValue derives from the stored pair, so
    // the pair has to be stored before it can be compared and, if reversed, swapped.
    const glm::vec2 effective = slider->GetValue();
    if (effective.x > effective.y) slider->value = glm::vec2(event.value2, event.value);
    ShowDoubleSliderBounds(*slider, slider->value, false);
    if (widget != nullptr) SetDoubleSliderSteps(*widget, *slider);
  }
  CloseSliderAction(event, true);
}

// The argument is a channel number from 0 to 3 as text, and atoi reads text without a number as 0.
// A number outside that range changes no slider, yet the send and the refresh still happen.
void DenseVoxelActionMenuState::OnWristSliderAction(const Event& event) {
  SchemeRender* render = CurrentRender();
  if (render == nullptr) return;
  const int channel = std::atoi(event.argument.c_str());
  if (channel == 3) {
    if (FloatSlider* fourth = render->FindFloatSlider("Brightness  Ch. 4")) {
      fourth->value = event.value;
      if (m_project->GetChannelControlState() == 4) {
        // This label is found under the fourth slider's own name because ShowChannelValue files
        // the Brightness label under both names in state 4.
        SetSliderActionLabel(GetSliderValueLabel(fourth->name), FormatSliderValue(*fourth));
      }
    }
  } else if (channel >= 0 && channel <= 2) {
    if (Vec3Slider* brightness = render->GetVec3Slider("Brightness")) brightness->value[channel] = event.value;
  }
  SendRenderToPeers();
  RequestRefresh();
  RefreshWorldStateKeyFrame(*this);
}

// Serves both the panel's box and the echo from the wrist controls. Both update the box and
// publish a brightness, but only the panel's own click changes the render and publishes a toggle.
void DenseVoxelActionMenuState::OnChannelCheckBox(const Event& event) {
  SchemeRender* render = CurrentRender();
  const int channel = std::atoi(event.argument.c_str());
  // The range check also protects the indexing of GetSliderValues further down.
  if (render == nullptr || channel < 0 || channel > 3) return;
  const bool fromBox = !IsChannelBoxEcho(event.value2);
  if (fromBox) {
    // Saving must come before the toggle, which moves the brightness to its switched-off value;
    // saved afterwards, the value to return to would be lost.
    if (!event.state) render->SaveSliderValue(channel);
    CoreChannelToggleListener listener(GetCore());
    render->ToggleIntensityByChannel(channel, event.state, &listener);
    render->ToggleThresholdByChannel(channel, event.state);
  }
  if (CheckBox* box = ChannelBox(channel + 1)) box->SetChecked(event.state);
  NQ::EventManager* events = GetStateMachine()->GetEventManager();
  if (events == nullptr) return;
  Event brightness;
  brightness.action = "wrist_slider_action";
  brightness.argument = event.argument;
  brightness.inProgress = true;
  brightness.value = event.state ? render->GetSliderValues()[channel] : kSwitchedOffBrightness;
  events->Publish(brightness, kWristActionCategory);
  // An echo stops here. Answering it with another toggle could send the two sets of controls back
  // and forth.
  if (!fromBox) return;
  Event toggle;
  toggle.action = "ToggleChn";
  toggle.argument = event.argument;
  toggle.state = event.state;
  toggle.inProgress = true;
  toggle.value = kChannelBoxEchoValue;
  toggle.value2 = 0.0f;
  events->Publish(toggle, kWristActionCategory);
}

// The new state is the position of the matching button among its siblings: child 0 is the global
// state, child 2 is channel 2. Reordering the buttons in the layout would therefore change what
// they select.
void DenseVoxelActionMenuState::OnChannelSelect(const Event& event) {
  GUIElement* buttons = Element("ChannelButtonsAnchor");
  if (buttons == nullptr) return;
  for (size_t index = 0; index < buttons->GetChildCount(); ++index) {
    auto* widget = dynamic_cast<GUIWidget*>(buttons->GetChild(index));
    if (widget != nullptr && widget->GetArgument() == event.argument) {
      m_project->SetChannelControlState(static_cast<VoxelProject::ChannelControlState>(index));
    }
  }
  RequestRefresh();
}

// The widget moves first, then its new value is dispatched as an ordinary slider_action, so
// buttons and drags share OnSliderAction. Any action other than "increase_increment" steps down.
void DenseVoxelActionMenuState::OnSliderStep(const Event& event) {
  auto* slider = dynamic_cast<Slider*>(Element(event.argument));
  if (slider == nullptr) return;
  if (event.action == "increase_increment") {
    slider->Increment();
  } else {
    slider->Decrement();
  }
  Event moved;
  moved.action = "slider_action";
  moved.argument = event.argument;
  moved.value = slider->GetValue();
  // A step counts as a finished move, so it is sent to the peers at once and is not held back by
  // the drag limit.
  moved.inProgress = false;
  m_actions.Dispatch(moved, "menustates/densevoxelactionmenuslideractions", __LINE__);
}

// Both bounds are sent although one thumb moved, because OnDoubleSliderAction writes the pair.
// That handler also recomputes the step sizes, which can depend on where the thumbs now stand.
void DenseVoxelActionMenuState::OnDoubleSliderStep(const Event& event) {
  auto* slider = dynamic_cast<DoubleSlider*>(Element(event.argument));
  if (slider == nullptr) return;
  if (event.action == "increase_min_increment") slider->IncrementMin();
  if (event.action == "decrease_min_increment") slider->DecrementMin();
  if (event.action == "increase_max_increment") slider->IncrementMax();
  if (event.action == "decrease_max_increment") slider->DecrementMax();
  Event moved;
  moved.action = "double_slider_action";
  moved.argument = event.argument;
  moved.value = slider->GetMinValue();
  moved.value2 = slider->GetMaxValue();
  moved.inProgress = false;
  m_actions.Dispatch(moved, "menustates/densevoxelactionmenuslideractions", __LINE__);
}

void DenseVoxelActionMenuState::OnAutoWindow(const Event&) { GetCurrentProject()->AutoWindow(); }

// A switched-off channel is brought back before the automatic threshold runs. In the other order,
// RefreshChannelThreshold would put the saved bounds over the automatic ones. In the global state
// no box is touched.
void DenseVoxelActionMenuState::OnAutoThreshold(const Event&) {
  const int s = m_project->GetChannelControlState();
  CheckBox* box = s > 0 ? ChannelBox(s) : nullptr;
  if (box != nullptr && !box->IsChecked()) {
    box->SetChecked(true);
    RefreshChannelBrightness(s - 1);
    RefreshChannelThreshold(s - 1);
    TellChannelControls(s - 1, false);
  }
  GetCurrentProject()->AutoThreshold();
}
