/*
 * Shows the selector's state as a widget panel over the desktop window and feeds that panel the
 * mouse. The constructor loads the layout, collects widgets by name and subscribes to the event
 * manager; after that Update refreshes and lays out the panel, and Draw renders it with the sizes
 * the last Update stored. Input runs the other way: mouse events are converted and passed to the
 * collected widgets, and GUI actions arriving from the event manager go to SelectorActions,
 * followed by a refresh. Device, message and toggle states are not kept here but read again at
 * each refresh from VRSelector, its back end and the multiplayer client.
 */
#include "vrselector/selectorpanel.h"

#include <epoxy/gl.h>

#include <glm/mat4x4.hpp>

#include "core.h"
#include "keyframes/keyframemanager.h"
#include "menustates/elementtexture.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqgui/guicheckbox.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiwidget.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "nqframework/nqvr/vrbackend.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "vrselector/vrselector.h"

using NQ::BasicEvents::GUIAction;
using NQ::BasicEvents::GUICursorButton;
using NQ::BasicEvents::GUICursorMove;
using NQ::BasicEvents::OnMouseButtonEvent;
using NQ::BasicEvents::OnMouseMoveEvent;

namespace {

// The category the panel's widgets send their actions under.
constexpr uint64_t kPanelCategory = 1;
// Update divides this by the DPI to get points per pixel: 96 DPI gives 0.75, 144 DPI gives 0.5.
constexpr float kPanelPointsPerInch = 72.0f;

// A button that takes no press is drawn nearly transparent; one that may
// be pressed softly lit.
const glm::vec4 kPanelLit(1.0f, 1.0f, 1.0f, 0.39f);
const glm::vec4 kPanelDim(0.3f, 0.3f, 0.3f, 0.1f);
const glm::vec4 kMuteOnColour(0.8f, 0.2f, 0.2f, 0.5f);
const glm::vec4 kMuteOffColour(1.0f, 1.0f, 1.0f, 1.0f);
// Device labels follow their button's state.
const glm::ivec4 kDeviceLabelLit(255, 255, 255, 255);
// Label colours run from 0 to 255, unlike the 0 to 1 of the widget colours above; an alpha of 70
// is about 27 percent.
const glm::ivec4 kDeviceLabelDim(255, 255, 255, 70);
const glm::ivec4 kSelectorMessageWhite(255, 255, 255, 255);
const glm::ivec4 kSelectorMessageRed(255, 20, 20, 255);

// The widgets handed the left button. FindElements leaves out a name that the layout lacks or that
// is no GUIWidget.
const char* const kPanelPressedNames[] = {"vr_enable", "vr_oculus", "vr_vive",    "vr_anaglyph",
                                     "catalogue", "split_eye", "fullscreen", "muteButton2D"};
// Hover areas hear moves but no presses; each may hold a child named "Hint", which ShowHints shows
// and hides.
const char* const kPanelHoverNames[] = {"fullscreen_hover", "mic_hover", "split_hover"};
// These must match the names InUseDeviceButton returns, since RefreshDevices finds the device in
// use by comparing the two.
const char* const kPanelDeviceNames[] = {"vr_oculus", "vr_vive", "vr_anaglyph"};

// The device button lit in each state, or none.
const char* InUseDeviceButton(VRSelector::State state) {
  switch (state) {
    case VRSelector::Oculus: return "vr_oculus";
    case VRSelector::Vive: return "vr_vive";
    case VRSelector::Anaglyph: return "vr_anaglyph";
    default: return nullptr;
  }
}

// A dynamic_cast of null gives null, so a missing element and one of another type look the same to
// the caller.
GUIWidget* AsPanelWidget(GUIElement* element) { return dynamic_cast<GUIWidget*>(element); }

void SetPanelColour(GUIElement* element, const glm::vec4& colour) {
  if (element != nullptr) element->GetRenderProxy().SetColor(colour);
}

void SetPanelInteractive(GUIElement* element, bool interactive) {
  if (element != nullptr) element->SetActive(interactive);
}

// The text is a child of the button, named "Label"; a missing button, a missing child or a child
// of another type is skipped.
void SetDeviceLabelColour(GUIElement* element, const glm::ivec4& colour) {
  if (auto* label = dynamic_cast<Label*>(element != nullptr ? element->GetElement("Label") : nullptr)) {
    label->SetColour(colour);
  }
}

}  // namespace

