/*
 * Builds a podium of buttons and handles, ties the buttons to the podium's methods and draws its
 * models and billboards. The constructor makes the buttons from one table, binds their actions and
 * adds their interactive objects to the scene; the destructor takes the same objects out again.
 * The buttons share one instance list with the podium, and Draw turns that list into instanced
 * draws of a single button model. The mode decides which of two previews the core holds, and with
 * it which one the destructor deletes.
 */
#include "capture/podium.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "configsettings/configmanager.h"
#include "core.h"
#include "geometryrenderer/geometryrenderer.h"
#include "interactiveobject/interactivepoint.h"
#include "interactiveobject/objectscene.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/gldiagnostics.h"
#include "nqframework/nqscene/nqimesh.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "presentations/slidepreview.h"
#include "scene/scenemodel.h"
#include "vrselector/vrselector.h"

namespace {

constexpr const char* kTorusModelFile = "models/Podium/HalfSquareTorus.bdae";
constexpr const char* kButtonModelFile = "models/Podium/Button.bdae";
constexpr const char* kSceneName = "Default";
constexpr const char* kOffsetSetting = "podiumOffset";
constexpr const char* kLabelFont = "Medium";
constexpr float kPodiumHandleRadius = 0.03f;
// The part of the button model that takes the button's colour; the others
// are white.
constexpr const char* kColouredPart = "Sphere";
// The instanced program reads each instance's matrix and colour from the
// mesh's texture buffers on these units.
constexpr int kInstanceColourUnit = 0;
constexpr int kInstanceMatrixUnit = 1;

// A distance behind the head (a hand-edited setting) puts the podium at the
// head, as its handle would.
glm::vec2 StoredOffset() {
  // std::max gives back its first argument unless the second is greater, so -0.2 becomes 0 and so
  // does a NaN; y is taken as stored.
  const glm::vec2 stored = ConfigManager::GetVec2Variable(kOffsetSetting);
  return {std::max(0.0f, stored.x), stored.y};
}
constexpr float kIconVertexSize = 0.0001f;
constexpr float kIconHeight = 0.05f;
const glm::ivec2 kIconPixels(256, 256);
const glm::ivec4 kBillboardWhite(255, 255, 255, 255);

// A row of the button table. MakeButtons copies angle and radius into the button's placement, and
// key is how GetButton finds the button later, so keys must be unique.
struct ButtonSpec {
  const char* key;
  float angle;
  float radius;
  // Empty: no label.
  const char* label;
};

// The arc, in the order the buttons are made. "resetPosition" sits on the
// left controller instead.
constexpr ButtonSpec kButtonTable[Podium::kButtonCount] = {
    {"prevSlide", 60.0f, 0.6f, ""},
    {"nextSlide", 50.0f, 0.6f, ""},
    {"autoScroll", 125.0f, 0.7f, "Auto Scroll OFF"},
    {"prevScript", 130.0f, 0.6f, ""},
    {"nextScript", 120.0f, 0.6f, ""},
    {"record", 90.0f, 0.5f, "Start Recording"},
    {"minimize", 130.0f, 0.5f, "Minimize Podium"},
    {"fullScript", 120.0f, 0.5f, "Display Full Script"},
    {"toggleTeleprompter", 105.0f, 0.6f, "Toggle Teleprompter"},
    {"toggleDroneCamera", 105.0f, 0.7f, "Toggle Studio Camera"},
    {"toggleFixedPosition", 50.0f, 0.5f, "Toggle Fixed Location"},
    {"resetPosition", 0.0f, 0.0f, "Reset Podium Position"},
    {"showPreview", 65.0f, 0.5f, "Show Slides"},
    {"stateSwitch", 90.0f, 0.7f, "Current Mode: Recorder"},
    {"togglePlay", 90.0f, 0.5f, "Playing"},
    {"stop", 105.0f, 0.5f, "Stop"},
    {"toggleFastForward", 80.0f, 0.5f, "Fast Forward"},
    {"resetTeleprompterPosition", 70.0f, 0.7f, "Reset Teleprompter"},
};

constexpr const char* kHandButton = "resetPosition";
constexpr const char* kHandButtonFont = "ControllerLabel";
constexpr float kHandButtonSphereSize = 0.015f;

// glm matrices are column-major, so m[index] is a whole column: in a BillboardFrame 0 is right, 1
// forward and 2 up.
glm::vec3 PodiumAxis(const glm::mat4& m, int index) { return glm::vec3(m[index]); }

}  // namespace

