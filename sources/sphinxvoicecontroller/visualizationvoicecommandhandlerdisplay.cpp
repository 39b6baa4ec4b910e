// Brightness, contrast, quality and opacity of the current render: raised
// or lowered by a share of the slider's range, or set to a spoken number
// in the slider's effective units.
#include "sphinxvoicecontroller/visualizationvoicecommandhandler.h"
#include "sphinxvoicecontroller/voicewordrules.h"

namespace VoiceCmd {

namespace {

// Channel 4 has a brightness slider of its own (two blanks before "Ch.").
constexpr int kFourthChannel = 3;
// Used both to look the slider up and in the inactive reply, so the spacing matters for the
// lookup.
constexpr const char* kFourthChannelBrightness = "Brightness  Ch. 4";

}  // namespace

using VisualHandler = VisualizationVoiceCommandHandler;

// Chooses the slider by property and scope, then hands over to a routine that checks, steps and
// replies. Words and percentage are checked before the render is looked at, so a malformed command
// is answered the same way whether or not a render exists.
void VisualHandler::AdjustDisplayProperty(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const std::string& direction = Token(event, 3);
  const std::string& property = Token(event, 11);
  const std::string& percentage = Token(event, 6);
  if (direction.empty()) {
    // The hint keeps a percentage that was heard: "contrast 20%" without a direction suggests
    // "Increase the contrast by 20%".
    ShowVoiceHint("Increase the " + property + (percentage.empty() ? "" : " by " + percentage + "%"));
    return;
  }
  const int channel = ScopeChannel(Token(event, 8));
  const AdjustStep step = ReadAdjustStep(percentage);
  if (!step.valid) {
    ShowVoiceMessage(InvalidPercentageReply(percentage));
    return;
  }
  const bool increase = IsIncreaseWord(direction);
  // May be null here; the routines below test it and report the slider as inactive.
  Render* const render = CurrentRender();
  if (property == "quality") {
    // A higher quality is a smaller sampling step.
    AdjustOneValue(render, "Quality", "Quality", increase, step, true);
  } else if (property == "contrast") {
    AdjustContrast(render, channel, increase, step);
  } else if (property == "brightness") {
    AdjustBrightness(render, channel, increase, step);
  } else if (property == "opacity") {
    // Opacity is one value for the whole render, so a named channel is refused rather than applied
    // to everything. Quality has no channel either, but there the scope is ignored.
    if (channel >= 0) {
      ShowVoiceMessage("Opacity has no channel setting");
    } else {
      AdjustOneValue(render, "Opacity", "Opacity", increase, step);
    }
  } else {
    ReportInvalidSliderName();
  }
}

void VisualHandler::AdjustOneValue(Render* render, const std::string& slider, const std::string& label,
                                   bool increase, const AdjustStep& step, bool opposite) const {
  // A missing render and a missing slider both end as null and get the same reply.
  FloatSlider* const found = render != nullptr ? render->FindFloatSlider(slider) : nullptr;
  if (found == nullptr) {
    ShowInactive(slider);
    return;
  }
  // The two flags differ for an ordinary increase, giving +1. Raising quality passes true for
  // both, giving -1, so the stored value falls while the reply below still speaks of an increase.
  const int direction = increase != opposite ? 1 : -1;
  // The raw value is stepped within the slider's own limits, so the result needs no refusal case.
  found->value = StepWithinRange(found->value, direction, step.step, found->min, found->max);
  ShowVoiceMessage(label + DirectionReplyWord(increase) + step.suffix);
}

// Serves the Vec3 and the Vec4 sliders alike. `channel` must be a valid component of the slider
// given: 0 to 2 for a Vec3 one, 0 to 3 for a Vec4 one.
template <typename Slider>
void VisualHandler::AdjustComponent(Slider* slider, const std::string& name, int channel, const std::string& label,
                                    bool increase, const AdjustStep& step) const {
  if (slider == nullptr) {
    ShowInactive(name);
    return;
  }
  // Value, min and max are all taken at the same component, so the other channels keep their
  // values.
  slider->value[channel] = StepWithinRange(slider->value[channel], increase ? 1 : -1, step.step,
                                           slider->min[channel], slider->max[channel]);
  ShowVoiceMessage(label + DirectionReplyWord(increase) + step.suffix);
}

// The whole-volume contrast and the per-channel contrast are sliders of different types under the
// same name; the sign of `channel` chooses which is looked up.
void VisualHandler::AdjustContrast(Render* render, int channel, bool increase, const AdjustStep& step) const {
  if (channel < 0) {
    AdjustOneValue(render, "Contrast", "Contrast", increase, step);
    return;
  }
  AdjustComponent(render != nullptr ? render->GetVec4Slider("Contrast") : nullptr, "Contrast", channel,
                  ChannelReplyLabel(channel, "Contrast"), increase, step);
}

// Needs three cases where contrast needs two: the per-channel slider has three components, so
// index 3 must be sent to the float slider before it could be used as a component.
void VisualHandler::AdjustBrightness(Render* render, int channel, bool increase, const AdjustStep& step) const {
  if (channel < 0) {
    AdjustOneValue(render, "Brightness", "Brightness", increase, step);
  } else if (channel == kFourthChannel) {
    AdjustOneValue(render, kFourthChannelBrightness, ChannelReplyLabel(channel, "Brightness"), increase, step);
  } else {
    AdjustComponent(render != nullptr ? render->GetVec3Slider("Brightness") : nullptr, "Brightness", channel,
                    ChannelReplyLabel(channel, "Brightness"), increase, step);
  }
}

// Follows the order of AdjustDisplayProperty, but takes a number instead of a direction and a
// percentage. Unlike thresholds, the number is not scaled by the project's data type.
void VisualHandler::SetDisplayProperty(const VoiceCommandEvent& event) {
  if (ReportMissingProject()) return;
  const std::string& property = Token(event, 11);
  const std::string& spoken = Token(event, 5);
  if (spoken.empty()) {
    ShowVoiceHint("Set the " + property + " to 1.5");
    return;
  }
  const int channel = ScopeChannel(Token(event, 8));
  float value = 0.0f;
  // Text that does not read as a number stops here, before any slider is touched.
  if (!ReadSpokenFloat(spoken, value)) {
    ShowVoiceMessage("Invalid Slider Value");
    return;
  }
  Render* const render = CurrentRender();
  if (property == "quality") {
    SetQuality(render, value, spoken);
  } else if (property == "contrast") {
    SetContrast(render, channel, value, spoken);
  } else if (property == "brightness") {
    SetBrightness(render, channel, value, spoken);
  } else if (property == "opacity") {
    // Refused for a channel just as when adjusting, so a scoped command cannot change the whole
    // render's opacity.
    if (channel >= 0) {
      ShowVoiceMessage("Opacity has no channel setting");
    } else {
      SetOneValue(render, "Opacity", value, "Opacity set to " + spoken, "Invalid Opacity Value");
    }
  } else {
    ReportInvalidSliderName();
  }
}

// The caller supplies both replies, because the wording differs between properties and channels;
// the slider's answer picks one of them.
void VisualHandler::SetOneValue(Render* render, const std::string& slider, float value, const std::string& accepted,
                                const std::string& refused) const {
  FloatSlider* const found = render != nullptr ? render->FindFloatSlider(slider) : nullptr;
  if (found == nullptr) {
    ShowInactive(slider);
    return;
  }
  ShowVoiceMessage(SetFromEffectiveValue(*found, value) ? accepted : refused);
}

template <typename Slider>
void VisualHandler::SetComponent(Slider* slider, const std::string& name, int channel, float value,
                                 const std::string& accepted, const std::string& refused) const {
  if (slider == nullptr) {
    ShowInactive(name);
    return;
  }
  // The whole effective vector is taken and put back with one component replaced, since the slider
  // accepts or refuses it as a whole. Setting component 1 of (1, 1, 1) to 1.5 offers (1, 1.5, 1).
  auto effective = slider->GetValue();
  effective[channel] = value;
  ShowVoiceMessage(SetFromEffectiveValue(*slider, effective) ? accepted : refused);
}

void VisualHandler::SetQuality(Render* render, float value, const std::string& spoken) const {
  // Looked up here only to read its range; SetOneValue finds it again to write. The null test has
  // to come first because the mirror image needs min and max. With a range of 0 to 2, a spoken 1.5
  // is stored as 0.5, and an out-of-range 3 becomes -1, which is still out of range.
  const FloatSlider* const quality = render != nullptr ? render->FindFloatSlider("Quality") : nullptr;
  if (quality == nullptr) {
    ShowInactive("Quality");
    return;
  }
  // Spoken quality runs opposite to the stored sampling step: its mirror
  // image in the slider's range.
  SetOneValue(render, "Quality", quality->min + quality->max - value, "Quality set to " + spoken,
              "Invalid Quality Value");
}

void VisualHandler::SetContrast(Render* render, int channel, float value, const std::string& spoken) const {
  if (channel < 0) {
    SetOneValue(render, "Contrast", value, "Contrast set to " + spoken, "Invalid Contrast Value");
    return;
  }
  // The whole phrase goes in as the label, so only the spoken number is added after it.
  SetComponent(render != nullptr ? render->GetVec4Slider("Contrast") : nullptr, "Contrast", channel, value,
               ChannelReplyLabel(channel, "contrast set to ") + spoken, "Invalid Contrast Value");
}

void VisualHandler::SetBrightness(Render* render, int channel, float value, const std::string& spoken) const {
  // Built once for all three branches, and shown only if the slider takes the value. It quotes the
  // spoken words, not the parsed number.
  const std::string accepted = (channel < 0 ? std::string("Brightness") : ChannelReplyLabel(channel, "brightness")) +
                               " set to " + spoken;
  if (channel < 0) {
    SetOneValue(render, "Brightness", value, accepted, "Invalid Brightness Value");
  } else if (channel == kFourthChannel) {
    // Channel 4 goes to its own float slider, as in AdjustBrightness, and so never indexes the
    // three-component one.
    SetOneValue(render, kFourthChannelBrightness, value, accepted, "Invalid Brightness Value");
  } else {
    SetComponent(render != nullptr ? render->GetVec3Slider("Brightness") : nullptr, "Brightness", channel, value,
                 accepted, "Invalid Brightness Value");
  }
}

}  // namespace VoiceCmd
