/*
 * Owns the room, its furniture and the TV, and decides each frame what of them is shown. Init
 * loads the models and sizes the TV's render target, so it comes before the other calls. Update
 * takes its settings from the shared world state or the local configuration, then sets the
 * brightness, the TV and the seating. GetNode hands out the room's tree, and RenderNodes draws the
 * chairs apart from it. The TV screens sample one render target, which holds either the text log
 * or the last raster copied into it.
 */
#include "scene/roommanager.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "misc/csharpcallback.h"
#include "geometryrenderer/geometryrenderer.h"
#include "multiplayer/multiplayerclient.h"
#include "narration/narrationplayer.h"
#include "nqframework/nqcamera/nqcamera.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqbase/nqlog.h"
#include "nqframework/nqmaterials/nqimaterialfactory.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqscene/nqrenderqueue.h"
#include "nqframework/nqscene/nqscene.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqtextengine/textengine.h"
#include "projects/itransformation.h"
#include "scene/hud.h"
#include "statesync/globalstaterecord.h"
#include "statesync/worldstate.h"

namespace {
using Record = StateSync::GlobalStateRecord;

constexpr const char* kConferenceTableModel = "models/ConferenceTable/ConferenceTable.bdae";
constexpr const char* kRoundTableModel = "models/RoundTable/RoundTable.bdae";
constexpr const char* kChairModel = "models/OfficeChair/OfficeChair.bdae";
// Surfaces lit by themselves (ceiling lights and the like).
const char* const kFullyLitNodes[] = {"Object004", "Object006", "Object007", "Object008",
                                      "Object009", "Object010", "Object011"};
// What stays of the room with "keep TV and floor": the TV with its
// speakers, the rug and the floor.
const char* const kKeptNodes[] = {"Box001", "Box002", "Box003", "Plane014", "Plane007"};
constexpr int kRoomGreenScreenSkybox = -2;
// The shared skybox field packs two values: the remainder by 8 is the skybox id, and a quotient
// other than 0 means that the TV and floor are kept. For example 11 gives id 3 with them kept. A
// small negative id survives, since -2 % 8 is -2 and -2 / 8 is 0 in C++.
constexpr int kSkyboxBits = 8;
constexpr float kHalfPi = 1.5707963f;
// Round table: a chair every 30 degrees on a circle of 1.3 m.
constexpr float kRoundStep = 0.5235988f;
constexpr float kRoundRadius = 1.3f;
constexpr int kTextLineBytes = 1024;
// The TV's text log, from its top-left corner in points.
constexpr float kTextLeft = 30.0f;
constexpr float kTextTop = 10.0f;
constexpr int kTVTextDpi = 72;
constexpr const char* kTVScreenTexture = "tvScreen.pvr";

glm::mat4 RotateZ(float angle) { return glm::rotate(glm::mat4(1.0f), angle, glm::vec3(0.0f, 0.0f, 1.0f)); }
glm::mat4 Translate(float x, float y) { return glm::translate(glm::mat4(1.0f), glm::vec3(x, y, 0.0f)); }

// Returns null after a warning when the file cannot be loaded; later code checks each furniture
// node for null. The caller takes ownership.
NQ::SceneNode* LoadModel(NQ::Scene& scene, const char* path) {
  NQ::SceneNode* node = scene.Load(path, true);
  if (node == nullptr) {
    LOG_WARNING("RoomManager: the model %s is missing; it is left out", path);
    return nullptr;
  }
  node->UploadMeshes(true);
  return node;
}

void SetScale(NQ::SceneNode* node, float scale) {
  if (node == nullptr) return;
  if (node->m_localTransforms.empty()) node->m_localTransforms.emplace_back(1.0f);
  // Replaces the node's first matrix as a whole, so any placement the model gave its root is
  // dropped, not multiplied.
  node->m_localTransforms.front() = glm::scale(glm::mat4(1.0f), glm::vec3(scale));
  node->MarkDirty();
}

void SetProxyColour(NQ::SceneNode& node, const glm::vec4& colour) {
  for (NQ::RenderProxy& proxy : node.m_renderProxies) proxy.SetColor(colour);
  for (int i = 0; i < node.GetChildCount(); ++i) SetProxyColour(*node.GetChild(i), colour);
}

// 8-bit channels of any raster: the top byte of integers, floats times 255.
Raster ToEightBit(const Raster& raster) {
  return Raster::GetSampleSize(raster.GetDataType()) == 1 ? raster : raster.ConvertTo8Bit();
}
}  // namespace

