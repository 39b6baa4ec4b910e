// The slider panel of the volume action menu: the render-setting sliders
// of the current render scheme and, for projects of two or more channels,
// the channel selector with its per-channel sliders.
#include <array>
#include <cmath>

#include "corechanneltogglelistener.h"
#include "foundation/voxels/raster/datatype.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/statistics/volumestatistics.h"
#include "menustates/densevoxelactionmenuslidertext.h"
#include "menustates/densevoxelactionmenustate.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guidoubleslider.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projectfileio/dbaccessor.h"
#include "projects/voxelproject/voxelproject.h"

namespace {

constexpr float kSliderPanelFirstTop = 0.04f;
// Offset of the first channel slider inside the "ChannelSliders" element, counted separately from
// the tops of the panel's own rows.
constexpr float kChannelSliderFirstTop = 0.21f;
// Row tops run 0.04, 0.16, 0.28 and so on. The step has to stay above kSliderPanelRowHeight or
// rows overlap; at present it leaves a gap of 0.02.
constexpr float kSliderPanelRowStep = 0.12f;
constexpr float kSliderPanelRowHeight = 0.1f;
constexpr int kSliderValueFontStyle = 3;
// Length of the all-zero list used when a project holds no estimated histogram; a stored list
// keeps its own length.
constexpr int kHistogramBinCount = 256;
constexpr double kWideSampleStep = 0.001;
// Indexed by button position, which equals the channel control state. LabelChannelButtons does not
// check against this array's size, so a further channel button needs a further name here.
const std::array<const char*, 5> kChannelSelectorNames{"Global", "Ch. 1", "Ch. 2", "Ch. 3", "Ch. 4"};

// With two or more channels these are the only sliders kept in the panel's own rows; the channel
// sliders move into the channel controls.
bool IsGlobalSliderName(const std::string& name) { return name == "Quality" || name == "Opacity"; }

// Picks the sliders for the channel controls. With two or more channels, a slider named neither
// here nor in IsGlobalSliderName is not shown; a single-channel panel applies neither filter.
bool IsChannelSliderName(const std::string& name) {
  return name == "Brightness" || name == "Contrast" || name == "Window" || name == "Threshold";
}

int MediumFontStyle() { return TextEngine::GetInstance().GetFontIndex("Medium"); }

// Null and non-Label elements are skipped, which covers templates without the child and names
// absent from m_sliderValueLabels.
void SetSliderLabel(GUIElement* element, const std::string& text, int fontStyle) {
  auto* label = dynamic_cast<Label*>(element);
  if (label == nullptr) return;
  label->SetText(text);
  label->SetFontIndex(fontStyle);
}

void ShowSliderPart(GUIElement* element, bool shown) {
  if (element != nullptr) element->SetVisible(shown);
}

void ColorSliderPanelElement(GUIElement* element, const glm::vec4& color) {
  if (element != nullptr) element->GetRenderProxy().SetColor(color);
}

glm::vec4 SliderPanelColor(const char* variable) { return GUILoader::GetInstance().GetColorVariable(variable); }

// The project's estimate of its levels holds voxel counts; the histogram
// draws bars up to 1. Shown as the tablet shows the measured histogram: each
// bin the share of its channel's voxels on the display scale.
std::vector<glm::vec4> EstimatedHistogramBins(const VoxelProject& project) {
  const std::vector<glm::vec4> empty(kHistogramBinCount, glm::vec4(0.0f));
  const std::vector<glm::vec4> counts =
      project.GetProjectFile().GetDBAccessor().GetVec4ListOrDefault("estimatedHistogram", empty);
  // Sized from the list actually read, so the loop below cannot run past the sums.
  VolumeStatistics::HistogramSums sums(static_cast<int>(counts.size()));
  for (size_t bin = 0; bin < counts.size(); ++bin) {
    sums.bins[bin] = glm::dvec4(counts[bin]);
    // Totals add up per component, so each channel is measured against its own voxels: 30 voxels
    // in a bin of a channel with 120 make a share of 0.25 before the display scale is applied.
    sums.totals += sums.bins[bin];
  }
  std::vector<glm::vec4> bins = VolumeStatistics::Normalise(sums, 4);
  VolumeStatistics::ToDisplayScale(bins);
  return bins;
}

// The panel's own sliders draw their histogram in the accent colour,
// linearised and brightened.
glm::mat4 AccentHistogramMatrix() {
  const glm::vec4 accent = SliderPanelColor("AccentSolid");
  glm::mat4 matrix(0.0f);
  // Only the first column is filled, so the first histogram channel is drawn in the accent colour
  // and the others add nothing. A component of 0.5 becomes about 0.218 when linearised and about
  // 0.435 when doubled.
  matrix[0] = glm::pow(accent, glm::vec4(2.2f)) * 2.0f;
  return matrix;
}

// One channel of the project's colour matrix, or all of them for the
// global state (0).
std::pair<glm::mat4, glm::vec4> ChannelHistogramColors(const VoxelProject& project, int state) {
  const glm::mat4 colors = project.GetColorMatrix();
  if (state == 0) return {colors, glm::vec4(1.0f)};
  glm::mat4 matrix(0.0f);
  // States count from 1 and columns from 0: state 2 keeps column 1 and gives the mask (0, 1, 0,
  // 0).
  matrix[state - 1] = colors[state - 1];
  glm::vec4 mask(0.0f);
  mask[state - 1] = 1.0f;
  return {matrix, mask};
}

// One intensity of the project's samples as a share of their range. One
// part in 2^32 or finer would not move a thumb at all (a float keeps about
// seven digits), so wider and floating samples step by the thousandth their
// labels show.
double NativeIntensityStep(int dataType) {
  // The comparison relies on the data types being numbered with the 8-bit and 16-bit ones first.
  if (dataType > ProjectIO::UINT16) return kWideSampleStep;
  // For these types dataType + 1 is the sample size in bytes: type 0 gives 1/255 and type 1 gives
  // 1/65535.
  return 1.0 / (std::pow(2.0, 8.0 * (dataType + 1)) - 1.0);
}

// Null when the layout has no such child, as after BuildSliderPanel has removed it from the
// Quality and Opacity rows.
Histogram* SliderHistogramOf(GUIElement& slider) { return dynamic_cast<Histogram*>(slider.FindChild("SliderHistogram")); }

}  // namespace

