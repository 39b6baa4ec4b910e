/*
 * Builds the action menu's window, routes its GUI actions to handlers and keeps it in step with
 * the project each frame. The constructor loads the templates, LoadGUI then makes the window,
 * fills it and binds the action table, and from there OnEvent and Update drive the state. Both
 * first call FollowCurrentProject and stop when it fails, which is why the handlers here use
 * m_project without a check of their own. Handlers and Resume only raise m_refreshRequested, and
 * Update carries out the rebuild. Narration, presentation and tablet calls go through m_services,
 * which is the state's own object unless another was set.
 */
#include "menustates/densevoxelactionmenustate.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "menustates/actionmenuservices.h"
#include "menustates/menustatemachine.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guislider.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "projects/voxelproject/voxelproject.h"
#include "virtualdisplay/virtualdisplay.h"

namespace {

// The receiver names its file so in an unknown-event report.
constexpr const char* kActionMenuSourceFile = "menustates/densevoxelactionmenustate";
// The tablet's place relative to the head: a little left of, below and in
// front of the eyes, turned to face the viewer and tilted back.
constexpr glm::vec3 kTabletOffset{-0.05f, -0.4f, -0.75f};
// In degrees these are 180 of roll, 200 of yaw and 72 of pitch.
constexpr float kTabletRollRadians = 3.1415927f;
constexpr float kTabletYawRadians = 3.4906588f;
constexpr float kTabletPitchRadians = 1.2566371f;

std::unique_ptr<GUIElement> LoadActionMenuTemplate(const char* file) {
  return GUILoader::GetInstance().LoadDOC(file);
}

// The form RenderProxy::SetColor takes back: the proxy keeps its colour
// linear.
glm::vec4 ProxyColorAsSRGB(GUIElement* element) {
  // A missing element or one without colours gives transparent black, so callers can pass the
  // result of Element unchecked.
  if (element == nullptr || element->GetRenderProxy().GetColors().empty()) return glm::vec4(0.0f);
  const glm::vec4 linear = element->GetRenderProxy().GetColor();
  // This is 1 / 2.2, applied to red, green and blue but not to alpha: a linear 0.5 comes back as
  // about 0.73.
  const float gamma = 0.45454544f;
  return {std::pow(linear.r, gamma), std::pow(linear.g, gamma), std::pow(linear.b, gamma), linear.a};
}

}  // namespace

DenseVoxelActionMenuState::DenseVoxelActionMenuState(MenuStateMachine* machine)
    : IState(machine), m_engineServices(machine) {
  m_dividerTemplate = LoadActionMenuTemplate("DividerTemplate.xml");
  // Only the child named "Palette" is kept. It is detached with its ownership, and the rest of the
  // loaded tree is destroyed at the end of this block.
  if (std::unique_ptr<GUIElement> palette = LoadActionMenuTemplate("PaletteItemTemplate.xml")) {
    m_paletteItemTemplate = palette->RemoveChildByName("Palette");
  }
  m_sliderTemplate = LoadActionMenuTemplate("SliderTemplate.xml");
  m_doubleSliderTemplate = LoadActionMenuTemplate("DoubleSliderTemplate.xml");
  m_channelControlsTemplate = LoadActionMenuTemplate("ChannelControls.xml");
}

DenseVoxelActionMenuState::~DenseVoxelActionMenuState() = default;

void DenseVoxelActionMenuState::SetServices(ActionMenuServices* services) {
  // Keeps m_services non-null, so it is used unchecked everywhere here. A borrowed object has to
  // outlive this state or be taken out again with a null call.
  m_services = services != nullptr ? services : &m_engineServices;
}

GUIElement* DenseVoxelActionMenuState::Element(const std::string& name) const {
  // Null means either that there is no window yet or that it has no child of this name, so callers
  // have to test the result.
  return GetGUIRoot() != nullptr ? GetGUIRoot()->FindChild(name) : nullptr;
}