// Places the chairs for one furniture mode, in metres around the origin. A mode without a branch
// here gives an empty list, which also hides the chair node. TwoChairs ignores `count`. In each
// product the turn is applied before the shift, so a chair turns on its own spot.
std::vector<glm::mat4> RoomManager::ChairTransforms(uint8_t mode, int32_t count) {
  std::vector<glm::mat4> chairs;
  const glm::mat4 facingPlusY = RotateZ(-kHalfPi);
  const glm::mat4 facingMinusY = RotateZ(kHalfPi);
  if (mode == ConferenceTable) {
    // The first half (rounded up) on the near side, the rest opposite.
    for (int32_t i = 0; i < (count + 1) / 2; ++i) chairs.push_back(Translate(i - 2.0f, -1.0f) * facingPlusY);
    // With five chairs the near side gets (5 + 1) / 2 = 3, at x = -2, -1 and 0, and the far side
    // gets 5 / 2 = 2, at x = -2 and -1.
    for (int32_t i = 0; i < count / 2; ++i) chairs.push_back(Translate(i - 2.0f, 1.0f) * facingMinusY);
  } else if (mode == TwoChairs) {
    chairs.push_back(Translate(0.0f, -1.0f) * facingPlusY);
    chairs.push_back(Translate(0.0f, 1.0f) * facingMinusY);
  } else if (mode == RoundTable) {
    for (int32_t i = 0; i < count; ++i) {
      const glm::vec3 p = glm::vec3(RotateZ(i * kRoundStep) * glm::vec4(0.0f, -kRoundRadius, 0.0f, 1.0f));
      const glm::vec3 d = glm::normalize(-p);
      // The columns are the chair's right, its direction to the centre, up, and its place. Chair 0
      // stands at (0, -1.3) with direction (0, 1), which makes the turn the identity. Chair 3
      // stands at (1.3, 0) with direction (-1, 0), a quarter turn. Twelve chairs fill the circle.
      const glm::mat4 facing(glm::vec4(d.y, -d.x, 0.0f, 0.0f), glm::vec4(d.x, d.y, d.z, 0.0f),
                             glm::vec4(0.0f, 0.0f, 1.0f, 0.0f), glm::vec4(p, 1.0f));
      chairs.push_back(facing * facingPlusY);
    }
  }
  return chairs;
}

// Widens one or two channels to three, so that DisplayRaster can upload the result as RGB or RGBA
// bytes. An invalid raster, or one whose conversion fails, comes back as an invalid raster, which
// the caller must check.
Raster RoomManager::ToDisplayable(const Raster& raster) {
  if (!raster.Valid()) return Raster();
  const Raster narrow = ToEightBit(raster);
  if (!narrow.Valid()) return Raster();
  switch (Raster::GetChannelCount(narrow.GetDataType())) {
    case 1:
      return Raster::Combine(narrow, narrow, narrow);
    case 2: {
      // Red and green as they are, blue empty.
      const Raster empty = Raster::ConstructEmpty(Raster::R8, narrow.GetSize());
      return Raster::Combine(narrow.ExtractChannel(0), narrow.ExtractChannel(1), empty);
    }
    default:
      return narrow;
  }
}

RoomManager::RoomManager() : m_tvTarget(std::make_unique<NQ::FBO>()) {}

RoomManager::~RoomManager() = default;