// Fills the histogram without changing whether it is visible. A null channelMask leaves the
// histogram's channel switch as it is.
void DenseVoxelActionMenuState::FillSliderHistogram(GUIElement& slider, const glm::mat4& colors,
                                                   const glm::vec4* channelMask, bool attachSchemes) {
  Histogram* histogram = SliderHistogramOf(slider);
  if (histogram == nullptr) return;
  histogram->SetBins(EstimatedHistogramBins(*m_project));
  histogram->SetUseRenderScheme(true);
  histogram->SetColorMatrix(colors);
  if (channelMask != nullptr) histogram->SetChannelSwitch(*channelMask);
  // The render schemes are shared by all Histogram objects through static calls, so they are set
  // only while none are attached.
  if (attachSchemes && !Histogram::HasRenderSchemes()) Histogram::SetRenderSchemes(m_project->GetRenderSchemes());
}

int DenseVoxelActionMenuState::ProjectDataType() const {
  return static_cast<int>(m_project->GetProjectFile().GetDataType());
}

// Shared by CreateSlider and CreateInvertedSlider: it loads the template, places the row, names
// the widget and records its value label. Thumb position and label text are left to the caller.
// Null means that the layout or its Slider was not found.
std::unique_ptr<GUIElement> DenseVoxelActionMenuState::LoadSliderLayout(const char* file, const FloatSlider& slider,
                                                                        float top, const char* action) {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC(file);
  if (root == nullptr) return nullptr;
  auto* widget = dynamic_cast<Slider*>(root->FindChild("ScrubbingSlider"));
  if (widget == nullptr) return nullptr;
  widget->SetRange(slider.min, slider.max);
  // The template's own anchors are dropped so that the four added here alone decide where the row
  // sits.
  root->ClearAnchors();
  root->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorTop, kUnitAbsolute, top);
  root->AddAnchor(kAnchorWidth, kUnitPercent, 100.0f);
  root->AddAnchor(kAnchorHeight, kUnitAbsolute, kSliderPanelRowHeight);
  widget->SetAction(action);
  widget->SetArgument(slider.name);
  // The widget takes the slider's name, which is how the handlers find it later through Element.
  // From here on a search for "ScrubbingSlider" no longer finds it.
  widget->SetName(slider.name);
  SetSliderLabel(root->FindChild("Title"), slider.name, MediumFontStyle());
  // A plain pointer into the element tree, which owns the label. It is valid only as long as the
  // panel lives, and null if the template has no "SliderValue".
  m_sliderValueLabels[slider.name] = root->FindChild("SliderValue");
  return root;
}