Podium::Podium(Core* core)
    : m_core(core),
      m_podiumHandle(std::make_shared<InteractivePoint>()),
      m_teleprompterHandle(std::make_shared<InteractivePoint>()),
      m_studioCameraHandle(std::make_shared<InteractivePoint>()),
      m_podiumOffset(StoredOffset()),
      m_inHeadset([core] {
        // Asked anew at each call, so a selector that appears or changes after construction is
        // seen. The lambda holds the core pointer, not the podium.
        const VRSelector* selector = core->GetVRSelector();
        return selector != nullptr && selector->ShouldUseVirtualDisplay();
      }) {
  LoadAssets();
  // Must run before InstallActions and SceneObjects, which both dereference what GetButton returns
  // without a null check.
  MakeButtons();
  m_podiumHandle->SetRadius(kPodiumHandleRadius);
  m_scriptsLabel = RenderLabel("Scripts");
  m_slidesLabel = RenderLabel("Slides");
  m_moveTeleprompterLabel = RenderLabel("Move Teleprompter");
  m_moveStudioCameraLabel = RenderLabel("Move Studio Camera");
  m_movePodiumLabel = RenderLabel("Move Podium");
  InstallActions();
  if (ObjectScene* scene = m_core->GetObjectScene()) scene->AddObjects(SceneObjects(), kSceneName);
  // Taken before any SetMode call of this podium can replace the core's preview, so recorder mode
  // can put the original one back.
  m_capturePreview = core->GetPreview();
  auto slides = std::make_unique<SlidePreview>();
  slides->SetCore(core);
  slides->Init();
  // Held as a raw pointer because SetMode may leave the core pointing at it beyond the podium's
  // life; the destructor settles which preview is deleted.
  m_slidePreview = slides.release();
}

Podium::~Podium() {
  // Saves the settings and tells the host.
  ConfigManager::SetVec2Variable(kOffsetSetting, m_podiumOffset);
  // A tool must find no button whose action would reach this podium.
  if (ObjectScene* scene = m_core->GetObjectScene()) scene->RemoveObjects(SceneObjects(), kSceneName);
  // Each action captured a raw pointer to this podium, so it is emptied while the podium still
  // exists.
  for (const auto& [key, button] : m_buttons) button->SetOnPress({});
  m_torusModel.reset();
  m_buttonModel.reset();
  // The preview the core still points to is left alive and the other is deleted. After viewer mode
  // the core has the slide preview, so the capture preview goes; in the other case the slide
  // preview goes.
  const Preview* current = m_core->GetPreview();
  if (current == m_slidePreview) {
    delete m_capturePreview;
  } else {
    delete m_slidePreview;
  }
}

void Podium::LoadAssets() {
  // Without a GL context the models stay null and the icons unset; Draw then returns at once,
  // while buttons and actions are still made.
  if (!HasCurrentGLContext()) return;
  m_torusModel = LoadSceneModel(m_core->GetMaterialFactory(), kTorusModelFile, "Podium");
  m_buttonModel = LoadSceneModel(m_core->GetMaterialFactory(), kButtonModelFile, "Podium");
  NQ::TextureManager& textures = NQ::TextureManager::GetInstance();
  m_previousIcon = textures.GetTexture("previous_icon.pvr", true);
  m_nextIcon = textures.GetTexture("next_icon.pvr", true);
}