// Textures, font and widgets must be in place before the closing Refresh, which already uses the
// icons, the message label and its font.
SelectorPanel::SelectorPanel(Core& core)
    : m_core(core), m_panel(GUILoader::GetInstance().LoadDOC("VRSelector.xml")), m_actions(core) {
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  m_iconOff = textures.GetTexture("vr_icon_off.pvr", false);
  m_iconOn = textures.GetTexture("vr_icon_on.pvr", false);
  m_iconNotSelected = textures.GetTexture("vr_icon_notselected.pvr", false);
  m_micOn = textures.GetTexture("micOn.pvr", false);
  m_micOff = textures.GetTexture("micOff.pvr", false);
  if (TextEngine::GetInstance().IsInitialised()) m_messageFont = TextEngine::GetInstance().GetFontIndex("VRPromt");
  FindElements();
  Subscribe();
  Refresh();
}

// Takes back the three subscriptions made in Subscribe, one for each event type; an event type
// added there needs its line here too.
SelectorPanel::~SelectorPanel() {
  NQ::EventManager* events = m_core.GetEventManager();
  if (events == nullptr) return;
  events->Unsubscribe<OnMouseButtonEvent>(this);
  events->Unsubscribe<OnMouseMoveEvent>(this);
  events->Unsubscribe<GUIAction>(this);
}

// The widgets keep the manager and category to send their actions; their
// own cursor listeners go again, since the panel hands them the mouse in
// its own space.
void SelectorPanel::FindElements() {
  if (m_panel == nullptr) return;
  if (NQ::EventManager* events = m_core.GetEventManager()) {
    m_panel->RegisterListeners(events, kPanelCategory);
    m_panel->UnregisterListeners();
  }
  // Both lists hold plain pointers into the tree that m_panel owns, so they are valid only as long
  // as that tree keeps these elements.
  for (const char* name : kPanelPressedNames) {
    if (GUIWidget* widget = AsPanelWidget(GetElement(name))) m_pressed.push_back(widget);
  }
  // Copied before the hover areas join, so those hear moves without ever taking a press. With a
  // complete layout this gives 8 pressed and 11 moved widgets.
  m_moved = m_pressed;
  for (const char* name : kPanelHoverNames) {
    if (GUIWidget* widget = AsPanelWidget(GetElement(name))) m_moved.push_back(widget);
  }
  m_message = dynamic_cast<Label*>(GetElement("Promt"));
}

void SelectorPanel::Subscribe() {
  NQ::EventManager* events = m_core.GetEventManager();
  if (events == nullptr) return;
  events->Subscribe<OnMouseButtonEvent>(this, NQ::kAllEventCategories);
  events->Subscribe<OnMouseMoveEvent>(this, NQ::kAllEventCategories);
  // Hearing every category, not just kPanelCategory, is what lets a button of another GUI reach
  // SelectorActions.
  events->Subscribe<GUIAction>(this, NQ::kAllEventCategories);
}

GUIElement* SelectorPanel::GetElement(const char* name) const {
  return m_panel != nullptr ? m_panel->GetElement(name) : nullptr;
}

// Runs from the constructor, from Update, from a shown Draw and after an action of the selector's,
// so its steps must set states outright and bear being repeated.
void SelectorPanel::Refresh() {
  if (m_panel == nullptr) return;
  RefreshDevices();
  RefreshSplitEye();
  RefreshMessage();
  RefreshToggles();
  ShowHints();
}