// A null `core` is accepted. Only a missing room model makes the result false; missing furniture
// or a missing TV is logged and the rest still works.
bool RoomManager::Init(Core* core, const char* roomModel) {
  m_core = core;
  NQ::Scene scene;
  scene.SetMaterialFactory(core != nullptr ? core->GetMaterialFactory() : nullptr);
  NQ::SceneNode* room = scene.Load(roomModel, true);
  if (room == nullptr) {
    LOG_ERROR("RoomManager: cannot load the room model %s; the room is not drawn", roomModel);
  } else {
    m_roomNode.reset(room);
    m_roomNode->UploadMeshes(true);
    HideWindows(ConfigManager::GetIntVariable("skyboxID") < 0);
  }
  m_highlightShader = NQ::ShaderManager::GetInstance().GetShader("HighlightedSurface.fs", "HighlightedSurface.vs", "");
  m_conferenceTableNode.reset(LoadModel(scene, kConferenceTableModel));
  m_roundTableNode.reset(LoadModel(scene, kRoundTableModel));
  m_chairNode.reset(LoadModel(scene, kChairModel));
  SetScale(m_roomNode.get(), 1.0f);
  SetScale(m_conferenceTableNode.get(), 0.8f);
  SetScale(m_roundTableNode.get(), 1.1f);
  for (NQ::SceneNode* furniture : {m_conferenceTableNode.get(), m_roundTableNode.get(), m_chairNode.get()}) {
    // Hidden until the first ArrangeSeating, which shows what the furniture mode asks for.
    if (furniture != nullptr) furniture->m_visible = false;
  }
  if (m_roomNode != nullptr) {
    for (const char* name : kFullyLitNodes) {
      NQ::SceneNode* node = m_roomNode->FindByName(name);
      if (node != nullptr && !node->m_renderProxies.empty()) node->m_renderProxies.front().SetFullyLit(true);
    }
    // Column 3 of a world matrix is its translation, so the two marker nodes give the corners of
    // the walking area. A missing marker leaves that corner unchanged.
    if (NQ::SceneNode* max = m_roomNode->FindByName("WalkingDummyMax")) m_maxWalking = glm::vec3(max->GetWorldTransform()[3]);
    if (NQ::SceneNode* min = m_roomNode->FindByName("WalkingDummyMin")) m_minWalking = glm::vec3(min->GetWorldTransform()[3]);
    for (const char* name : {"TV", "TV001", "TV002"}) {
      NQ::SceneNode* screen = m_roomNode->FindByName(name);
      // Screens without a render proxy are left out here, because the TV methods below call
      // front() on the proxies without a check.
      if (screen != nullptr && !screen->m_renderProxies.empty()) m_tvScreens.push_back(screen);
    }
    if (m_tvScreens.empty()) LOG_WARNING("RoomManager: the room model has no TV screen");
    GiveTVScreensTextures(core != nullptr ? core->GetMaterialFactory() : nullptr);
  }
  // The font is looked up once, so the text engine has to be initialised before Init for "Regular"
  // to be found; otherwise index 0 is used.
  m_textFont = TextEngine::GetInstance().IsInitialised() ? TextEngine::GetInstance().GetFontIndex("Regular") : 0;
  // The log's size is kept apart from the target's, because DisplayRaster resizes the target to
  // each picture and Update later needs the size to return to.
  m_tvWidth = kTVWidth;
  m_tvHeight = kTVHeight;
  m_tvTarget->Init(m_tvWidth, m_tvHeight, false, true, false, true);
  m_brightness.Reset();
  m_chairCount = 0;
  return m_roomNode != nullptr;
}

// A narration being played back, or paused, shows the room it recorded.
bool RoomManager::UsesSharedState() const {
  // A true result also proves that m_core and its world state are not null. Callers rely on this
  // and use both without further checks.
  if (m_core == nullptr || m_core->GetWorldState() == nullptr) return false;
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  const NarrationPlayer* narration = m_core->GetNarrationPlayer();
  const int32_t narrationState = narration != nullptr ? narration->GetState() : NarrationPlayer::Idle;
  return (client != nullptr && client->GetState() == MultiplayerClient::Connected) ||
         narrationState == NarrationPlayer::Playing || narrationState == NarrationPlayer::Paused;
}

int32_t RoomManager::SkyboxId() const {
  // Only the id part of the packed field; SetRoomVisibleState reads the quotient.
  if (UsesSharedState()) return m_core->GetWorldState()->GetField<int32_t>(Record::SkyboxID) % kSkyboxBits;
  return ConfigManager::GetIntVariable("skyboxID");
}