void Podium::MakeButtons() {
  for (const ButtonSpec& spec : kButtonTable) {
    // Every button gets the address of the same instance list, so the list must stay where it is
    // for as long as the buttons live.
    auto button = std::make_unique<PodiumButton>(m_core, &m_buttonInstances);
    // Angle goes to x and radius to y: "prevSlide" is placed at (60, 0.6, 0).
    button->m_placement = glm::vec3(spec.angle, spec.radius, 0.0f);
    const std::string label = spec.label;
    const bool onHand = std::string(spec.key) == kHandButton;
    if (!label.empty()) {
      button->SetLabel(label, onHand ? kHandButtonFont : kLabelFont);
      button->m_showLabel = true;
    }
    if (onHand) {
      button->m_absolute = true;
      button->m_useModel = false;
      button->m_sphereSize = kHandButtonSphereSize;
    }
    // A second row with the same key would not replace the first; its button would be dropped
    // here.
    m_buttons.emplace(spec.key, std::move(button));
  }
}

void Podium::InstallActions() {
  using Action = void (Podium::*)();
  // Every key here must also be in kButtonTable, since the loop below uses the button it finds
  // unchecked.
  static const std::pair<const char*, Action> kActions[] = {
      {"prevSlide", &Podium::ShowPreviousSlide},
      {"nextSlide", &Podium::ShowNextSlide},
      {"prevScript", &Podium::PreviousScript},
      {"nextScript", &Podium::NextScript},
      {"autoScroll", &Podium::ToggleAutoScroll},
      {"record", &Podium::Record},
      {"minimize", &Podium::Minimize},
      {"fullScript", &Podium::ToggleFullScript},
      {"toggleTeleprompter", &Podium::ToggleTeleprompter},
      {"toggleDroneCamera", &Podium::ToggleDroneCamera},
      {"toggleFixedPosition", &Podium::ToggleFixedPosition},
      {"resetPosition", &Podium::ResetPosition},
      {"showPreview", &Podium::ToggleShowPreview},
      {"stateSwitch", &Podium::SwitchState},
      {"togglePlay", &Podium::TogglePlay},
      {"stop", &Podium::Stop},
      {"resetTeleprompterPosition", &Podium::ResetTeleprompterPosition},
  };
  // "toggleFastForward" has none: the update reads whether it is held.
  for (const auto& [key, action] : kActions) {
    // The init-capture copies the member pointer into the lambda; a structured binding cannot be
    // captured by plain name before C++20.
    GetButton(key)->SetOnPress([this, action = action] { (this->*action)(); });
  }
}

// The buttons in the order of the table, then the three handles.
std::vector<std::shared_ptr<InteractiveObject>> Podium::SceneObjects() const {
  // Adding and removing both use this list, so an object put in here is also taken out by the
  // destructor. It reads m_buttons, which must still be filled when it is called.
  std::vector<std::shared_ptr<InteractiveObject>> objects;
  for (const ButtonSpec& spec : kButtonTable) objects.push_back(GetButton(spec.key)->GetInteractiveObject());
  objects.insert(objects.end(), {m_podiumHandle, m_teleprompterHandle, m_studioCameraHandle});
  return objects;
}

Podium::Label Podium::RenderLabel(const std::string& text) const {
  Label label;
  // The texture is returned and its pixel size comes back through label.size; DrawLabel needs
  // both.
  label.texture = PodiumButton::RenderLabel(m_core, text, kLabelFont, label.size);
  return label;
}

PodiumButton* Podium::GetButton(const std::string& key) const {
  // An unknown key gives null and adds no entry, unlike indexing the map.
  const auto found = m_buttons.find(key);
  return found != m_buttons.end() ? found->second.get() : nullptr;
}

Preview* Podium::GetSlidePreview() const { return m_slidePreview; }

