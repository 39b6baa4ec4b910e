/*
 * Loads, poses and draws the controller model of a tool, along with its glow. Init reads the
 * description, LoadControllerModel picks a file and builds the node tree from it, and PrepareModel
 * looks up the named nodes once so that drawing can use plain pointers into that tree. Each
 * DrawQueue call then poses the tree from the live controller, draws the glow if one is due and
 * finally draws the queue. Button touches and SetHighlighted only change flags in the description,
 * which the next draw picks up. Those node pointers are valid only as long as the tree they came
 * from, so loading clears both together.
 */
#include "toolchain/components/defaulttoolscene.h"

#include <epoxy/gl.h>
#include <pugixml.hpp>

#include <mutex>
#include <set>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "core.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqmaterials/nqimaterialfactory.h"
#include "nqframework/nqscene/nqscenecache.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqvr/vrbackend.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

namespace {

constexpr glm::vec4 kSceneHighlightColour{1.0f, 0.6f, 0.02f, 1.0f};

// Logs a model file's failure the first time only.
void LogModelFailureOnce(const std::string& file) {
  // The set is shared by all scenes in the process, hence the lock. insert() reports true in
  // `second` only for a name not yet present.
  static std::mutex guard;
  static std::set<std::string> failed;
  const std::lock_guard<std::mutex> lock(guard);
  if (failed.insert(file).second) LOG_ERROR("Controller model cannot be loaded: '%s'", file.c_str());
}

// Sets the value on the program in use, so the shader has to be current first. A negative location
// means the program has no such active uniform, and the call is skipped.
void SetSceneUniform(const NQ::Shader& shader, const char* name, float value) {
  const int location = shader.GetUniformLocation(name).location;
  if (location >= 0) glUniform1f(location, value);
}

// Accepts null, so a FindByName result can be passed straight in for models that lack the node.
void SetNodeVisible(NQ::SceneNode* node, bool visible) {
  if (node != nullptr) node->m_visible = visible;
}

}  // namespace

bool DefaultToolScene::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                     NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad) SetTouchpadTouched(std::move(controller), true);
  return false;
}

bool DefaultToolScene::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr,
                                       NQ::VR::IController::Button button) {
  if (button == NQ::VR::IController::Touchpad) SetTouchpadTouched(std::move(controller), false);
  return false;
}

void DefaultToolScene::Init(const pugi::xml_node& element) {
  m_description = ControllerModelDescription::Read(element.child("handlePrimary"));
}

bool DefaultToolScene::IsHidden() const { return false; }

bool DefaultToolScene::IsUnavailable() const { return false; }

bool DefaultToolScene::HasTraceModel() const {
  return m_description.oculusModelLeft.find("trace") != std::string::npos;
}

// A toolchain that is gone counts like one without a back end.
int DefaultToolScene::CurrentControllerKind() const {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  NQ::VRBackend* const backend = toolchain ? toolchain->GetBackend() : nullptr;
  return backend != nullptr ? backend->GetControllerModel() : NQ::VR::kOtherModel;
}

// The Vive has one file for both hands; the other kinds have one per hand. Kinds without a case of
// their own, the "other" kind included, get the Oculus files.
std::string DefaultToolScene::ChooseModelFile(int kind, bool isRight) const {
  switch (kind) {
    case NQ::VR::kVive: return m_description.viveModel;
    case NQ::VR::kWindowsMRHeadset:
      return isRight ? m_description.windowsModelRight : m_description.windowsModelLeft;
    case NQ::VR::kWindowsMR: return isRight ? m_description.reverbModelRight : m_description.reverbModelLeft;
    default: return isRight ? m_description.oculusModelRight : m_description.oculusModelLeft;
  }
}

const char* DefaultToolScene::PlaneNodeToHide(int kind) {
  return kind == NQ::VR::kWindowsMR ? "cutplane_group1" : "Plane001";
}