void RoomManager::Update(float seconds) {
  const bool shared = UsesSharedState();
  bool automatic = false;
  float manual = 0.0f;
  if (shared) {
    const StateSync::WorldState& world = *m_core->GetWorldState();
    automatic = world.GetField<uint8_t>(Record::UseAutoBrightness) != 0;
    m_tableMode = world.GetField<uint8_t>(Record::FurnitureSettingID);
    m_chairCount = world.GetField<uint8_t>(Record::ChairCount);
    manual = world.GetField<float>(Record::RoomBrightness);
  } else {
    automatic = ConfigManager::GetBoolVariable("useAutoRoomBrightness");
    manual = ConfigManager::GetFloatVariable("roomBrightness");
  }
  const bool projectOpen = m_core != nullptr && m_core->GetProject() != nullptr;
  // Recolouring walks the whole room tree, so it is done only when the level may have changed.
  if (m_brightness.Update(seconds, automatic, projectOpen, manual)) SetBrightness(m_brightness.GetBrightness());
  // The voice commands are for an empty room; an opened project's TV is
  // off until a slide, a card or a video takes it.
  if (projectOpen && m_showsVoiceCommands) SetDisplayState(TVOff);
  // Only a TV that is off shows the text log. A picture may have left the target at another size,
  // so that is restored before drawing. The check comes after the voice commands are switched off,
  // so the log replaces them in the same frame.
  if (m_displayState == TVOff) {
    int width = 0, height = 0;
    m_tvTarget->GetSize(width, height);
    if (width != m_tvWidth || height != m_tvHeight) m_tvTarget->Resize(m_tvWidth, m_tvHeight);
    UpdateDisplayContent();
  }
  // Lines live for one Update. They are dropped even while a picture is shown, or the text would
  // grow without end.
  m_tvText.clear();
  ArrangeSeating();
  if (shared && m_core->GetWorldState()->GetField<uint8_t>(Record::IsRoomOn) == 0) DrawFloatingTV();
}

// Called only with shared state in use, so m_core is not null. The plane is 0.32 wide and about
// 0.195 high: its upper edge lies 0.12 further along y and 0.154 higher, which tilts it.
void RoomManager::DrawFloatingTV() {
  GeometryRenderer* renderer = m_core->GetGeometryRenderer();
  if (renderer == nullptr) return;
  const glm::ivec4 white(255, 255, 255, 255);
  // A plane takes its lower-left corner, the one above it (the texture's
  // rows run that way) and the lower-right one.
  renderer->AddVertex(glm::vec3(-0.16f, -0.5f, 0.72584f), 0.01f, white);
  renderer->AddVertex(glm::vec3(-0.16f, -0.38f, 0.88f), 0.01f, white);
  renderer->AddVertex(glm::vec3(0.16f, -0.5f, 0.72584f), 0.01f, white);
  int width = 0, height = 0;
  m_tvTarget->GetSize(width, height);
  renderer->SetBillboardTexture(m_tvTarget->GetColorTexture(), glm::ivec2(width, height),
                                glm::ivec2(width / 2, height / 2));
  renderer->EndPlanes();
}

// Runs on every Update, so a changed mode or chair count takes effect in that frame. The chair
// node's visibility follows the list, and RenderNodes uses it to decide whether to draw the seats.
void RoomManager::ArrangeSeating() {
  m_chairTransforms = ChairTransforms(m_tableMode, m_chairCount);
  const bool conference = m_tableMode == ConferenceTable;
  const bool round = m_tableMode == RoundTable;
  if (m_conferenceTableNode != nullptr) m_conferenceTableNode->m_visible = conference;
  if (m_roundTableNode != nullptr) m_roundTableNode->m_visible = round;
  if (m_chairNode != nullptr) m_chairNode->m_visible = !m_chairTransforms.empty();
}

void RoomManager::RenderNodes(NQ::RenderQueue* queue) {
  if (queue == nullptr || m_chairNode == nullptr) return;
  // Highlights go before the solid chairs. They pass the depth test everywhere, so drawn
  // afterwards they would blend over chairs that stand in front of them.
  if (m_highlightChairs && !m_highlightedChairs.empty()) DrawChairs(*queue, m_highlightedChairs, true);
  if (m_chairNode->m_visible) DrawChairs(*queue, m_chairTransforms, false);
}