void SelectorPanel::RefreshDevices() {
  const VRSelector* selector = m_core.GetVRSelector();
  // Without a selector the panel looks as it does on the desktop: device buttons dim, switch icon
  // off.
  const VRSelector::State state = selector != nullptr ? selector->GetCurrentState() : VRSelector::Desktop;
  const GUILoader& loader = GUILoader::GetInstance();
  const glm::vec4 accent = loader.GetColorVariable("AccentBrightSolid");
  const bool choosing = state == VRSelector::SelectDevice;
  const char* inUse = InUseDeviceButton(state);
  for (const char* name : kPanelDeviceNames) {
    GUIElement* device = GetElement(name);
    SetPanelInteractive(device, choosing);
    // Compared as std::string, because == on two char pointers would compare addresses instead of
    // text.
    const bool isInUse = inUse != nullptr && std::string(name) == inUse;
    // In Vive, for example, choosing is false and inUse is "vr_vive": that button gets the accent
    // colour and a lit label, the other two are dim. In SelectDevice all three are lit and
    // interactive.
    SetPanelColour(device, choosing ? kPanelLit : isInUse ? accent : kPanelDim);
    SetDeviceLabelColour(device, choosing || isInUse ? kDeviceLabelLit : kDeviceLabelDim);
  }
  GUIElement* enable = GetElement("vr_enable");
  if (enable == nullptr) return;
  SetPanelColour(enable, state == VRSelector::Desktop ? kPanelLit : accent);
  // Off on the desktop, not-selected while a device is being chosen, on for Oculus, Vive and
  // Anaglyph alike.
  const NQ::TexturePtr& icon = state == VRSelector::Desktop ? m_iconOff : choosing ? m_iconNotSelected : m_iconOn;
  SetElementTexture(*enable, icon);
}

// Only a headset splits the desktop's mirror of its eyes.
void SelectorPanel::RefreshSplitEye() {
  auto* split = dynamic_cast<CheckBox*>(GetElement("split_eye"));
  if (split == nullptr) return;
  const VRSelector* selector = m_core.GetVRSelector();
  const bool headset = selector != nullptr && selector->ShouldUseVirtualDisplay();
  const std::shared_ptr<NQ::VRBackend> vr = selector != nullptr ? selector->GetVR() : nullptr;
  split->SetEnabled(headset);
  split->SetActive(headset);
  SetPanelColour(split, headset ? GUILoader::GetInstance().GetColorVariable("White") : kPanelDim);
  // The tick is read from the back end and not from the box, so it shows what is in force; without
  // a headset it is cleared.
  split->SetChecked(headset && vr != nullptr && vr->GetSplitEyeDisplay());
}

void SelectorPanel::RefreshMessage() {
  const VRSelector* selector = m_core.GetVRSelector();
  if (m_message == nullptr || selector == nullptr) return;
  m_message->SetText(selector->GetMessage());
  m_message->SetFontIndex(m_messageFont);
  m_message->SetColour(selector->IsMessageWarning() ? kSelectorMessageRed : kSelectorMessageWhite);
  m_message->SetConvert(true);
}

void SelectorPanel::RefreshToggles() {
  const MultiplayerClient* client = m_core.GetMultiplayerClient();
  const bool muted = client != nullptr && client->GetIsMuted();
  // The box follows the client's state, so a mute changed elsewhere shows at the next refresh. No
  // client counts as not muted.
  if (auto* mute = dynamic_cast<CheckBox*>(GetElement("muteButton2D"))) {
    mute->SetChecked(muted);
    SetPanelColour(mute, muted ? kMuteOnColour : kMuteOffColour);
    SetElementTexture(*mute, muted ? m_micOff : m_micOn);
  }
  const VRSelector* selector = m_core.GetVRSelector();
  if (auto* fullscreen = dynamic_cast<CheckBox*>(GetElement("fullscreen"))) {
    fullscreen->SetChecked(selector != nullptr && selector->GetFullscreen());
  }
}

// A toggle's hint shows while the mouse is over it.
void SelectorPanel::ShowHints() {
  for (const char* name : kPanelHoverNames) {
    GUIElement* area = GetElement(name);
    GUIElement* hint = area != nullptr ? area->GetElement("Hint") : nullptr;
    // The hint was found through area, so area is not null here. Index 0 is the cursor that the
    // mouse handlers below send under.
    if (hint != nullptr) hint->SetVisible(area->IsHovered(0));
  }
}

void SelectorPanel::Update(const NQ::ScreenBufferSizes& sizes, int dpi, float seconds) {
  const KeyFrameManager* keyFrames = m_core.GetKeyFrameManager();
  // Comes before the early return below, so the title's time goes on while the window has no
  // pixels or the layout is missing.
  m_title.Update(keyFrames != nullptr && keyFrames->GetPlayIntroSequence(), seconds);
  m_sizes = sizes;
  Refresh();
  // A framebuffer height of 0 would be a divisor in the aspect below. Refresh has already run, so
  // the new message and hints take part in this frame's layout.
  if (m_panel == nullptr || !HasSize()) return;
  // Laid out in the framebuffer's pixels, which it is drawn in.
  GUIViewport viewport;
  viewport.aspect = static_cast<float>(sizes.m_framebufferWidth) / static_cast<float>(sizes.m_framebufferHeight);
  viewport.widthPx = sizes.m_framebufferWidth;
  viewport.heightPx = sizes.m_framebufferHeight;
  // An unknown DPI, 0 or less, leaves the viewport's own default scale.
  if (dpi > 0) viewport.pointsPerPixelX = viewport.pointsPerPixelY = kPanelPointsPerInch / static_cast<float>(dpi);
  m_panel->Layout(viewport, seconds, true);
}