void DefaultToolScene::LoadControllerModel(bool isRight) {
  const int kind = CurrentControllerKind();
  m_chosenFile = ChooseModelFile(kind, isRight);
  m_description.model.reset();
  // These pointers lead into the tree just dropped. Clearing them here keeps them from dangling
  // when one of the returns below leaves the scene without a new model.
  m_description.trackPip = m_description.bodyHighlight = m_description.indicator = nullptr;
  for (MovingPart& part : m_description.movingParts) part.node = nullptr;
  // Without a material factory there is no GL context to upload into.
  NQ::SceneCache* const cache = GetMaterialFactory() != nullptr ? GetMaterialFactory()->GetSceneCache() : nullptr;
  if (cache == nullptr) return;
  // The cache reads and uploads each file once per context; this tool poses
  // and hides the nodes of its own copy.
  std::shared_ptr<NQ::SceneNode> root = cache->Instance(m_chosenFile, true);
  if (!root) {
    LogModelFailureOnce(m_chosenFile);
    return;
  }
  m_description.model = root;
  if (!m_description.indicatorModel.empty()) {
    // The indicator is an extra: if its file fails, the controller model is still used without it.
    if (std::unique_ptr<NQ::SceneNode> indicator = cache->Instance(m_description.indicatorModel, true)) {
      // Named and attached before PrepareModel, which finds it by this name in the finished tree.
      // The release() hands the node over to the root.
      indicator->SetName(kIndicatorNode);
      root->AddChild(indicator.release());
    } else {
      LogModelFailureOnce(m_description.indicatorModel);
    }
  }
  PrepareModel(kind);
}

void DefaultToolScene::PrepareModel(int kind) {
  NQ::SceneNode& root = *m_description.model;
  for (MovingPart& part : m_description.movingParts) {
    part.node = root.FindByName(part.nodeName);
    // Takes the part's pose as loaded, before anything has moved it. PoseMovingPart starts from it
    // each frame, so movements do not pile up.
    if (part.node != nullptr && !part.node->m_localTransforms.empty()) part.rest = part.node->m_localTransforms[0];
  }
  for (const std::string& name : m_description.nodesToHide) SetNodeVisible(root.FindByName(name), false);
  m_description.indicator = root.FindByName(kIndicatorNode);
  m_description.trackPip = root.FindByName(kTrackPipNode);
  m_description.bodyHighlight = root.FindByName(kBodyHighlightNode);
  SetNodeVisible(m_description.trackPip, false);
  // Hidden in the ordinary model; Draw puts this node into a queue of its own when the glow is
  // wanted.
  SetNodeVisible(m_description.bodyHighlight, false);
  m_description.touchpadTouched = false;
  SetNodeVisible(root.FindByName(PlaneNodeToHide(kind)), false);
}

void DefaultToolScene::DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) {
  Draw(m_description, GetTool()->GetController(), queue, camera);
  // Needs Draw before it, which decides whether there is a glow and fills its queue. The
  // controller model is only queued by then and gets drawn by the last call.
  DrawHighlight(camera);
  queue.Draw(camera);
}

void DefaultToolScene::Draw(const ControllerModelDescription&, NQ::VR::IControllerPtr controller,
                            NQ::RenderQueue& queue, const NQ::Camera&) {
  SetNodeVisible(m_description.indicator, m_showIndicator);
  DrawControllerModel(m_description, queue, controller);
  // The controller and model tests match those in DrawControllerModel, so there is no glow for a
  // controller that is not drawn.
  m_drawHighlight = m_description.highlighted && m_description.bodyHighlight != nullptr && controller &&
                    m_description.model;
  if (m_drawHighlight) m_highlightQueue.AddNode(*m_description.bodyHighlight);
}

void DefaultToolScene::DrawControllerModel(const ControllerModelDescription&, NQ::RenderQueue& queue,
                                           NQ::VR::IControllerPtr controller) {
  if (!controller || !m_description.model) return;
  NQ::SceneNode& root = *m_description.model;
  const Core* const core = GetTool()->GetCore();
  // Stands in when there is no core, leaving the controller in its own tracking coordinates. It is
  // a named local because `world` may refer to it for the rest of the method.
  const NQ::VRWorldTransform identity;
  const NQ::VRWorldTransform& world = core != nullptr ? *core->GetVRWorldTransform() : identity;
  if (root.m_localTransforms.empty()) root.m_localTransforms.emplace_back(1.0f);
  // The rotation applies first and the translation second, so the model turns about its own origin
  // and is then placed in the world.
  root.m_localTransforms[0] = glm::translate(glm::mat4(1.0f), world.TransformPoint(controller->GetPosition())) *
                              world.RotateMatrix(controller->GetOrientation());
  root.MarkDirty();
  for (MovingPart& part : m_description.movingParts)
    if (part.node != nullptr) PoseMovingPart(part, *controller);
  SetNodeVisible(m_description.trackPip, m_description.touchpadTouched);
  queue.AddNode(root);
}