// Each chair is the chair tree placed at its matrix for one draw: a dozen
// chairs of a few parts each cost little, and the scene materials draw a
// single placement.
void RoomManager::DrawChairs(NQ::RenderQueue& queue, const std::vector<glm::mat4>& matrices, bool highlight) {
  const NQ::Camera* camera = m_core != nullptr ? m_core->GetCamera() : nullptr;
  if (camera == nullptr || (highlight && m_highlightShader == nullptr)) return;
  // A copy, because the loop overwrites the first matrix for each chair. It keeps the model's own
  // placement under the chair's matrix and is put back at the end.
  const glm::mat4 own = m_chairNode->m_localTransforms.empty() ? glm::mat4(1.0f) : m_chairNode->m_localTransforms[0];
  const bool visible = m_chairNode->m_visible;
  // Highlighted chairs can be drawn while the node is hidden for lack of seats, so it is shown for
  // the length of this call and its former visibility restored afterwards.
  m_chairNode->m_visible = true;
  if (m_chairNode->m_localTransforms.empty()) m_chairNode->m_localTransforms.push_back(own);
  GLint depthFunction = GL_LESS;
  if (highlight) {
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunction);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    // With this test a highlight shows through walls and furniture. The former depth function was
    // read first so that it can be put back after the loop.
    glDepthFunc(GL_ALWAYS);
  }
  // The GUI palette's teleport green, or its accent in colour-blind mode.
  const glm::vec4 highlightColour = GUILoader::GetInstance().GetColorVariable(
      ConfigManager::GetBoolVariable("useColorBlindMode") ? "Accent" : "GreenTeleport");
  for (const glm::mat4& matrix : matrices) {
    m_chairNode->m_localTransforms[0] = matrix * own;
    // The matrix was changed in place, so the node has to be told before it is queued.
    m_chairNode->MarkDirty();
    if (!highlight) {
      queue.AddNode(*m_chairNode);
      queue.Draw(*camera);
      continue;
    }
    m_highlightShader->Use();
    glUniform4fv(m_highlightShader->GetUniformLocation("u_highlightColor").location, 1, &highlightColour[0]);
    // Two passes over the same chair, with u_mode at 1 and then 0. The node is queued again for
    // each, as each pass is a draw of its own.
    for (float mode : {1.0f, 0.0f}) {
      glUniform1f(m_highlightShader->GetUniformLocation("u_mode").location, mode);
      queue.AddNode(*m_chairNode);
      queue.DrawWithShader(*camera, m_highlightShader, true);
    }
  }
  m_chairNode->m_localTransforms[0] = own;
  m_chairNode->MarkDirty();
  m_chairNode->m_visible = visible;
  if (highlight) {
    glDepthFunc(static_cast<GLenum>(depthFunction));
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
  }
}

// Answers the tree to draw, or null for none. With shared state a room switched off gives null
// even if the TV and floor are kept. Locally the kept parts are enough to return the tree, and
// KeepFloorAndTV has then hidden its other children.
NQ::SceneNode* RoomManager::GetNode() {
  const bool shared = UsesSharedState();
  bool visible = m_roomVisible;
  if (shared) {
    visible = m_core->GetWorldState()->GetField<uint8_t>(Record::IsRoomOn) != 0;
    // A room that hides the room shows only the floating TV.
    if (!visible) return nullptr;
  }
  if (m_keepTVAndFloor || (visible && SkyboxId() != kRoomGreenScreenSkybox)) return m_roomNode.get();
  return nullptr;
}

void RoomManager::SetRoomVisibleState(bool visible) {
  if (visible == m_roomVisible) return;
  // Stored before KeepFloorAndTV runs, because that method reads it to choose which children to
  // show.
  m_roomVisible = visible;
  const bool keep = UsesSharedState()
                        ? m_core->GetWorldState()->GetField<int32_t>(Record::SkyboxID) / kSkyboxBits != 0
                        : m_keepTVAndFloor;
  KeepFloorAndTV(keep);
}

