// DenseVoxelActionMenuState: the tabs and the mask-data block, the project
// pair with its thumbnails and name, the slider focus mode and the shader
// preset buttons.
#include <string>

#include "core.h"
#include "datalibraries/volumelibrary.h"
#include "menustates/actionmenuservices.h"
#include "menustates/densevoxelactionmenustate.h"
#include "menustates/elementtexture.h"
#include "menustates/mainmenuthumbnail.h"
#include "menustates/menustatemachine.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "foundation/voxels/renderschemes/renderschemes.h"
#include "foundation/voxels/renderschemes/schemerender.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

constexpr const char* kDefaultProjectThumbnail = "defaultProjectThumbnail.pvr";
// Widths in pixels the project name wraps at, beside one thumbnail or two.
constexpr int kProjectNameWidthAlone = 1000;
constexpr int kProjectNameWidthInPair = 850;
// With two thumbnails the name starts further right and has less room, hence the narrower wrap
// width of 850 instead of 1000 pixels.
constexpr float kProjectNameLeftInPairPt = 155.0f;
// The wrist menu's category, on which the project switch is published.
constexpr uint64_t kProjectSelectionCategory = 32;
// Tops (points) of the mask-data block's rows, for single time points and
// for series, where the tab toggle takes the first row.
struct MaskDataTops {
  float label;
  float preview;
  float description;
};
constexpr MaskDataTops kMaskDataTopsSingle{25.0f, 40.0f, 65.0f};
// Each row lies 10 points lower than for a single time point, which makes room for the toggle
// above them.
constexpr MaskDataTops kMaskDataTopsSeries{35.0f, 50.0f, 75.0f};
constexpr float kActivePresetBrightening = 1.25f;

// Showing or hiding an element passes the flag to all its descendants.
void ShowWithDescendants(GUIElement* element, bool visible) {
  if (element == nullptr) return;
  element->SetVisible(visible);
  // The flag overwrites whatever each descendant had, so a child hidden on its own becomes visible
  // again when its ancestor is shown through here.
  element->ForEachChild([visible](GUIElement* child) { ShowWithDescendants(child, visible); });
}

void SetActionMenuColor(GUIElement* element, const char* variable) {
  if (element != nullptr) element->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable(variable));
}

void SetTopPoints(GUIElement* element, float points) {
  if (element != nullptr) element->SetAnchor(kAnchorTop, kUnitPoints, points);
}

// Rule of the focus mode for one slider panel: the one titled `title`
// stays, with its histogram shown while focused; the others hide.
void FocusSliderPanel(GUIElement* panel, const std::string& title, bool on) {
  // A panel without a "Title" label counts as not matching and is hidden with the others during
  // focus.
  auto* label = dynamic_cast<Label*>(panel->FindChild("Title"));
  if (label == nullptr || label->GetText() != title) {
    panel->SetVisible(!on);
    return;
  }
  // The matching panel's own visibility is left alone; only its histogram follows the flag, so it
  // disappears again when the focus ends.
  if (GUIElement* histogram = panel->FindChild("SliderHistogram")) histogram->SetVisible(on);
}

// The child named by `except` is skipped entirely, and null skips none. IsolateSlider uses this to
// keep "ChannelControls" out of the title rule.
void FocusSliderPanels(GUIElement* container, const std::string& title, bool on, const char* except) {
  if (container == nullptr) return;
  container->ForEachChild([&](GUIElement* child) {
    if (except == nullptr || child->GetName() != except) FocusSliderPanel(child, title, on);
  });
}

}  // namespace

// Exactly one of the two settings blocks is shown. With one frame it is the segmentation block
// whatever m_showTimeSeries says; with ten frames the flag decides. The flag itself is not
// changed, so the user's tab choice is kept.
void DenseVoxelActionMenuState::RefreshTabsAndMaskData() {
  const bool single = GetCurrentProject()->GetFrameCount() < 2;
  const bool timeSeries = !single && m_showTimeSeries;
  ShowWithDescendants(Element("TimeSeriesSettings"), timeSeries);
  ShowWithDescendants(Element("SegmentationSettings"), !timeSeries);
  const MaskDataTops& tops = single ? kMaskDataTopsSingle : kMaskDataTopsSeries;
  SetTopPoints(Element("ViewMaskDataLabel"), tops.label);
  SetTopPoints(Element("MaskOctreePreviewCheckbox"), tops.preview);
  SetTopPoints(Element("ViewMaskDataDesc"), tops.description);
  ShowWithDescendants(Element("TimeSeriesSegmentationToggle"), !single);
}

void DenseVoxelActionMenuState::ColorTabButtons() {
  ShowWithDescendants(Element("TimeSeriesSettings"), m_showTimeSeries);
  ShowWithDescendants(Element("SegmentationSettings"), !m_showTimeSeries);
  // The open tab's button takes the "Background" colour and the other turns transparent, so the
  // two must be set together.
  SetActionMenuColor(Element("TimeSeriesTabButton"), m_showTimeSeries ? "Background" : "Transparent");
  SetActionMenuColor(Element("SegmentationTabButton"), m_showTimeSeries ? "Transparent" : "Background");
}