std::unique_ptr<GUIElement> DenseVoxelActionMenuState::CreateSlider(const FloatSlider& slider, float top) {
  std::unique_ptr<GUIElement> root = LoadSliderLayout("SliderTemplate.xml", slider, top, "slider_action");
  if (root == nullptr) return nullptr;
  SetSliderLabel(m_sliderValueLabels[slider.name], FormatSliderValue(slider), kSliderValueFontStyle);
  // The cast result is used unchecked because LoadSliderLayout returns a root only after giving
  // its Slider this very name.
  dynamic_cast<Slider*>(root->FindChild(slider.name))->SetValue(slider.value);
  return root;
}

// The thumb shows the mirror image of the stored value: with a range of 0 to 10, a stored 3 is
// shown as 7. The action "slider_action_inverted" leads to OnInvertedSliderAction, which turns the
// 7 back into 3.
std::unique_ptr<GUIElement> DenseVoxelActionMenuState::CreateInvertedSlider(const FloatSlider& slider, float top) {
  const char* file = slider.name == "Quality" ? "DangerSliderTemplate.xml" : "SliderTemplate.xml";
  std::unique_ptr<GUIElement> root = LoadSliderLayout(file, slider, top, "slider_action_inverted");
  if (root == nullptr) return nullptr;
  const float shown = slider.min + slider.max - slider.value;
  SetSliderLabel(m_sliderValueLabels[slider.name], FormatSliderNumberWhole(shown), kSliderValueFontStyle);
  dynamic_cast<Slider*>(root->FindChild(slider.name))->SetValue(shown);
  return root;
}

// Follows the pattern of LoadSliderLayout for a slider with two thumbs. The two value labels are
// filed under the slider's name plus "Min" and "Max", the keys ShowDoubleSliderBounds uses.
std::unique_ptr<GUIElement> DenseVoxelActionMenuState::CreateDoubleSlider(const Vec2Slider& slider, float top) {
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("DoubleSliderTemplate.xml");
  if (root == nullptr) return nullptr;
  auto* widget = dynamic_cast<DoubleSlider*>(root->FindChild("DoubleScrubbingSlider"));
  if (widget == nullptr) return nullptr;
  // Both thumbs share one range, taken from the x components.
  widget->SetRange(slider.min.x, slider.max.x);
  root->ClearAnchors();
  root->AddAnchor(kAnchorTop, kUnitAbsolute, top);
  root->AddAnchor(kAnchorWidth, kUnitPercent, 100.0f);
  root->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  const bool windowOrThreshold = slider.name == "Window" || slider.name == "Threshold";
  if (windowOrThreshold) {
    // In a single-channel project the widget starts 250 points in; inside the channel controls it
    // starts at 0.
    widget->AddAnchor(kAnchorLeft, kUnitPoints, m_project->GetChannelCount() < 2 ? 250.0f : 0.0f);
    if (GUIElement* title = root->FindChild("Title")) title->AddAnchor(kAnchorLeft, kUnitPoints, -205.0f);
  }
  // The template carries both automatic buttons. Window and Threshold each keep their own, and any
  // other slider shows neither.
  ShowSliderPart(root->FindChild("AutoWindowButton"), slider.name == "Window");
  ShowSliderPart(root->FindChild("AutoThresholdButton"), slider.name == "Threshold");
  root->AddAnchor(kAnchorHeight, kUnitAbsolute, kSliderPanelRowHeight);
  widget->SetAction("double_slider_action");
  widget->SetArgument(slider.name);
  widget->SetName(slider.name);
  SetSliderLabel(root->FindChild("Title"), slider.name, MediumFontStyle());
  m_sliderValueLabels[slider.name + "Min"] = root->FindChild("SliderValueMin");
  m_sliderValueLabels[slider.name + "Max"] = root->FindChild("SliderValueMax");
  // Labels show the effective bounds, while the thumbs below are set from the stored ones. The two
  // differ on a log scale, where the stored values are exponents.
  const glm::vec2 effective = slider.GetValue();
  SetSliderLabel(m_sliderValueLabels[slider.name + "Min"], BoundText(effective.x, false), MediumFontStyle());
  SetSliderLabel(m_sliderValueLabels[slider.name + "Max"], BoundText(effective.y, false), MediumFontStyle());
  SetDoubleSliderSteps(*widget, slider);
  // Only the thumbs are limited to the range, not the slider's data: with a range of 0 to 1,
  // stored bounds of -0.2 and 1.3 put the thumbs at 0 and 1.
  widget->SetLowerValue(std::max(slider.value.x, slider.min.x));
  widget->SetUpperValue(std::min(slider.value.y, slider.max.y));
  // The histogram starts hidden, and FillSliderHistogram does not reveal it.
  ShowSliderPart(root->FindChild("SliderHistogram"), false);
  return root;
}