// Sets the visibility of the room's direct children. They are all shown unless the room is hidden
// and its TV and floor are kept; when nothing is kept, GetNode withholds the whole tree instead.
void RoomManager::KeepFloorAndTV(bool keep) {
  const int32_t skybox = SkyboxId();
  const bool roomShown = m_roomVisible && skybox != kRoomGreenScreenSkybox;
  if (m_roomNode != nullptr) {
    for (int i = 0; i < m_roomNode->GetChildCount(); ++i) {
      NQ::SceneNode* child = m_roomNode->GetChild(i);
      bool shown = true;
      if (!roomShown && keep) {
        shown = false;
        for (const char* name : kKeptNodes) shown = shown || child->GetName() == name;
      }
      child->m_visible = shown;
    }
  }
  // Has to follow the loop, which can make both wall variants visible at once; this picks one of
  // them again. With only the TV and floor left, the walls stay hidden and the choice is skipped.
  if (roomShown || !keep) HideWindows(skybox < 0);
  m_keepTVAndFloor = keep;
}

// The room has two versions of one wall, and exactly one is shown: the solid one for a negative
// skybox id, the windowed one otherwise.
void RoomManager::HideWindows(bool hide) {
  if (m_roomNode == nullptr) return;
  NQ::SceneNode* solid = m_roomNode->FindByName("wall_px001");
  NQ::SceneNode* windowed = m_roomNode->FindByName("wall_px002");
  // Both walls hidden means that the room is reduced to its TV and floor, so neither may be
  // brought back here.
  if (solid == nullptr || windowed == nullptr || (!solid->m_visible && !windowed->m_visible)) return;
  solid->m_visible = hide;
  windowed->m_visible = !hide;
}

// Switching on adds one chair to those already highlighted; switching off drops them all and
// ignores `transform`.
void RoomManager::SetHighlightedChair(bool on, const glm::mat4& transform) {
  if (on) {
    m_highlightedChairs.push_back(transform);
  } else {
    m_highlightedChairs.clear();
  }
  m_highlightChairs = on;
}

void RoomManager::SetSelectedChairTransform(const glm::mat4& transform) {
  m_selectedChair = transform;
  m_chairSelected = true;
}

// Does nothing until a chair has been selected. The position and rotation are read after
// SetChairTransform, so the step below builds on what that call has set.
void RoomManager::MoveTransformToFrontOfChair(ITransformation* transformation) const {
  if (!m_chairSelected || transformation == nullptr) return;
  transformation->SetChairTransform(m_selectedChair);
  const glm::vec3 position = transformation->GetPosition();
  const glm::mat4 rotation = transformation->GetRotation();
  // One metre in front of the seat: against the chair's local x axis.
  const glm::mat4 inverse = glm::inverse(rotation);
  // The first row of a rotation's inverse is the first column of the rotation, which is the local
  // x axis in world space. For a turn of -90 degrees about z that axis is (0, -1, 0), so the step
  // is (0, 1, 0).
  const glm::vec3 forward = -glm::normalize(glm::vec3(inverse[0][0], inverse[1][0], inverse[2][0]));
  transformation->SetPosition(position + forward);
  // Multiplied on the right, so the quarter turn is about the object's own z axis.
  transformation->SetRotation(rotation * RotateZ(kHalfPi));
}

void RoomManager::SetBrightness(float brightness) {
  if (m_roomNode == nullptr) return;
  SetProxyColour(*m_roomNode, glm::vec4(brightness, brightness, brightness, 1.0f));
  // The call above tinted the whole tree, screens included. They go back to white so that a dimmed
  // room doesn't darken the picture on them.
  for (NQ::SceneNode* screen : m_tvScreens) {
    for (NQ::RenderProxy& proxy : screen->m_renderProxies) proxy.SetColor(glm::vec4(1.0f));
  }
}