// "Accent" marks the current project's thumbnail and "Line" the other one, so a switch has to
// recolour both.
void DenseVoxelActionMenuState::ColorThumbnailBackgrounds(bool attachedCurrent) {
  SetActionMenuColor(Element("ThumbnailBackground"), attachedCurrent ? "Line" : "Accent");
  SetActionMenuColor(Element("SecondThumbnailBackground"), attachedCurrent ? "Accent" : "Line");
}

void DenseVoxelActionMenuState::RefreshThumbnails() {
  const VoxelProject* attached = GetCore()->GetAttachedProject();
  GUIElement* first = Element("FirstProjectThumbnail");
  if (first != nullptr) {
    SetElementTexture(*first, LoadProjectThumbnail(false));
    // The first thumbnail reacts to clicks only when there is a second project to switch from or
    // to.
    if (GUIActor* actor = first->GetActor()) actor->SetEnabled(attached != nullptr);
    // Applied to the children and not to the element, so a lone project still shows its picture
    // but none of the parts laid over it.
    first->ForEachChild([&](GUIElement* child) { ShowWithDescendants(child, attached != nullptr); });
  }
  if (attached != nullptr) {
    ColorThumbnailBackgrounds(GetCurrentProject() == attached);
  } else {
    // A lone project has nothing to be told apart from, so its background gets the neutral colour
    // rather than the accent.
    SetActionMenuColor(Element("ThumbnailBackground"), "Line");
  }
  ShowWithDescendants(Element("SecondThumbnailBackground"), attached != nullptr);
  GUIElement* name = Element("ProjectNameLabel");
  int wrapWidth = kProjectNameWidthAlone;
  if (attached != nullptr) {
    if (name != nullptr) name->SetAnchor(kAnchorLeft, kUnitPoints, kProjectNameLeftInPairPt);
    if (GUIElement* second = Element("SecondProjectThumbnail")) SetElementTexture(*second, LoadProjectThumbnail(true));
    wrapWidth = kProjectNameWidthInPair;
  }
  auto* label = dynamic_cast<Label*>(name);
  // The thumbnails are finished by this point, so a missing name label costs only the name.
  if (label == nullptr) return;
  TextEngine& text = TextEngine::GetInstance();
  const std::string& projectName = m_project->GetProjectName();
  // Wrapping needs the text engine's font index, so the plain name is used until the engine is
  // initialised.
  label->SetText(text.IsInitialised() ? text.GetWordWrappedString(projectName, wrapWidth, text.GetFontIndex("Large"))
                                      : projectName);
}

// Starts from the default picture and replaces it only if every step succeeds. No project, no
// library, an empty thumbnail or a failed upload all return the default, so callers need no case
// of their own.
NQ::TexturePtr DenseVoxelActionMenuState::LoadProjectThumbnail(bool second) const {
  NQ::TexturePtr texture = NQ::TextureManager::GetInstance().GetTexture(kDefaultProjectThumbnail, true);
  const Core* core = GetCore();
  const BaseProject* project = second ? core->GetAttachedProject() : core->GetProject();
  const VolumeLibrary* library = core->GetVolumeLibrary();
  if (project == nullptr || library == nullptr) return texture;
  const std::string thumbnail = library->GetEntry(project->GetProjectName()).thumbnail;
  if (thumbnail.empty()) return texture;
  NQ::TexturePtr decoded = MainMenuThumbnail::Upload(MainMenuThumbnail::Decode(thumbnail));
  return decoded != nullptr ? decoded : texture;
}

// Only records the choice; the blocks and buttons change when RefreshTabsAndMaskData and
// ColorTabButtons next read the flag.
void DenseVoxelActionMenuState::OnShowTimeSeries(const Event&) {
  if (m_project != nullptr) m_showTimeSeries = true;
}

void DenseVoxelActionMenuState::OnShowSegmentation(const Event&) {
  if (m_project != nullptr) m_showTimeSeries = false;
}

void DenseVoxelActionMenuState::OnFirstProject(const Event& event) { MakeProjectCurrent(false, event); }

void DenseVoxelActionMenuState::OnSecondProject(const Event& event) { MakeProjectCurrent(true, event); }

// Switches the current project within the pair. `attached` says which one is wanted: true makes
// the attached project current and leaves the main one, false does the reverse.
void DenseVoxelActionMenuState::MakeProjectCurrent(bool attached, const Event& event) {
  Core* core = GetCore();
  VoxelProject* main = BaseProject::ToVoxelProject(core->GetProject());
  VoxelProject* second = core->GetAttachedProject();
  // Both projects are required, so with a single project a click changes nothing.
  if (main == nullptr || second == nullptr) return;
  VoxelProject* made = attached ? second : main;
  VoxelProject* left = attached ? main : second;
  if (!attached) {
    // Going back to the main project turns mask dilation off on both projects; going to the
    // attached one leaves it as it is.
    main->DilateMasks(false);
    second->DilateMasks(false);
  }
  second->SetIsBound(false);
  // The old project gives up the current flag before the new one takes it, so the two never hold
  // it together.
  left->SetIsCurrent(false);
  left->SetMoveMeshOnly(false);
  made->SetIsCurrent(true);
  // Histogram and colocalisation are worked out for the project just made current, as
  // OnShaderPreset also does after changing its preset.
  made->CreateHistogram();
  made->CalculateColoc();
  made->FadeBoundingBox();
  left->StopFadingBoundingBox();
  m_services->ReloadProjectDependentMenus(*GetStateMachine(), main->GetChannelCount());
  ColorThumbnailBackgrounds(attached);
  Event selection;
  selection.action = "wrist_selection_action";
  selection.argument = event.argument;
  selection.value = 0.0f;
  selection.inProgress = true;
  // Published after the switch is complete, so a listener that asks for the current project gets
  // the new one. The argument is that of the click.
  if (NQ::EventManager* events = GetEventManager()) events->Publish(selection, kProjectSelectionCategory);
}