// The thumbs move the stored values: a step is the stored distance between
// the effective bounds and those one native intensity away, in the slider's
// own scale (linear, or exponents of a log scale).
void DenseVoxelActionMenuState::SetDoubleSliderSteps(DoubleSlider& widget, const Vec2Slider& slider) const {
  // One step size serves both thumbs, measured on the effective scale before it is converted to
  // stored distances.
  const glm::dvec2 h(NativeIntensityStep(ProjectDataType()));
  const glm::dvec2 value = slider.GetValue();
  const auto stored = [&slider](const glm::dvec2& effective) {
    return glm::dvec2(slider.StoredValueOf(glm::vec2(effective)));
  };
  // Up and down are measured apart because a log scale is uneven. On a base-10 scale with 8-bit
  // samples and an effective value of 0.01, one intensity up is about 0.144 in the exponent and
  // one down about 0.216. On a linear scale both are equal.
  const glm::dvec2 up = glm::abs(stored(value + h) - stored(value));
  const glm::dvec2 down = glm::abs(stored(value - h) - stored(value));
  widget.SetMinIncrement(static_cast<float>(up.x));
  widget.SetMinDecrement(static_cast<float>(down.x));
  widget.SetMaxIncrement(static_cast<float>(up.y));
  widget.SetMaxDecrement(static_cast<float>(down.y));
}