void DenseVoxelActionMenuState::LoadGUI() {
  m_project = GetCurrentProject();
  // Returning here or after a failed window load leaves the action table unbound, and later calls
  // stop at their GetGUIRoot checks.
  if (m_project == nullptr) return;
  // An empty indentation makes the JSON writer put everything on one line, without line breaks.
  m_compactJson["indentation"] = "";
  if (m_services->IsReviewingMeshes(*m_project)) m_services->OpenMeshReview(*GetStateMachine());
  std::unique_ptr<GUIElement> root = GUILoader::GetInstance().LoadDOC("VolumeActionMenu.xml");
  if (root == nullptr) return;
  SetGUIRoot(std::move(root));
  if (NQ::EventManager* events = GetEventManager()) events->Subscribe<Event>(this, NQ::kAllEventCategories);
  SetUpFrameWidgets();
  // The template leaves the window so that it serves only as a pattern for other boxes, and its
  // listeners go too, so that it does not react to input itself.
  m_checkBoxTemplate = GetGUIRoot()->RemoveChildByName("CheckBoxTemplate");
  if (m_checkBoxTemplate != nullptr) m_checkBoxTemplate->UnregisterListeners();
  if (GetCore()->HasAttachedProject()) {
    if (GUIElement* background = Element("ThumbnailBackground")) {
      background->GetRenderProxy().SetColor(GUILoader::GetInstance().GetColorVariable("Accent"));
    }
  }
  SetFrameLabel(m_project->GetCurrentFrameId(), true);
  SetAltFrameLabel(m_project->GetAltFrameId(), true);
  RefreshControls();
  RememberPanelColors();
  BindActions();
}

void DenseVoxelActionMenuState::RememberPanelColors() {
  m_backgroundColor = ProxyColorAsSRGB(Element("Background"));
  m_sliderPanelColor = ProxyColorAsSRGB(Element("SliderPanel"));
  m_sliderBoxColor = ProxyColorAsSRGB(Element("SliderBox"));
}

const std::vector<DenseVoxelActionMenuState::Binding>& DenseVoxelActionMenuState::Bindings() {
  using S = DenseVoxelActionMenuState;
  // Built once, on the first call, and shared by all instances, which is why the rows hold member
  // pointers and no object. Names may share a handler, as the four mask flags do; the handler then
  // has to tell them apart by the event. A new widget action needs a row here, and the row order
  // becomes the order of GetActionNames.
  static const std::vector<Binding> bindings{
      {"show_mask_octree", &S::OnShowMaskPreview},
      {"show_mask_colors", &S::OnShowMaskFlag},
      {"show_masked_voxels", &S::OnShowMaskFlag},
      {"show_invisibly_masked_voxels", &S::OnShowMaskFlag},
      {"show_unmasked_voxels", &S::OnShowMaskFlag},
      {"thresholded_masks", &S::OnThresholdedMasks},
      {"volaction_close", &S::OnClose},
      {"palette", &S::OnPalette},
      {"volaction_loop", &S::OnLoop},
      {"use_alt_frame", &S::OnUseAltFrame},
      {"mm_help", &S::OnHelp},
      {"volaction_play_movie", &S::OnPlayMovie},
      {"volaction_previous_frame", &S::OnPreviousFrame},
      {"volaction_next_frame", &S::OnNextFrame},
      {"frameHzSlider", &S::OnFrameHz},
      {"show_time_series_settings", &S::OnShowTimeSeries},
      {"show_segmentation_settings", &S::OnShowSegmentation},
      {"volaction_colorSwitch", &S::OnColorSwitch},
      {"volaction_transferFunction", &S::OnTransferFunction},
      {"slider_action_frame", &S::OnFrameSlider},
      {"slider_action_alt_frame", &S::OnAltFrameSlider},
      {"volaction_regen_content", &S::OnRequestRefresh},
      {"close_menu", &S::OnHideMenu},
      {"volaction_save", &S::OnSaveSettings},
      {"volaction_show_tablet", &S::OnShowTablet},
      {"channel_select", &S::OnChannelSelect},
      {"checkbox_channel_select", &S::OnChannelCheckBox},
      {"slider_action", &S::OnSliderAction},
      {"wrist_slider_action", &S::OnWristSliderAction},
      {"double_slider_action", &S::OnDoubleSliderAction},
      {"slider_action_inverted", &S::OnInvertedSliderAction},
      {"wrist_selection_action", &S::OnProjectSelection},
      {"checkbox_action", &S::OnRenderModeBox},
      {"increase_increment", &S::OnSliderStep},
      {"increase_min_increment", &S::OnDoubleSliderStep},
      {"increase_max_increment", &S::OnDoubleSliderStep},
      {"decrease_increment", &S::OnSliderStep},
      {"decrease_min_increment", &S::OnDoubleSliderStep},
      {"decrease_max_increment", &S::OnDoubleSliderStep},
      {"update_shader_settings", &S::OnRequestRefresh},
      {"shader_preset", &S::OnShaderPreset},
      {"auto_window", &S::OnAutoWindow},
      {"auto_threshold", &S::OnAutoThreshold},
      {"first_project_settings", &S::OnFirstProject},
      {"second_project_settings", &S::OnSecondProject},
  };
  return bindings;
}