// On the desktop an open menu covers the window; in a headset the menus
// are in the headset and the panel stays.
bool SelectorPanel::ShouldDraw() const {
  const VRSelector* selector = m_core.GetVRSelector();
  if (selector == nullptr || selector->GetIsHidden()) return false;
  const MenuStateMachine* menus = m_core.GetMenuStateMachine();
  return menus == nullptr || !menus->IsMenuOpen() || selector->ShouldUseVirtualDisplay();
}

bool SelectorPanel::HasSize() const { return m_sizes.m_framebufferWidth > 0 && m_sizes.m_framebufferHeight > 0; }

void SelectorPanel::Draw() {
  // HasSize also guards the division by the width further down.
  const bool shown = ShouldDraw() && HasSize();
  if (m_panel != nullptr) {
    // A panel not drawn takes no press either.
    m_panel->SetActive(shown);
    // The selector may have switched since Update, so the look is read once more just before
    // drawing.
    if (shown) Refresh();
  }
  if (shown) {
    glEnable(GL_FRAMEBUFFER_SRGB);
    const glm::ivec2 pixels(m_sizes.m_framebufferWidth, m_sizes.m_framebufferHeight);
    glm::mat4 transform(1.0f);
    // Squeezes x by height over width: 1920 by 1080 gives 0.5625, so the window's right edge lies
    // at about x = 1.78 in panel space while y runs from -1 to 1. OnEvent for mouse moves converts
    // into this same space, and the two must change together.
    transform[0][0] = static_cast<float>(pixels.y) / static_cast<float>(pixels.x);
    if (m_panel != nullptr) m_panel->Draw(transform, true);
    m_title.Draw(BaseProject::ToVoxelProject(m_core.GetProject()), pixels);
  }
  // Outside the test above: text queued by others must be rendered even when the panel is hidden.
  TextEngine& text = TextEngine::GetInstance();
  if (text.IsInitialised()) text.Render();
}

void SelectorPanel::OnEvent(const OnMouseButtonEvent& event) {
  const bool pressed = event.action == NQ::BasicEvents::kActionPress;
  // Only a left press or release goes on; other buttons and other actions, such as a repeat, are
  // dropped.
  if (event.button != NQ::BasicEvents::kMouseLeft || (!pressed && event.action != NQ::BasicEvents::kActionRelease)) {
    return;
  }
  GUICursorButton button;
  button.pressed = pressed;
  button.cursor = 0;
  // A widget's action may switch the device and refresh the panel, but
  // the panel's tree stays as it is while the press goes round.
  for (GUIWidget* widget : m_pressed) static_cast<NQ::EventListener<GUICursorButton>*>(widget)->OnEvent(button);
}

// Converts window coordinates, with y downwards, to panel space, with y upwards and the height
// spanning 2. In a 1600 by 900 window the centre (800, 450) becomes (0, 0) and the top right
// corner (1600, 0) becomes about (1.78, 1). It uses the window size, not the framebuffer size,
// because the two can differ on scaled displays.
void SelectorPanel::OnEvent(const OnMouseMoveEvent& event) {
  const float width = static_cast<float>(m_sizes.m_windowWidth);
  const float height = static_cast<float>(m_sizes.m_windowHeight);
  if (height <= 0.0f) return;
  GUICursorMove move;
  move.x = (2.0f * event.x - width) / height;
  move.y = 1.0f - 2.0f * event.y / height;
  move.cursor = 0;
  for (GUIWidget* widget : m_moved) static_cast<NQ::EventListener<GUICursorMove>*>(widget)->OnEvent(move);
}

void SelectorPanel::OnEvent(const GUIAction& event) {
  // Run also returns true for an action it ignored, so the refresh puts the panel back in line
  // with the real state.
  if (m_actions.Run(event)) Refresh();
}