void RoomManager::ClearFrameBuffer() {
  m_tvTarget->Bind();
  glClearColor(m_clearColour.r, m_clearColour.g, m_clearColour.b, m_clearColour.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  m_tvTarget->Unbind();
}

// The model paints the screens a plain colour; showing pictures takes a
// material that draws its texture as it is.
void RoomManager::GiveTVScreensTextures(NQ::IMaterialFactory* materials) {
  if (materials == nullptr) return;
  NQ::MeshMaterialRecord record;
  for (NQ::MeshMaterialRecord::Channel channel : {NQ::MeshMaterialRecord::AMBIENT, NQ::MeshMaterialRecord::DIFFUSE}) {
    record.channels[channel].kind = NQ::MeshMaterialRecord::kTexture;
    // A first texture to create the material with; SetTVScreensTexture later swaps it for the
    // render target's.
    record.channels[channel].texture = kTVScreenTexture;
    record.channels[channel].factor = 1.0f;
  }
  for (NQ::SceneNode* screen : m_tvScreens) {
    std::shared_ptr<NQ::MaterialInstance> material = materials->CreateMaterialInstance(record, "screen");
    // When no material could be made, the screen keeps the one from the model.
    if (material != nullptr) screen->m_renderProxies.front().SetMaterial(std::move(material));
  }
}

// Points the first texture slot of each screen's material at the render target. It runs after each
// new picture or log, and a screen without a material is passed over.
void RoomManager::SetTVScreensTexture() {
  for (NQ::SceneNode* screen : m_tvScreens) {
    const std::shared_ptr<NQ::MaterialInstance>& material = screen->m_renderProxies.front().GetMaterial();
    if (material == nullptr) continue;
    std::vector<NQ::TexturePtr>& textures = material->GetTextures();
    if (textures.empty()) {
      textures.push_back(m_tvTarget->GetColorTexture());
    } else {
      textures.front() = m_tvTarget->GetColorTexture();
    }
  }
}

void RoomManager::SetTVScreensFullyLit(bool lit) {
  for (NQ::SceneNode* screen : m_tvScreens) screen->m_renderProxies.front().SetFullyLit(lit);
}

void RoomManager::ShowVoiceCommands(const Raster& picture) {
  DisplayRaster(picture, true);
  // Set after DisplayRaster, which clears this flag for every picture it shows.
  m_showsVoiceCommands = m_displayState == TVImage;
}

// Copies a picture into the TV's target and lights the screens fully. A raster that cannot be
// converted is logged and leaves the TV as it was. `keep` stores the raster as given, for
// DisplaySlideRaster to show again.
void RoomManager::DisplayRaster(const Raster& raster, bool keep) {
  const Raster pixels = ToDisplayable(raster);
  if (!pixels.Valid()) {
    LOG_WARNING("RoomManager: an image of type %d cannot be shown on the TV", static_cast<int>(raster.GetDataType()));
    return;
  }
  const glm::ivec3 size = pixels.GetSize();
  const bool alpha = Raster::GetChannelCount(pixels.GetDataType()) == 4;
  // The target takes the picture's exact size, so the upload below fills the whole texture.
  m_tvTarget->Resize(size.x, size.y);
  m_tvTarget->GetColorTexture()->Bind(0);
  // Raster rows are padded to four bytes, GL's default unpack alignment.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.x, size.y, alpha ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                  pixels.GetData());
  m_tvTarget->GetColorTexture()->Unbind();
  SetTVScreensTexture();
  SetTVScreensFullyLit(true);
  m_displayState = TVImage;
  m_showsVoiceCommands = false;
  if (keep) m_tvImage = raster;
}

// Puts the kept picture back, for instance after capture frames have overwritten the target. It
// passes false for `keep`, as the picture is already stored.
void RoomManager::DisplaySlideRaster() {
  if (m_tvImage.Valid() && m_displayState == TVImage) DisplayRaster(m_tvImage, false);
}

void RoomManager::DisplayOffscreenCapture(const Raster& raster, float progress) {
  // The flag makes the first frame of a capture open the progress bar and later frames reuse it,
  // until CloseProgressBar clears it.
  if (!m_hasProgressBar && m_progressCallback != nullptr) {
    m_hasProgressBar = true;
    ShowProgressOnHUD(true);
    m_progressCallback->PerformVoidCallbackStringArg("Video Rendering");
  }
  UpdateProgressBar(progress);
  const int32_t previous = m_displayState;
  DisplayRaster(raster, false);
  // DisplayRaster has set TVImage, but a capture frame is only a passing picture. With the former
  // state back at TVOff, the next Update draws the text log over it.
  m_displayState = previous;
  if (previous == TVOff) SetTVScreensFullyLit(false);
}

void RoomManager::SetDisplayState(int32_t state) {
  m_displayState = state;
  m_showsVoiceCommands = false;
  // Only the lighting changes here; the old picture stays in the target until the next Update
  // draws the log.
  if (state == TVOff) SetTVScreensFullyLit(false);
}

// Clears the target and draws the text log into it. The framebuffer bound on entry is remembered,
// since this runs inside Update and the caller may be drawing into one of its own.
void RoomManager::UpdateDisplayContent() {
  GLint saved = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &saved);
  m_tvTarget->Bind();
  glClearColor(m_clearColour.r, m_clearColour.g, m_clearColour.b, m_clearColour.a);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_DEPTH_TEST);
  glViewport(0, 0, m_tvWidth, m_tvHeight);
  TextEngine& engine = TextEngine::GetInstance();
  if (engine.IsInitialised() && !m_tvText.empty()) {
    // At 72 dots per inch a point is one pixel, so the margins in points and the target's size in
    // pixels can be combined below. For a target of 800 by 600 the pen starts at (30 - 400, 10 -
    // 300) = (-370, -290).
    engine.SetDPI(kTVTextDpi, kTVTextDpi);
    engine.SetScreenSize(glm::ivec2(m_tvWidth, m_tvHeight));
    // The glyph batch measures the pen from the target's centre.
    const glm::vec2 pen(kTextLeft - m_tvWidth / 2.0f, kTextTop - m_tvHeight / 2.0f);
    engine.DrawString(m_tvText, glm::ivec4(255, 255, 255, 255), m_textFont, pen, 0, false);
    engine.Render();
  }
  m_tvTarget->Unbind();
  // After Unbind, so that the remembered framebuffer is the one left bound.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  SetTVScreensTexture();
}