void DenseVoxelActionMenuState::BindActions() {
  // Both containers are emptied first, so binding again does not list a name twice.
  m_actions.Clear();
  m_actionNames.clear();
  for (const Binding& binding : Bindings()) {
    const Handler handler = binding.handler;
    // The lambda keeps its own copy of the member pointer and the address of this state. The table
    // is a member, so it does not outlive the object it calls.
    m_actions.Set(binding.action, [this, handler](const Event& event) { (this->*handler)(event); });
    m_actionNames.emplace_back(binding.action);
  }
}

void DenseVoxelActionMenuState::OnEvent(const Event& event) {
  // Without a current project the action is dropped before the table sees it, so it is not
  // reported as unknown either.
  if (!FollowCurrentProject()) return;
  m_actions.Dispatch(event, kActionMenuSourceFile, __LINE__);
}

void DenseVoxelActionMenuState::RefreshControls() {
  if (GetGUIRoot() == nullptr) return;
  // The pointer is read afresh and may become null here; the window then keeps its previous
  // contents.
  m_project = GetCurrentProject();
  if (m_project == nullptr) return;
  RefreshMovieControls();
  RefreshShaderPresets();
  RefreshMaskBoxes();
  RefreshSliderPanel();
  RefreshTabsAndMaskData();
  RefreshThumbnails();
  BuildRenderModeRow();
  RefreshLookupTables();
  RefreshRenderModeButtons();
}

void DenseVoxelActionMenuState::Update(float dt) {
  if (GetGUIRoot() == nullptr || !FollowCurrentProject()) return;
  if (m_refreshRequested) {
    // Cleared before the rebuild, so a request made while it runs survives until the next Update.
    m_refreshRequested = false;
    RefreshControls();
  } else if (m_project->AreMovieControlsDirty()) {
    // Reached only when no full rebuild ran, since that one refreshes the movie controls as well.
    m_project->SetAreMovieControlsDirty(false);
    RefreshMovieControls();
  }
  // During a drag the label and thumb are left alone; otherwise each frame would pull the thumb
  // back to the project's current frame.
  if (!m_frameSliderDragging) SetFrameLabel(m_project->GetCurrentFrameId(), true);
  RefreshRenderModeButtons();
  RefreshChannelButtons();
  RefreshMaskColorsBox();
  if (GetCurrentProject()->GetFrameCount() > 1) ColorTabButtons();
  m_sinceSliderUpdate += dt;
}