void Podium::SetMode(int32_t mode) {
  // The mode is stored even when it is neither viewer nor recorder; preview, images and arc then
  // stay as the last of those two modes left them.
  m_mode = mode;
  if (mode != kViewerMode && mode != kRecorderMode) return;
  const bool recorder = mode == kRecorderMode;
  // Recorder mode pairs the capture preview with supplemental files, viewer mode the slide preview
  // with slides. Both switches follow the same flag, so preview and images cannot disagree.
  m_core->SetPreview(recorder ? m_capturePreview : m_slidePreview);
  if (ImageRender* images = m_core->GetImageRender()) {
    const int shown = recorder ? RenderImage::SupplementalFile : RenderImage::Slide;
    const int hidden = recorder ? RenderImage::Slide : RenderImage::SupplementalFile;
    images->SetTypeActive(shown, true);
    images->SetTypeActive(hidden, false);
  }
  if (ImageArc* arc = m_core->GetImageArc()) arc->ResetAngles();
}

void Podium::HideAll() {
  if (m_torusModel) m_torusModel->m_visible = false;
  m_podiumHandle->m_enabled = false;
  m_teleprompterHandle->m_enabled = false;
  m_studioCameraHandle->m_enabled = false;
  // Arc and preview follow m_enabled instead of being switched off outright: with the podium
  // enabled they stay on although its buttons and handles are hidden.
  if (ImageArc* arc = m_core->GetImageArc()) arc->SetEnabled(m_enabled);
  SetPreviewActive(m_enabled);
  for (const auto& [key, button] : m_buttons) button->SetVisible(false);
}

void Podium::SetPreviewActive(bool active) const {
  // Acts on the preview the core holds now, so after SetMode it reaches the one of the new mode.
  if (Preview* preview = m_core->GetPreview()) preview->SetActive(active);
}

// Read from the settings at each call, so a change takes effect at the next frame matrix built.
bool Podium::FixedLocation() const { return ConfigManager::GetBoolVariable("toggleFixedLocation"); }

// Columns are right, forward and up: right (1,0,0) and forward (0,1,0) give up (0,0,1). Both
// vectors must be non-zero and not parallel, or normalize divides by zero.
glm::mat4 Podium::BillboardFrame() const {
  glm::mat4 frame(1.0f);
  frame[0] = glm::vec4(glm::normalize(m_right), 0.0f);
  frame[1] = glm::vec4(glm::normalize(m_forward), 0.0f);
  frame[2] = glm::vec4(glm::normalize(glm::cross(m_right, m_forward)), 0.0f);
  if (FixedLocation()) {
    const glm::mat4& handle = m_podiumHandle->GetRotation();
    // With a fixed location the handle's rotation replaces all three axes, so icons and labels
    // keep the handle's orientation rather than following m_right and m_forward. The fourth column
    // stays (0,0,0,1), as the position is added by the callers.
    for (int column = 0; column < 3; ++column) frame[column] = handle[column];
  }
  return frame;
}

void Podium::DrawIcon(const NQ::TexturePtr& texture, float angle, float radius) {
  const glm::mat4 frame = BillboardFrame();
  // Starts at the podium's position, goes out along the arc, back by kArcBack along the forward
  // axis, then 0.05 along the up axis.
  const glm::vec3 at = m_position + PodiumButton::ArcOffset(frame, angle, radius) - PodiumButton::kArcBack * PodiumAxis(frame, 1) +
                       kIconHeight * PodiumAxis(frame, 2);
  QueueBillboard(at, kIconVertexSize, texture, kIconPixels);
}

void Podium::DrawLabel(const NQ::TexturePtr& texture, const glm::ivec2& pixelSize, float angle, float radius,
                       float height) {
  const glm::mat4 frame = BillboardFrame();
  const glm::vec3 at = m_position + PodiumButton::ArcOffset(frame, angle, radius) - PodiumButton::kArcBack * PodiumAxis(frame, 1) +
                       height * PodiumAxis(frame, 2);
  QueueBillboard(at, PodiumButton::kLabelVertexSize, texture, pixelSize);
}