void RoomManager::PushTextline(const char* format, ...) {
  char line[kTextLineBytes];
  va_list arguments;
  va_start(arguments, format);
  // Writes at most 1023 characters and a terminating zero; a longer line is cut off.
  std::vsnprintf(line, sizeof(line), format, arguments);
  va_end(arguments);
  // The break comes before the line, so the log starts with an empty row.
  m_tvText += "\n";
  m_tvText += line;
}

void RoomManager::ShowProgressOnHUD(bool show) const {
  HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr;
  if (hud == nullptr) return;
  if (show) {
    hud->ShowProgressBar();
  } else {
    hud->HideProgressBar();
  }
}

// Without the callback nothing opens, the HUD's bar included, and the flag stays as it was.
void RoomManager::OpenProgressBar(const std::string& text) {
  if (m_progressCallback == nullptr) return;
  m_hasProgressBar = true;
  ShowProgressOnHUD(true);
  m_progressCallback->PerformVoidCallbackStringArg(text);
}

void RoomManager::UpdateProgressBar(float fraction) {
  // Drops values that are not finite, and also 1 and above, so a finished task is shown by
  // CloseProgressBar and not by a full bar.
  if (m_updateProgressCallback == nullptr || !std::isfinite(fraction) || fraction >= 1.0f) return;
  // The callback takes percent and the HUD a fraction: 0.25 is sent as 25 here and as 0.25 below.
  m_updateProgressCallback->PerformVoidCallbackFloatArg(fraction * 100.0f);
  if (HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr) hud->SetProgressValue(fraction);
}

void RoomManager::CloseProgressBar() {
  if (m_closeProgressCallback == nullptr) return;
  m_closeProgressCallback->PerformVoidCallback();
  // Lets the next capture frame open a new bar.
  m_hasProgressBar = false;
  ShowProgressOnHUD(false);
}

void RoomManager::ShowMessage(const std::string& text, int durationMs) {
  // Without a core or a HUD the message is dropped silently.
  if (HUD* hud = m_core != nullptr ? m_core->GetHUD() : nullptr) hud->ShowText(text, durationMs, false);
}

void RoomManager::SetProgressBarCancelAction(int32_t action) {
  if (m_cancelCallback != nullptr) m_cancelCallback->PerformVoidCallbackIntArg(action);
}