// Reduces the menu to one slider, or restores it when `on` is false. The collapse follows the
// nesting from background to body, slider panel, slider box and the generated sliders, and then
// the title rule hides the sliders that do not match.
void DenseVoxelActionMenuState::IsolateSlider(const std::string& title, bool on) {
  GUIElement* background = Element("Background");
  GUIElement* body = background != nullptr ? background->FindChild("body") : nullptr;
  GUIElement* panel = body != nullptr ? body->FindChild("SliderPanel") : nullptr;
  GUIElement* box = body != nullptr ? body->FindChild("SliderBox") : nullptr;
  // All four levels are looked up before anything changes, so a missing one leaves the menu
  // untouched instead of half collapsed.
  if (background == nullptr || body == nullptr || panel == nullptr || box == nullptr) return;
  background->SetCollapsed("body", on, m_backgroundColor);
  body->SetCollapsed("SliderPanel", on, glm::vec4(0.0f));
  panel->SetCollapsed("SliderBox", on, m_sliderPanelColor);
  box->SetCollapsed("RootAutoGeneratedSliders", on, m_sliderBoxColor);
  FocusSliderPanels(Element("RootAutoGeneratedSliders"), title, on, "ChannelControls");
  // The channel buttons and per-channel sliders are handled only for projects with more than one
  // channel.
  if (m_project->GetChannelCount() > 1) {
    ShowWithDescendants(Element("ChannelButtonBackground"), !on);
    ShowWithDescendants(Element("ChannelButtonsAnchor"), !on);
    if (GUIElement* divider = Element("ChannelSelectorDivider")) {
      divider->SetCollapsed("ChannelSliders", on, glm::vec4(0.0f));
    }
    FocusSliderPanels(Element("ChannelSliders"), title, on, nullptr);
  }
  RenderSchemes* schemes = m_project->GetRenderSchemes();
  const RenderSchemes::Render* render = schemes != nullptr ? schemes->GetCurrentRender() : nullptr;
  // Ending the focus must not show parts that were hidden for another reason. The table panel
  // returns only with a colour map and the tab toggle only with more than one frame, the same
  // conditions the refresh methods use.
  const bool colorMap = render != nullptr && render->IsOptionEnabled("COLORMAP");
  ShowWithDescendants(Element("LUTPanel"), colorMap && !on);
  ShowWithDescendants(Element("TimeSeriesSegmentationToggle"), GetCurrentProject()->GetFrameCount() > 1 && !on);
  // The display keeps the views it hides, across the menu states made
  // and dropped meanwhile, and a new engine's display starts unfocused.
  if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) display->SetSliderFocus(on);
}

void DenseVoxelActionMenuState::RefreshShaderPresets() {
  // The project counts presets from 0 and the buttons count from 1, so stored preset 0 lights
  // "Shader Preset 1".
  const int active = m_project->GetShaderPreset() + 1;
  const GUILoader& loader = GUILoader::GetInstance();
  for (int preset = 1; preset <= kShaderPresetButtons; ++preset) {
    const std::string number = std::to_string(preset);
    glm::vec4 color = loader.GetColorVariable(m_project->HasShaderPreset(preset - 1) ? "Button" : "InactiveLightGray");
    // Set after the choice above, so the active preset is highlighted whether or not it holds
    // stored settings.
    if (preset == active) color = loader.GetColorVariable("Button") * kActivePresetBrightening;
    if (GUIElement* button = Element("Shader Preset " + number)) button->GetRenderProxy().SetColor(color);
    if (auto* label = dynamic_cast<Label*>(Element("Preset " + number + " Label"))) {
      label->SetText(preset == active ? "<b>" + number + "</b>" : number);
    }
  }
}

// Only "1" to "3" name a button; anything else changes nothing.
void DenseVoxelActionMenuState::OnShaderPreset(const Event& event) {
  const std::string& argument = event.argument;
  // The length is tested first, so an empty argument is never indexed.
  if (argument.size() != 1 || argument[0] < '1' || argument[0] > '0' + kShaderPresetButtons) return;
  // Subtracting '1' turns the button's digit into the project's index: "3" becomes 2.
  m_project->SetShaderPreset(argument[0] - '1');
  m_project->CreateHistogram();
  m_project->CalculateColoc();
  RequestRefresh();
}