void Podium::QueueBillboard(const glm::vec3& at, float size, const NQ::TexturePtr& texture,
                            const glm::ivec2& pixels) const {
  GeometryRenderer& renderer = *m_core->GetGeometryRenderer();
  renderer.AddVertex(at, size, kBillboardWhite);
  // Integer division: 256 x 256 pixels give 128 x 128, and an odd 101 gives 50.
  renderer.SetBillboardTexture(texture, pixels, pixels / 2);
  // Ends the batch after a single vertex, so that each billboard can have its own texture.
  renderer.EndBillboards();
}

void Podium::Draw(NQ::RenderQueue& queue) {
  // The torus's visibility governs the buttons' model too: once HideAll has cleared it, nothing is
  // drawn here even if instances are queued.
  if (m_torusModel == nullptr || !m_torusModel->m_visible) return;
  const NQ::Camera& camera = *m_core->GetCamera();
  queue.AddNode(*m_torusModel);
  // The torus is drawn with the queue's ordinary path before the button parts are added, since
  // those need the instanced shader.
  queue.Draw(camera);
  if (m_buttonModel != nullptr && !m_buttonInstances.matrices.empty()) DrawButtonModel(queue, camera);
}

// The shared model's parts, each in one instanced draw of every button
// queued this frame.
void Podium::DrawButtonModel(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  NQ::Shader* shader = NQ::ShaderManager::GetInstance().GetShader("InstancedSphere.fs", "InstancedSphere.vs", "");
  if (shader == nullptr) return;
  // Must come before the glUniform1i calls, which set uniforms of the program in use.
  shader->Use();
  glUniform1i(shader->GetUniformLocation("u_color_tbo").location, kInstanceColourUnit);
  glUniform1i(shader->GetUniformLocation("u_model_matrix_tbo").location, kInstanceMatrixUnit);
  const int count = static_cast<int>(m_buttonInstances.matrices.size());
  // Only direct children of the model are visited, each as one part with its own matrices.
  for (int index = 0; index < m_buttonModel->GetChildCount(); ++index) {
    NQ::SceneNode& part = *m_buttonModel->GetChild(index);
    const bool coloured = part.GetName() == kColouredPart;
    std::vector<glm::mat4> matrices;
    for (const glm::mat4& instance : m_buttonInstances.matrices) {
      // The part's own transform applies first, then the button's, so a part keeps its place
      // within the button. The part must have at least one local transform.
      matrices.push_back(instance * part.m_localTransforms.front());
    }
    for (NQ::RenderProxy& proxy : part.m_renderProxies) {
      const std::shared_ptr<NQ::IMesh>& mesh = proxy.GetMesh();
      if (mesh == nullptr || !mesh->SupportsInstancing()) continue;
      // The proxy keeps its colours between frames. Without clearing, 17 buttons would leave 34
      // colours after the second frame, and the first 17 would still be the old ones.
      proxy.ClearInstanceColors();
      for (int j = 0; j < count; ++j) {
        // Colours are matched to matrices by index, so sphereColours needs an entry for every
        // matrix in the list.
        proxy.AddInstanceColor(coloured ? m_buttonInstances.sphereColours[j] : glm::vec4(1.0f));
      }
      std::vector<glm::vec4> colours = proxy.GetColors();
      // The arrays below are passed as bare pointers, so the count has to match their length; both
      // hold one entry per queued button.
      mesh->SetInstanceCount(count);
      mesh->SetInstanceColors(colours.data());
      mesh->UploadInstanceColors();
      mesh->SetInstanceMatrices(matrices.data());
      mesh->UploadInstanceMatrices();
    }
    queue.AddNode(part);
    // Drawn inside the loop, before the next part uploads its matrices and colours, so parts that
    // share a mesh do not overwrite each other's data.
    queue.DrawWithShader(camera, shader, true);
  }
}