// Builds a detached panel that the caller owns: single sliders first, then double sliders, then
// the channel controls below them. Each row that is really created moves the next one down, so a
// slider whose layout fails to load leaves no gap.
std::unique_ptr<GUIElement> DenseVoxelActionMenuState::BuildSliderPanel(SchemeRender& render) {
  // The map holds plain pointers into the previous panel, so it is emptied before any new label is
  // recorded.
  m_sliderValueLabels.clear();
  auto root = std::make_unique<GUIElement>();
  root->SetName("RootAutoGeneratedSliders");
  root->AddAnchor(kAnchorLeft, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorTop, kUnitPoints, 20.0f);
  root->AddAnchor(kAnchorRight, kUnitAbsolute, 0.0f);
  root->AddAnchor(kAnchorBottom, kUnitAbsolute, 0.0f);
  const int channels = m_project->GetChannelCount();
  const bool several = channels >= 2;
  const glm::mat4 accent = AccentHistogramMatrix();
  float top = kSliderPanelFirstTop;
  for (const FloatSlider& slider : render.GetFloatVect()) {
    // With several channels only Quality and Opacity pass here; the per-channel sliders follow in
    // AddChannelControls.
    if (!slider.status || (several && !IsGlobalSliderName(slider.name))) continue;
    std::unique_ptr<GUIElement> element =
        slider.name == "Quality" ? CreateInvertedSlider(slider, top) : CreateSlider(slider, top);
    if (element == nullptr) continue;
    if (IsGlobalSliderName(slider.name)) {
      // Quality and Opacity lose their histogram altogether, while other single sliders keep a
      // filled but hidden one.
      element->RemoveChildByName("SliderHistogram");
    } else {
      FillSliderHistogram(*element, accent, nullptr, false);
      ShowSliderPart(element->FindChild("SliderHistogram"), false);
    }
    root->AddChild(std::move(element));
    top += kSliderPanelRowStep;
  }
  for (const Vec2Slider& slider : render.GetVect2()) {
    if (!slider.status || (several && !IsGlobalSliderName(slider.name))) continue;
    std::unique_ptr<GUIElement> element = CreateDoubleSlider(slider, top);
    if (element == nullptr) continue;
    FillSliderHistogram(*element, accent, nullptr, true);
    root->AddChild(std::move(element));
    top += kSliderPanelRowStep;
  }
  // Goes in at the first free row: after two global sliders at 0.04 and 0.16, that is 0.28. It
  // must precede LabelChannelButtons, which looks for the buttons under this root.
  if (several) AddChannelControls(*root, render, top);
  if (channels > 1) LabelChannelButtons(*root);
  // Registered last, once the channel controls and their sliders are part of the tree.
  if (NQ::EventManager* events = GetEventManager()) root->RegisterListeners(events, 1);
  return root;
}

// Adds the channel selector and its sliders, showing the selected channel's values or the shared
// ones in state 0. If the template or one of its two anchors is missing, the panel simply goes
// without them.
void DenseVoxelActionMenuState::AddChannelControls(GUIElement& root, SchemeRender& render, float top) {
  if (m_channelControlsTemplate == nullptr) return;
  // A clone is filled so that the template stays unchanged for the next rebuild.
  std::unique_ptr<GUIElement> controls = m_channelControlsTemplate->Clone();
  GUIElement* anchor = controls->FindChild("ChannelControlAnchor");
  GUIElement* sliders = anchor != nullptr ? anchor->FindChild("ChannelSliders") : nullptr;
  if (anchor == nullptr || sliders == nullptr) return;
  anchor->SetAnchor(kAnchorTop, kUnitAbsolute, top);
  CheckChannelBoxes(*controls, render);
  const int state = m_project->GetChannelControlState();
  const auto [colors, mask] = ChannelHistogramColors(*m_project, state);
  float channelTop = kChannelSliderFirstTop;
  for (const FloatSlider& slider : render.GetFloatVect()) {
    if (!IsChannelSliderName(slider.name)) continue;
    std::unique_ptr<GUIElement> element = CreateSlider(slider, channelTop);
    if (element == nullptr) continue;
    // CreateSlider has just shown the shared value and recorded the label; this replaces both
    // thumb and text with the selected channel's value, so it has to come second.
    ShowChannelValue(*element, render, slider.name, state);
    FillSliderHistogram(*element, colors, state > 0 ? &mask : nullptr, false);
    ShowSliderPart(element->FindChild("SliderHistogram"), false);
    if (GUIElement* widget = element->FindChild(slider.name)) widget->SetAnchor(kAnchorLeft, kUnitPoints, 0.0f);
    sliders->AddChild(std::move(element));
    channelTop += kSliderPanelRowStep;
  }
  for (const Vec2Slider& slider : render.GetVect2()) {
    if (!slider.status || !IsChannelSliderName(slider.name)) continue;
    std::unique_ptr<GUIElement> element = CreateDoubleSlider(slider, channelTop);
    if (element == nullptr) continue;
    // As with the single sliders, the row is created with the shared bounds, which a selected
    // channel then overrides with its own.
    if (state > 0) {
      ShowChannelBounds(*element, render, slider, state);
      FillSliderHistogram(*element, colors, &mask, true);
    } else {
      FillSliderHistogram(*element, colors, nullptr, true);
    }
    // Window and Threshold already had their left anchor set in CreateDoubleSlider.
    if (slider.name != "Window" && slider.name != "Threshold") {
      if (GUIElement* widget = element->FindChild(slider.name)) widget->SetAnchor(kAnchorLeft, kUnitPoints, 0.0f);
    }
    sliders->AddChild(std::move(element));
    channelTop += kSliderPanelRowStep;
  }
  controls->SetName("ChannelControls");
  // The controls join the panel only here, so the steps above search the clone itself and not the
  // panel's root.
  root.AddChild(std::move(controls));
}