// Not IState::Pause: the receiver stays active, under the wrist menu's
// category alone. The copy the machine keeps of a narration's menu is
// silent like every mirrored state.
void DenseVoxelActionMenuState::Pause() {
  if (GetStateMachine()->GetNarrationMenuState() == this) {
    // The mirrored state takes the base class's pause and returns, so it does not get the narrower
    // subscription below.
    IState::Pause();
    return;
  }
  if (GetGUIRoot() != nullptr) GetGUIRoot()->UnregisterListeners();
  NQ::EventManager* events = GetEventManager();
  if (events == nullptr) return;
  // The subscription to all categories has to go before the narrow one is made, or the paused menu
  // would still answer every action.
  events->Unsubscribe<Event>(this);
  events->Subscribe<Event>(this, kPausedActionCategories);
}

void DenseVoxelActionMenuState::Resume() {
  IState::Resume();
  if (NQ::EventManager* events = GetEventManager()) events->Subscribe<Event>(this, NQ::kAllEventCategories);
  RequestRefresh();
}

void DenseVoxelActionMenuState::OnClose(const Event&) {
  // A narration is stopped whether it is playing or paused, and a presentation only while it is
  // playing, before anything is closed.
  const int narration = m_services->GetNarrationState();
  if (narration == ActionMenuServices::kNarrationPlaying || narration == ActionMenuServices::kNarrationPaused) {
    m_services->StopNarration();
  }
  if (m_services->GetPresentationState() == ActionMenuServices::kPresentationPlaying) m_services->StopPresentation();
  const MultiplayerClient* client = GetCore()->GetMultiplayerClient();
  if (client != nullptr && client->IsActiveState()) {
    GetStateMachine()->TellPeersNoProject();
    // In a room the project closes through the shared state.
    if (client->GetState() != MultiplayerClient::Recording) return;
  }
  m_project->SetPlayState(false, true);
  // Two pops take the top two states off the stack, so closing goes back further than leaving a
  // single menu would.
  GetStateMachine()->PopState();
  GetStateMachine()->PopState();
}

void DenseVoxelActionMenuState::OnHideMenu(const Event&) {
  if (VirtualDisplay* display = GetStateMachine()->GetVirtualDisplay()) {
    // Only the view is hidden. The state stays on the stack and goes on receiving updates and
    // actions.
    display->SetViewVisible(VirtualDisplay::kMenuView, false);
  }
}

void DenseVoxelActionMenuState::OnHelp(const Event&) { GetStateMachine()->PushState(kHelpMenuState); }

void DenseVoxelActionMenuState::OnColorSwitch(const Event&) { GetStateMachine()->PushState(kColorSwitchState); }

void DenseVoxelActionMenuState::OnRequestRefresh(const Event&) { RequestRefresh(); }

void DenseVoxelActionMenuState::OnShowTablet(const Event& event) {
  m_services->SetTabletEnabled(event.state);
  RequestRefresh();
  // Switching off ends here; the histogram, the colocalisation and the pose are worked out only
  // when the tablet is switched on.
  if (!event.state) return;
  m_project->CreateHistogram();
  m_project->CalculateColoc();
  const NQ::Camera* camera = GetCore()->GetCamera();
  // The inverse of the view matrix is the head's pose in the world. Without a camera the identity
  // puts the tablet relative to the world's origin.
  const glm::mat4 head = camera != nullptr ? glm::inverse(camera->GetViewMatrix()) : glm::mat4(1.0f);
  // The offset is applied along the head's own axes, so the tablet appears in front whichever way
  // the viewer looks. An unrotated head at (1, 1.6, 2) puts it at (0.95, 1.2, 1.25).
  glm::mat4 pose = glm::translate(head, kTabletOffset);
  // Each rotation turns about the axes left by the one before, so changing the order of roll, yaw
  // and pitch changes the final tilt.
  pose = glm::rotate(pose, kTabletRollRadians, glm::vec3(0.0f, 0.0f, 1.0f));
  pose = glm::rotate(pose, kTabletYawRadians, glm::vec3(0.0f, 1.0f, 0.0f));
  pose = glm::rotate(pose, kTabletPitchRadians, glm::vec3(1.0f, 0.0f, 0.0f));
  m_services->SetTabletTransform(pose);
}