// Turns one input into a movement away from the rest pose. A missing axis or button leaves the
// value at 0, which is the rest pose itself. Sliding parts use both components: a value of (0.5,
// -1) with scale 0.01 moves 0.005 along `axis` and -0.01 along `axisY`. Turning parts use only x,
// as an angle in radians: 0.5 with scale 0.4 turns by 0.2.
void DefaultToolScene::PoseMovingPart(MovingPart& part, NQ::VR::IController& controller) {
  glm::vec2 value(0.0f);
  if (part.inputKind == MovingPart::kAxisInput) {
    const std::vector<glm::vec2>& axes = controller.GetAxes();
    if (part.axisIndex >= 0 && static_cast<size_t>(part.axisIndex) < axes.size()) value = axes[part.axisIndex];
  } else if (part.inputKind == MovingPart::kButtonInput) {
    const std::vector<int32_t>& buttons = controller.GetButtons();
    // A negative button becomes a huge number in this cast and fails the bounds test below, so one
    // comparison covers both ends.
    const auto index = static_cast<size_t>(part.button);
    if (index < buttons.size() && (buttons[index] & NQ::VR::kButtonPressed) != 0) value.x = 1.0f;
  }
  glm::mat4 local = part.rest;
  if (part.translate) {
    local = glm::translate(local, part.axis * (value.x * part.scale));
    local = glm::translate(local, part.axisY * (value.y * part.scale));
  } else if (glm::length(part.axis) > 0.0f) {
    local = glm::rotate(local, value.x * part.scale, part.axis);
  }
  if (part.node->m_localTransforms.empty()) part.node->m_localTransforms.emplace_back(1.0f);
  part.node->m_localTransforms[0] = local;
  part.node->MarkDirty();
}

void DefaultToolScene::SetTouchpadTouched(NQ::VR::IControllerPtr, bool touched) {
  m_description.touchpadTouched = touched;
}

void DefaultToolScene::DrawHighlight(const NQ::Camera& camera) {
  if (!m_drawHighlight) return;
  // Fetched at the first glow, when drawing is under way and a GL context exists, and then kept.
  if (m_highlightShader == nullptr) {
    m_highlightShader = NQ::ShaderManager::GetInstance().GetShader("HighlightedSurface.fs", "HighlightedSurface.vs", "");
  }
  GLint depthFunction = GL_LESS;
  glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
  GLint program = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glDisable(GL_CULL_FACE);
  // With the depth test always passing, the glow shows through whatever was drawn in front of it.
  glDepthFunc(GL_ALWAYS);
  glDepthMask(GL_TRUE);
  if (static_cast<GLuint>(program) != m_highlightShader->GetProgramId()) m_highlightShader->Use();
  const int colour = m_highlightShader->GetUniformLocation("u_highlightColor").location;
  if (colour >= 0) glUniform4fv(colour, 1, &kSceneHighlightColour[0]);
  SetSceneUniform(*m_highlightShader, "u_instanced", 1.0f);
  // The same queue is drawn twice, and u_mode tells the shader which pass it is in, so it must be
  // set before each draw.
  SetSceneUniform(*m_highlightShader, "u_mode", 1.0f);
  m_highlightQueue.DrawWithShader(camera, m_highlightShader, false);
  SetSceneUniform(*m_highlightShader, "u_mode", 0.0f);
  m_highlightQueue.DrawWithShader(camera, m_highlightShader, true);
  glEnable(GL_CULL_FACE);
  // DrawQueue draws the controller model right after this. With GL_ALWAYS still set, its far
  // surfaces could cover the near ones.
  glDepthFunc(static_cast<GLenum>(depthFunction));
  // Each glow needs a new Draw call to ask for it; calling this method twice in a row draws it
  // once.
  m_drawHighlight = false;
}