// A channel is shown checked while its brightness is above the slider's
// minimum (a switched-off channel sits at the minimum).
void DenseVoxelActionMenuState::CheckChannelBoxes(GUIElement& controls, SchemeRender& render) {
  GUIElement* buttons = controls.FindChild("ChannelButtonsAnchor");
  if (buttons == nullptr) return;
  const int channels = m_project->GetChannelCount();
  const Vec3Slider* brightness = render.GetVec3Slider("Brightness");
  const FloatSlider* fourth = render.FindFloatSlider("Brightness  Ch. 4");
  const glm::vec4 inactive = SliderPanelColor("InactiveGray");
  for (size_t a = 0; a < buttons->GetChildCount(); ++a) {
    GUIElement* button = buttons->GetChild(a);
    // Child 0 is the global button, so a child's index is also its channel's number counted from
    // 1.
    const int channel = static_cast<int>(a);
    // Buttons beyond the project's channels are hidden, but the loop still goes on to clear their
    // boxes. With three channels, button 4 ends up unchecked whatever the fourth slider holds.
    if (channel > channels) {
      ColorSliderPanelElement(button, inactive);
      ColorSliderPanelElement(button->FindChild(button->GetName() + "Stripe"), inactive);
      button->SetVisible(false);
    }
    if (channel == 0) continue;
    auto* box = dynamic_cast<CheckBox*>(button->FindChild("Channel" + std::to_string(channel) + "CheckBox"));
    if (box == nullptr) continue;
    bool on = false;
    // Exact comparison is enough to tell the two cases apart, since a switched-off channel holds
    // the minimum itself.
    if (channel <= 3 && brightness != nullptr) on = brightness->value[channel - 1] != brightness->min[channel - 1];
    if (channel == 4 && fourth != nullptr) on = fourth->value != fourth->min;
    box->SetChecked(on && channel <= channels);
  }
}

// Overrides what CreateSlider showed with the value of channel state, counted from 1. State 0,
// other slider names and absent per-channel sliders leave the shared value in place.
void DenseVoxelActionMenuState::ShowChannelValue(GUIElement& element, SchemeRender& render,
                                                 const std::string& name, int state) {
  auto* widget = dynamic_cast<Slider*>(element.FindChild(name));
  if (widget == nullptr || state == 0) return;
  const int component = state - 1;
  if (name == "Contrast") {
    if (const Vec4Slider* contrast = render.GetVec4Slider("Contrast")) {
      widget->SetValue(contrast->value[component]);
      SetSliderLabel(m_sliderValueLabels["Contrast"], FormatSliderNumber(contrast->GetValue()[component]),
                     kSliderValueFontStyle);
    }
  } else if (name == "Brightness" && state == 4) {
    if (const FloatSlider* fourth = render.FindFloatSlider("Brightness  Ch. 4")) {
      widget->SetValue(fourth->value);
      // In state 4 one label answers to two names: OnSliderAction looks it up as "Brightness",
      // while the wrist handler and RefreshChannelBrightness use the fourth slider's name.
      m_sliderValueLabels["Brightness  Ch. 4"] = m_sliderValueLabels["Brightness"];
      SetSliderLabel(m_sliderValueLabels["Brightness  Ch. 4"], FormatSliderValue(*fourth), kSliderValueFontStyle);
    }
  } else if (name == "Brightness") {
    if (const Vec3Slider* brightness = render.GetVec3Slider("Brightness")) {
      widget->SetValue(brightness->value[component]);
      SetSliderLabel(m_sliderValueLabels["Brightness"], FormatVec3SliderValue(*brightness, component),
                     kSliderValueFontStyle);
    }
  }
}

// A channel's bounds are spread over two Vec4Sliders, one component per channel: state 3 reads
// component 2 of both. If either is missing, the shared bounds set by CreateDoubleSlider remain.
void DenseVoxelActionMenuState::ShowChannelBounds(GUIElement& element, SchemeRender& render,
                                                  const Vec2Slider& slider, int state) {
  const Vec4Slider* low = render.GetVec4Slider("RGBA " + slider.name + " Low");
  const Vec4Slider* high = render.GetVec4Slider("RGBA " + slider.name + " High");
  auto* widget = dynamic_cast<DoubleSlider*>(element.FindChild(slider.name));
  if (low == nullptr || high == nullptr || widget == nullptr) return;
  const glm::vec2 bounds(low->value[state - 1], high->value[state - 1]);
  widget->SetLowerValue(bounds.x);
  widget->SetUpperValue(bounds.y);
  ShowDoubleSliderBounds(slider, bounds, true);
}

// Writes only the two labels; thumbs are the caller's task. The value passed in is a stored one,
// and putting it into a copy lets GetValue convert it while the caller's slider stays unchanged.
void DenseVoxelActionMenuState::ShowDoubleSliderBounds(const Vec2Slider& slider, glm::vec2 value, bool shortForm) {
  Vec2Slider copy = slider;
  copy.value = value;
  const glm::vec2 effective = copy.GetValue();
  SetSliderLabel(m_sliderValueLabels[slider.name + "Min"], BoundText(effective.x, shortForm), kSliderValueFontStyle);
  SetSliderLabel(m_sliderValueLabels[slider.name + "Max"], BoundText(effective.y, shortForm), kSliderValueFontStyle);
}

std::string DenseVoxelActionMenuState::BoundText(float value, bool shortForm) const {
  // The global state would give channel -1, so it is raised to 0 and the text uses the first
  // channel's sample mapping. State 3 gives channel 2.
  const int channel = std::max(m_project->GetChannelControlState() - 1, 0);
  return FormatNativeBound(value, ProjectDataType(), m_project->GetProjectFile().GetSampleMapping(), channel,
                           shortForm);
}

// Works on the root it is given because BuildSliderPanel calls it before the panel is attached to
// the menu.
void DenseVoxelActionMenuState::LabelChannelButtons(GUIElement& root) {
  GUIElement* buttons = root.FindChild("ChannelButtonsAnchor");
  if (buttons == nullptr) return;
  const int channels = m_project->GetChannelCount();
  const int state = m_project->GetChannelControlState();
  // The bound is inclusive because button 0 is the global one: with three channels, buttons 0 to 3
  // are labelled.
  for (size_t a = 0; a < buttons->GetChildCount() && static_cast<int>(a) <= channels; ++a) {
    GUIElement* button = buttons->GetChild(a);
    const std::string name = kChannelSelectorNames[a];
    const bool selected = static_cast<int>(a) == state;
    ColorSliderPanelElement(button, SliderPanelColor(selected ? "Button" : "DarkBackground"));
    if (auto* label = dynamic_cast<Label*>(button->FindChild("ChannelLabel"))) {
      label->SetText(selected ? "<b>" + name + "</b>" : name);
    }
    // The global button has no channel colour, and its index minus one would not be a valid
    // channel.
    if (button->GetName() != "GlobalButton") {
      ColorSliderPanelElement(button->FindChild(button->GetName() + "Stripe"),
                              glm::vec4(m_project->GetColorForChannel(static_cast<int>(a) - 1), 255.0f));
    }
  }
}

// Recolours the buttons in place without rebuilding the panel. All of them get the plain colour
// first and the selected one is painted last, so no earlier selection has to be remembered.
void DenseVoxelActionMenuState::RefreshChannelButtons() {
  if (GetGUIRoot() == nullptr || m_project == nullptr) return;
  const glm::vec4 button = SliderPanelColor("Button");
  ColorSliderPanelElement(Element("GlobalButton"), button);
  for (int channel = 1; channel <= 4; ++channel) {
    GUIElement* element = Element("Channel" + std::to_string(channel) + "Button");
    // Button names are taken to be numbered without gaps, so the first missing one ends the loop.
    if (element == nullptr) break;
    ColorSliderPanelElement(element, button);
  }
  const int state = m_project->GetChannelControlState();
  const std::string selected = state == 0 ? "GlobalButton" : "Channel" + std::to_string(state) + "Button";
  ColorSliderPanelElement(Element(selected), SliderPanelColor("Background"));
}

// Replaces the whole generated panel, so thumbs, labels and boxes are read afresh from the current
// render. Pointers to widgets of the old panel must not be kept across this call.
void DenseVoxelActionMenuState::RefreshSliderPanel() {
  GUIElement* box = Element("SliderBox");
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  if (box == nullptr || render == nullptr) return;
  // The old panel is taken out, unregistered and destroyed before the new one is built. Its
  // listeners have to go first, or the event manager could be left with registrations of a dead
  // element.
  if (std::unique_ptr<GUIElement> old = box->RemoveChildByName("RootAutoGeneratedSliders")) old->UnregisterListeners();
  box->AddChild(BuildSliderPanel(*render));
}

// Uses find, not the subscript operator, so asking for an unknown name returns null without adding
// an entry.
GUIElement* DenseVoxelActionMenuState::GetSliderValueLabel(const std::string& name) const {
  const auto found = m_sliderValueLabels.find(name);
  return found != m_sliderValueLabels.end() ? found->second : nullptr;
}

// Switches a channel's brightness back on in the render, then moves the thumb and label to match.
// The channel counts from 0 and must be the selected one (state minus 1), since the Brightness
// widget shows that channel. The render changes even when the panel has no such widget.
void DenseVoxelActionMenuState::RefreshChannelBrightness(int channel) {
  SchemeRender* render = CurrentRender();
  if (render == nullptr) return;
  CoreChannelToggleListener listener(GetCore());
  render->ToggleIntensityByChannel(channel, true, &listener);
  auto* widget = dynamic_cast<Slider*>(Element("Brightness"));
  if (widget == nullptr) return;
  if (m_project->GetChannelControlState() == 4) {
    if (const FloatSlider* fourth = render->FindFloatSlider("Brightness  Ch. 4")) {
      widget->SetValue(fourth->value);
      SetSliderLabel(GetSliderValueLabel(fourth->name), FormatSliderValue(*fourth), kSliderValueFontStyle);
    }
  } else if (const Vec3Slider* brightness = render->GetVec3Slider("Brightness")) {
    widget->SetValue(brightness->value[channel]);
    SetSliderLabel(GetSliderValueLabel("Brightness"), FormatVec3SliderValue(*brightness, channel),
                   kSliderValueFontStyle);
  }
}

// Counterpart of RefreshChannelBrightness for the threshold, with the same counting of channels.
// The toggle comes first because the bounds read below are the ones it brings back.
void DenseVoxelActionMenuState::RefreshChannelThreshold(int channel) {
  SchemeRender* render = CurrentRender();
  if (render == nullptr) return;
  render->ToggleThresholdByChannel(channel, true);
  auto* widget = dynamic_cast<DoubleSlider*>(Element("Threshold"));
  const Vec4Slider* low = render->GetVec4Slider("RGBA Threshold Low");
  const Vec4Slider* high = render->GetVec4Slider("RGBA Threshold High");
  const Vec2Slider* threshold = render->GetVec2Slider("Threshold");
  // The render has already been changed at this point; a missing widget or slider only leaves the
  // display as it was.
  if (widget == nullptr || low == nullptr || high == nullptr || threshold == nullptr) return;
  const glm::vec2 bounds(low->value[channel], high->value[channel]);
  widget->SetLowerValue(bounds.x);
  widget->SetUpperValue(bounds.y);
  ShowDoubleSliderBounds(*threshold, bounds, true);
}
