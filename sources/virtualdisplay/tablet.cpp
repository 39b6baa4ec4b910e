/*
 * Runs an off-screen GUI and shows it on a model that follows a box in the object scene. Pointer
 * rays become hits on the screen; CursorMove and the button calls publish these as GUI events, and
 * the widgets' actions come back through OnEvent, which switches tabs, picks channels or clears
 * the whiteboard. Drawing joins successive hits into segments that are painted at once or, in a
 * connected room, sent and painted later by Update. Init must run first, and Update comes before
 * PreDrawGUI so that the layout and tab colours are current when the GUI is drawn. NonGUIDraw then
 * draws the textured model.
 */
#include "virtualdisplay/tablet.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <charconv>
#include <cstring>

#include <glm/gtc/type_ptr.hpp>
#include <glm/mat3x3.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "interactiveobject/interactivebox.h"
#include "interactiveobject/objectscene.h"
#include "menustates/elementtexture.h"
#include "multiplayer/multiplayerclient.h"
#include "nqframework/nqcamera/vrworldtransform.h"
#include "nqframework/nqgui/guielement.h"
#include "nqframework/nqgui/guihistogram.h"
#include "nqframework/nqgui/guilabel.h"
#include "nqframework/nqgui/guilayout.h"
#include "nqframework/nqgui/guiradiobutton.h"
#include "nqframework/nqgui/nqeventmanager.h"
#include "nqframework/nqgui/nqguiloader.h"
#include "nqframework/nqmaterials/nqmaterialinstance.h"
#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqscene/nqgeneratedmesh.h"
#include "nqframework/nqscene/nqscenenode.h"
#include "nqframework/nqshader/nqshader.h"
#include "nqframework/nqshader/nqshadermanager.h"
#include "nqframework/nqtextengine/textengine.h"
#include "nqframework/nqtexture/nqtexturemanager.h"
#include "projects/roimanager.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/roommanager.h"
#include "scene/scenemodel.h"
#include "statesync/globalstaterecord.h"
#include "statesync/statebuffer.h"
#include "statesync/worldstate.h"
#include "supplementalfiles/supplementalfilemanager.h"
#include "virtualdisplay/tabletscreen.h"
#include "virtualdisplay/tablettexts.h"

namespace {

// Indexed by Tablet::Tab.
constexpr const char* kTabletTabNames[] = {"Histogram", "Colocalization", "Whiteboard"};
// The length of the name table above; ColourTabButtons walks the names with it and compares the
// index with m_activeTab, so names, count and Tab must change together.
constexpr int kTabletTabCount = 3;
// Items in each radio group of the colocalization tab; LoadLayout gives one label for each.
constexpr int kTabletChannelSlots = 4;
const glm::vec3 kTabletBoxSize{0.46f, 0.03f, 0.32f};
constexpr uint64_t kTabletAllCategories = 0x7FFFFFFFFFFFFFFFull;
constexpr float kTabletStrokeRadius = 1.0f;
// The cursor sprite: its size against the screen's height, where the
// screen's x range puts it, and its tint.
constexpr float kTabletCursorSize = 0.1f;
constexpr float kTabletCursorReach = 0.945f;
const glm::vec4 kTabletCursorColour{0.5f, 0.5f, 0.5f, 0.5f};
// Marks a cursor as already drawn: DrawCursors skips this value and writes it back after each
// sprite, until CursorMove stores a position again.
const glm::vec2 kTabletNoCursor{-1.0f, -1.0f};
// Image unit and work-group size of "Whiteboard.cs".
constexpr GLuint kWhiteboardImageUnit = 0;
// Must equal the local size declared in the shader in x and y, since RunWhiteboardPass divides the
// board's size by it to get the number of groups.
constexpr int kWhiteboardGroup = 4;

glm::vec4 TabletColourVariable(const char* name) { return GUILoader::GetInstance().GetColorVariable(name); }

void TabletSetProxyColour(GUIElement* element, const glm::vec4& colour) {
  if (element != nullptr) element->GetRenderProxy().SetColor(colour);
}

// A decimal channel number, or nothing for any other text.
bool TabletParseChannel(const std::string& text, int& channel) {
  // from_chars takes neither leading spaces nor a plus sign, and fails on overflow. Comparing its
  // end with the text's end also rejects trailing characters: "2" gives 2, "2a" fails. "-1" does
  // parse, so the caller still has to test the range.
  const char* end = text.data() + text.size();
  const auto [last, error] = std::from_chars(text.data(), end, channel);
  return !text.empty() && error == std::errc() && last == end;
}

// glUniform calls act on the program in use, so the shader's Use must come before this. A uniform
// the program does not have is skipped.
void TabletSetIntPair(NQ::Shader& shader, const char* name, const glm::ivec2& value) {
  if (const GLint at = shader.GetUniformLocation(name).location; at != -1) glUniform2i(at, value.x, value.y);
}

void TabletSetInt(NQ::Shader& shader, const char* name, int value) {
  if (const GLint at = shader.GetUniformLocation(name).location; at != -1) glUniform1i(at, value);
}

}  // namespace

Tablet::Tablet(Core* core) : m_core(core) {}

// The event manager was given pointers to this object and to the GUI's listeners, so both are
// taken back before the members go. The body runs while m_gui still exists.
Tablet::~Tablet() {
  if (m_core != nullptr && m_core->GetEventManager() != nullptr) m_core->GetEventManager()->RemoveListener(this);
  if (m_gui) m_gui->UnregisterListeners();
}

void Tablet::Init(const glm::ivec2& screenSize, const glm::ivec2& dpi) {
  LoadModel();
  m_dpi = dpi;
  m_screenSize = screenSize;
  m_screen = std::make_unique<NQ::FBO>();
  m_screen->Init(screenSize.x, screenSize.y, false, true, true, false);
  if (NQ::EventManager* events = m_core->GetEventManager()) {
    events->Subscribe<NQ::BasicEvents::GUIAction>(this, kTabletAllCategories);
  }
  // Comes before the whiteboard part at the end of Init, because GetWhiteboardTexture finds the
  // texture through the loaded layout.
  LoadLayout();
  m_box = std::make_shared<InteractiveBox>();
  if (ObjectScene* scene = m_core->GetObjectScene()) scene->AddObject(m_box, "Default");
  m_box->SetSize(kTabletBoxSize);
  m_box->m_enabled = m_enabled;
  m_cursorQuad = std::make_unique<NQ::GeneratedMesh>();
  m_cursorQuad->Rebuild(glm::vec2(0.0f), glm::vec2(1.0f));
  m_cursorTexture = NQ::TextureManager::GetInstance().GetTexture("LaserPointer.pvr", false);
  m_spriteShader = NQ::ShaderManager::GetInstance().GetShader("SpriteTextured.fs", "SpriteTextured.vs", "");
  m_whiteboardShader = NQ::ShaderManager::GetInstance().GetComputeShader("Whiteboard.cs");
  // The board's size comes from the texture itself, not from the screen. Without a texture the
  // size stays (0, 0) and the copy is never allocated here. The copy holds four bytes a pixel,
  // which MirrorWhiteboardOnTV relies on for its row length.
  if (const NQ::TexturePtr board = GetWhiteboardTexture()) {
    glGetTextureLevelParameteriv(board->GetId(), 0, GL_TEXTURE_WIDTH, &m_whiteboardSize.x);
    glGetTextureLevelParameteriv(board->GetId(), 0, GL_TEXTURE_HEIGHT, &m_whiteboardSize.y);
    m_whiteboardCopy = Raster::ConstructEmpty(Raster::RGBA8, glm::ivec3(m_whiteboardSize, 1));
  }
}

void Tablet::LoadModel() {
  m_model = LoadSceneModel(m_core->GetMaterialFactory(), kModelFile, "Tablet");
  if (m_model != nullptr) m_model->UploadMeshes(true);
}

void Tablet::LoadLayout() {
  m_gui = GUILoader::GetInstance().LoadDOC(kLayoutFile);
  // ResetTabs and SelectTab use m_gui unchecked, so a failed load must leave here. m_currentTab
  // then stays empty, and Update, OnEvent and PreDrawGUI return early.
  if (!m_gui) return;
  const std::vector<std::string> labels{"#1", "#2", "#3", "#4"};
  for (const char* name : {"coloc_1_radio_button", "coloc_2_radio_button"}) {
    if (auto* group = dynamic_cast<RadioButton*>(m_gui->FindChild(name))) {
      group->Build(glm::ivec2(1, kTabletChannelSlots), 0, labels, glm::vec4(-1.0f));
    }
  }
  // The same category as in PublishButton and CursorMove, which ties the tablet's pointer events
  // to this GUI.
  if (NQ::EventManager* events = m_core->GetEventManager()) m_gui->RegisterListeners(events, kEventCategory);
  ResetTabs();
  SelectTab(kTabletTabNames[kHistogramTab]);
}

// Looked up anew on each call and not kept, so it follows whatever material the element has at the
// time. Each missing step, from the layout to an empty texture list, gives null.
NQ::TexturePtr Tablet::GetWhiteboardTexture() const {
  GUIElement* board = m_gui ? m_gui->FindChild("Whiteboard") : nullptr;
  if (board == nullptr) return nullptr;
  const std::shared_ptr<NQ::MaterialInstance>& material = board->GetRenderProxy().GetMaterial();
  if (material == nullptr || material->GetTextures().empty()) return nullptr;
  return material->GetTextures().front();
}

NQ::TexturePtr Tablet::GetScreenTexture() const { return m_screen ? m_screen->GetColorTexture() : nullptr; }

void Tablet::SetTransform(const glm::mat4& transform) {
  if (m_box) m_box->SetWorldTransform(transform);
}

// Hides the content of all tabs and puts the plain names back on their labels. The buttons'
// colours are left to ColourTabButtons, and m_currentTab stays as it was until SelectTab.
void Tablet::ResetTabs() {
  for (const char* name : kTabletTabNames) {
    if (GUIElement* content = m_gui->FindChild(std::string(name) + "Content")) {
      content->SetVisible(false);
      content->SetActive(true);
    }
    SetLabel(std::string(name) + "TabLabel", name, true);
  }
}

// Layout elements are found by adding to the tab's name: "Histogram" leads to "HistogramTab",
// "HistogramTabLabel" and "HistogramContent". An element the layout lacks is skipped, but the tab
// still becomes current. This does not hide the former tab, so ResetTabs has to come first.
void Tablet::SelectTab(const std::string& name) {
  m_currentTab = name;
  GUIElement* tab = m_gui->FindChild(name + "Tab");
  TabletSetProxyColour(tab, TabletColourVariable("Background"));
  if (tab != nullptr) {
    if (auto* label = dynamic_cast<Label*>(tab->FindChild(name + "TabLabel"))) label->SetText("<b>" + name + "</b>");
  }
  if (GUIElement* content = m_gui->FindChild(name + "Content")) {
    content->SetVisible(true);
    content->SetActive(true);
  }
  if (name == kTabletTabNames[kColocalizationTab]) {
    m_activeTab = kColocalizationTab;
    // Done at each opening, since the project and its channel count may have changed since the
    // groups were last set.
    ShowColocChannels(m_core->GetCurrentProject());
  } else {
    // Any name other than the first two counts as the whiteboard here, so a fourth tab needs its
    // own case.
    m_activeTab = name == kTabletTabNames[kHistogramTab] ? kHistogramTab : kWhiteboardTab;
  }
}

// Projects of fewer than four channels hide the radio items they lack; a
// project of one channel, or none, shows no item.
void Tablet::ShowColocChannels(VoxelProject* project) {
  const int channels = project != nullptr ? project->GetChannelCount() : 0;
  const bool choosable = channels > 1;
  // Without an ROI manager both groups start at channel 0.
  const glm::ivec2 chosen =
      choosable && project->GetROIManager() != nullptr ? project->GetROIManager()->GetColocChannels() : glm::ivec2(0);
  int group = 0;
  for (const char* name : {"coloc_1_radio_button", "coloc_2_radio_button"}) {
    auto* radio = dynamic_cast<RadioButton*>(m_gui->FindChild(name));
    if (radio == nullptr) continue;
    if (choosable) radio->Select(chosen[group]);
    // Three channels hide 4 - 3 = 1 item, six channels hide 4 - 4 = 0, and one channel or no
    // project hides all 4. The min keeps the number from going negative.
    radio->HideLastItems(choosable ? kTabletChannelSlots - std::min(channels, kTabletChannelSlots) : kTabletChannelSlots);
    ++group;
  }
  // choosable implies a project, so the pointer is not null here.
  if (choosable) project->CalculateColoc();
}

void Tablet::OnEvent(const NQ::BasicEvents::GUIAction& event) {
  VoxelProject* project = m_core->GetCurrentProject();
  // SelectColocChannel and the tab cases use the current project without testing it again, so this
  // return has to stay ahead of them.
  if (project == nullptr || !m_gui) return;
  if (event.action == "histogramTab") {
    OpenTab(kTabletTabNames[kHistogramTab]);
    ResetRoomDisplay();
  } else if (event.action == "colocalizationTab") {
    // Colocalization compares two channels; with fewer the open tab stays as it is.
    if (project->GetChannelCount() <= 1) return;
    OpenTab(kTabletTabNames[kColocalizationTab]);
    ResetRoomDisplay();
  } else if (event.action == "whiteboardTab") {
    // The room's display is not reset here, because Update goes on to mirror the board on it.
    OpenTab(kTabletTabNames[kWhiteboardTab]);
  } else if (event.action == "select_coloc_1") {
    SelectColocChannel(0, event.argument);
  } else if (event.action == "select_coloc_2") {
    SelectColocChannel(1, event.argument);
  } else if (event.action == "clearWhiteboard") {
    MultiplayerClient* client = m_core->GetMultiplayerClient();
    // In a connected room only the request is sent. The board is wiped when PaintRoomStrokes finds
    // the flag in the world state, so the strokes and the clear take the same route. Otherwise the
    // local board is cleared at once.
    if (client != nullptr && client->GetState() == MultiplayerClient::Connected) {
      client->UpdateShouldClearWhiteboard(true);
    } else {
      ClearWhiteboard();
    }
  }
}

void Tablet::OpenTab(const std::string& name) {
  // The order matters: resetting after the selection would hide the new content and take the bold
  // off its label.
  ResetTabs();
  SelectTab(name);
}

// The room's TV goes back to its slides' state unless a picture is shown.
void Tablet::ResetRoomDisplay() const {
  const SupplementalFileManager* files = m_core->GetSupplementalFileManager();
  RoomManager* room = m_core->GetRoom();
  if (room != nullptr && (files == nullptr || files->GetDisplayImageName().empty())) room->SetDisplayState(0);
}

// A channel that is no decimal number, or that the project does not have,
// is ignored: it would index the channel tables of the colocalisation pass.
void Tablet::SelectColocChannel(int component, const std::string& argument) {
  VoxelProject* project = m_core->GetCurrentProject();
  int channel = 0;
  // The parser lets negative numbers through, hence the lower bound. With three channels "0" to
  // "2" pass, while "3", "-1" and "x" leave everything unchanged.
  if (!TabletParseChannel(argument, channel) || channel < 0 || channel >= project->GetChannelCount()) return;
  if (ROIManager* roi = project->GetROIManager()) roi->SetColocChannels(component, channel);
  project->CalculateColoc();
  // The previous project takes over the same choice, but only the current one is recalculated
  // here.
  VoxelProject* other = m_core->GetPreviousProject();
  if (other != nullptr && other->GetROIManager() != nullptr) other->GetROIManager()->SetColocChannels(component, channel);
}

void Tablet::SetLabel(const std::string& name, const std::string& text, bool convert) const {
  if (auto* label = dynamic_cast<Label*>(m_gui ? m_gui->FindChild(name) : nullptr)) {
    label->SetText(text);
    label->SetConvert(convert);
  }
}

void Tablet::UpdateHistogramTab(const std::array<float, 4>& averages, const std::array<glm::vec4, 4>& colours) {
  for (size_t channel = 0; channel < averages.size(); ++channel) {
    const std::string text = TabletTexts::AverageIntensity(averages[channel], colours[channel]);
    // The convert flag is true only for an empty text.
    SetLabel("AverageIntenText_" + std::to_string(channel), text, text.empty());
  }
}

void Tablet::ShowHistogramContent(std::vector<glm::vec4> values, const glm::mat4& colours) {
  GUIElement* content = m_gui ? m_gui->FindChild("HistogramContent") : nullptr;
  auto* histogram = dynamic_cast<Histogram*>(content != nullptr ? content->FindChild("Histogram") : nullptr);
  if (histogram == nullptr) return;
  histogram->SetColorMatrix(colours);
  // The vector arrives by value and is moved on, so a caller that moves it in avoids copying the
  // bins.
  histogram->SetBins(std::move(values));
}

void Tablet::UpdateColocalizationTab(float first, float second) {
  SetLabel("coloc_result_1", TabletTexts::Colocalization(first, false), true);
  SetLabel("coloc_result_2", TabletTexts::Colocalization(second, true), true);
}

void Tablet::UpdatePorosityTab(float fraction) { SetLabel("PorosityText", TabletTexts::Porosity(fraction), true); }

MenuViewIntersection Tablet::GetIntersection(const NQ::VR::IControllerPtr& controller) const {
  if (controller == nullptr || !m_box) return TabletScreen::Miss();
  const NQ::VRWorldTransform* world = m_core->GetVRWorldTransform();
  glm::vec3 origin = controller->GetTipPosition();
  glm::mat4 aim = controller->GetPointerMatrix();
  // The controller's pose is carried through the world transform before the test, as the box is
  // given by its world matrix. Without a transform the pose is used as it is.
  if (world != nullptr) {
    origin = world->TransformPoint(origin);
    aim = world->RotateMatrix(aim);
  }
  // The pointer looks along the negative z axis of its matrix: an identity matrix aims at (0, 0,
  // -1). Normalizing makes the hit's ray parameter a true distance.
  const glm::vec3 direction = glm::normalize(-glm::vec3(aim[2]));
  return TabletScreen::Intersect(origin, direction, m_box->GetWorldTransform(), m_box->GetScale(),
                                 controller->GetHandFlag() != 0);
}

void Tablet::PublishButton(bool pressed, int cursor) const {
  NQ::EventManager* events = m_core->GetEventManager();
  if (events == nullptr) return;
  NQ::BasicEvents::GUICursorButton button;
  button.pressed = pressed;
  button.cursor = cursor;
  events->Publish(button, kEventCategory);
}

void Tablet::CursorDown(const MenuViewIntersection& hit) {
  PublishButton(true, hit.id);
  // From here on only moves with this cursor id draw, while the other hand can still move its own
  // cursor over the widgets.
  m_drawingController = hit.id;
}

void Tablet::CursorUp(const MenuViewIntersection& hit) {
  PublishButton(false, hit.id);
  // Forgetting the last point ends the stroke; otherwise the next press would be joined to this
  // one by a line across the board.
  m_lastPoint = glm::ivec2(kNoPoint);
  m_drawingController = -1;
}

bool Tablet::HoldsPressOf(const NQ::VR::IControllerPtr& controller) const {
  // With no press held the stored id is -1, which matches neither hand, whose cursors are 0 and 1.
  return controller != nullptr && m_drawingController == TabletScreen::CursorOf(controller->GetHandFlag() != 0);
}

void Tablet::ReleasePressOf(const NQ::VR::IControllerPtr& controller) {
  if (!HoldsPressOf(controller)) return;
  // CursorUp reads nothing but the id, so a miss that carries the held cursor is enough to end the
  // press when the ray no longer meets the screen.
  MenuViewIntersection release = TabletScreen::Miss();
  release.id = m_drawingController;
  CursorUp(release);
}

void Tablet::CursorMove(const MenuViewIntersection& hit) {
  // A miss carries a large negative distance and stops here. The id test protects the two-element
  // m_cursors, and the height test protects the division below, since the size is zero before
  // Init.
  if (hit.distance <= 0.0f || (hit.id != 0 && hit.id != 1) || m_screenSize.y <= 0) return;
  const float aspect = static_cast<float>(m_screenSize.x) / static_cast<float>(m_screenSize.y);
  // The GUI's x runs from -aspect to aspect and its y from -1 to 1. On a 780 by 520 screen the
  // aspect is 1.5, so a hit at x = 0.5 becomes 0.75.
  const glm::vec2 position(aspect * hit.normalizedPosition.x, hit.normalizedPosition.y);
  if (NQ::EventManager* events = m_core->GetEventManager()) {
    NQ::BasicEvents::GUICursorMove move;
    move.x = position.x;
    move.y = position.y;
    move.cursor = hit.id;
    events->Publish(move, kEventCategory);
  }
  m_cursors[static_cast<size_t>(hit.id)] = position;
  // The hit itself is passed on, not the position scaled by the aspect, because DrawSegment works
  // from the normalized coordinates.
  if (m_currentTab == kTabletTabNames[kWhiteboardTab] && hit.id == m_drawingController) DrawSegment(hit);
}

// Inside a room the user's avatar colour marks the stroke.
glm::ivec4 Tablet::StrokeColour() const {
  const MultiplayerClient* client = m_core->GetMultiplayerClient();
  // Paused counts here but not in DrawSegment, so a paused client draws in its avatar colour on
  // the local board only.
  if (client != nullptr && (client->IsActiveState() || client->GetState() == MultiplayerClient::Paused)) {
    // The value is packed as alpha, red, green, blue from the top byte down: 0xFF336699 gives (51,
    // 102, 153, 255). The stored alpha is dropped and the stroke is opaque.
    const auto argb = static_cast<uint32_t>(ConfigManager::GetIntVariable("avatarColorARGB"));
    return {static_cast<int>((argb >> 16) & 0xFFu), static_cast<int>((argb >> 8) & 0xFFu),
            static_cast<int>(argb & 0xFFu), 255};
  }
  // The cast cuts off the fraction, so a component of 0.5 becomes 127.
  return glm::ivec4(TabletColourVariable("AccentSolid") * 255.0f);
}

void Tablet::DrawSegment(const MenuViewIntersection& hit) {
  StateRecords::WhiteboardStroke stroke;
  stroke.second = TabletScreen::WhiteboardPixel(hit.normalizedPosition, m_whiteboardSize, m_screenSize.y);
  // The first move after a press has no predecessor, so both ends are the same and the segment is
  // a dot. Moves over pixels (10, 10) and (14, 12) give the dot at (10, 10), then the segment from
  // there to (14, 12).
  stroke.first = m_lastPoint.x == kNoPoint ? stroke.second : m_lastPoint;
  stroke.color = StrokeColour();
  stroke.width = kTabletStrokeRadius;
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  if (client != nullptr && client->GetState() == MultiplayerClient::Connected) {
    // Not painted here as well, since the stroke comes back through the world state and
    // PaintRoomStrokes paints it then.
    client->UpdateWhiteboardStrokes(stroke);
  } else {
    RunWhiteboardPass(&stroke);
  }
  // Kept for sent strokes too, so that the next segment starts where this one ended in either
  // mode.
  m_lastPoint = stroke.second;
}

void Tablet::ClearWhiteboard() { RunWhiteboardPass(nullptr); }

// One segment, or with no stroke a clear, over every pixel.
void Tablet::RunWhiteboardPass(const StateRecords::WhiteboardStroke* stroke) {
  const NQ::TexturePtr board = GetWhiteboardTexture();
  if (board == nullptr || m_whiteboardShader == nullptr) return;
  // The format must suit the shader's image declaration: four unsigned 8-bit integers, which is
  // why stroke colours are integers from 0 to 255.
  glBindImageTexture(kWhiteboardImageUnit, board->GetId(), 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA8UI);
  NQ::Shader& shader = *m_whiteboardShader;
  shader.Use();
  if (stroke != nullptr) {
    TabletSetIntPair(shader, "u_lineSegmentPoint1", stroke->first);
    TabletSetIntPair(shader, "u_lineSegmentPoint2", stroke->second);
    if (const GLint at = shader.GetUniformLocation("u_radius").location; at != -1) glUniform1f(at, stroke->width);
    if (const GLint at = shader.GetUniformLocation("u_color").location; at != -1) {
      glUniform4i(at, stroke->color.r, stroke->color.g, stroke->color.b, stroke->color.a);
    }
  }
  // Written on every pass because a program keeps its uniforms between dispatches; after a clear,
  // the next stroke would otherwise clear again.
  TabletSetInt(shader, "u_clear", stroke == nullptr ? 1 : 0);
  // Counts groups, not pixels: a board of 1024 by 512 takes 256 by 128 groups of 4 by 4.
  glDispatchCompute(static_cast<GLuint>(m_whiteboardSize.x / kWhiteboardGroup),
                    static_cast<GLuint>(m_whiteboardSize.y / kWhiteboardGroup), 1);
  // Passes can follow one another directly in PaintRoomStrokes. The barrier makes this pass's
  // image writes visible to the next one's reads, so overlapping strokes build up.
  glMemoryBarrier(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT);
}

void Tablet::Update(float dt) {
  if (!m_gui) return;
  ColourTabButtons();
  GUIViewport viewport;
  viewport.aspect = m_screenSize.y > 0 ? static_cast<float>(m_screenSize.x) / static_cast<float>(m_screenSize.y) : 1.0f;
  viewport.widthPx = m_screenSize.x;
  viewport.heightPx = m_screenSize.y;
  // A point is 1/72 inch: at 72 dots per inch a pixel is 1 point, at 144 it is 0.5.
  viewport.pointsPerPixelX = 72.0f / static_cast<float>(m_dpi.x);
  viewport.pointsPerPixelY = 72.0f / static_cast<float>(m_dpi.y);
  m_gui->Layout(viewport, dt, true);
  // SetIsEnabled changes only the tablet's own flag; the box takes it over here, at the next
  // update.
  if (m_box) m_box->m_enabled = m_enabled;
  // Room strokes, the room's clear request and the TV picture are handled only while the
  // whiteboard tab is open.
  if (m_currentTab != kTabletTabNames[kWhiteboardTab]) return;
  // Painted before mirroring, so that the TV gets this frame's strokes.
  PaintRoomStrokes();
  MirrorWhiteboardOnTV();
}

// Runs each frame over all tabs, so the tab left behind turns transparent without OpenTab having
// to know which one it was.
void Tablet::ColourTabButtons() const {
  for (int tab = 0; tab < kTabletTabCount; ++tab) {
    TabletSetProxyColour(m_gui->FindChild(std::string(kTabletTabNames[tab]) + "Tab"),
                         TabletColourVariable(tab == m_activeTab ? "Background" : "Transparent"));
  }
}

void Tablet::PaintRoomStrokes() {
  MultiplayerClient* client = m_core->GetMultiplayerClient();
  StateSync::WorldState* world = m_core->GetWorldState();
  if (client == nullptr || world == nullptr || client->GetState() != MultiplayerClient::Connected) return;
  std::vector<StateRecords::WhiteboardStroke> strokes;
  world->GetStateBuffer().ReadSection(StateBuffer::WhiteboardStrokes, strokes);
  for (const StateRecords::WhiteboardStroke& stroke : strokes) RunWhiteboardPass(&stroke);
  // Tested after the strokes are painted, so a clear also wipes those read in the same frame. The
  // flag is then sent back as false; while it stays set, the board would be wiped again on each
  // update.
  if (world->GetField<uint8_t>(StateSync::GlobalStateRecord::ShouldClearWhiteboard) != 0) {
    ClearWhiteboard();
    client->UpdateShouldClearWhiteboard(false);
  }
}

// GL rows run from the bottom, the TV's from the top.
void Tablet::MirrorWhiteboardOnTV() {
  const NQ::TexturePtr board = GetWhiteboardTexture();
  if (board == nullptr || m_whiteboardCopy.GetData() == nullptr) return;
  const auto rowBytes = static_cast<size_t>(m_whiteboardSize.x) * 4;
  const size_t bytes = rowBytes * static_cast<size_t>(m_whiteboardSize.y);
  // Read back before the room is looked up, so GetWhiteboardCopy stays current even without a
  // room.
  glGetTextureImage(board->GetId(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes),
                    m_whiteboardCopy.GetData());
  RoomManager* room = m_core->GetRoom();
  if (room == nullptr) return;
  Raster mirrored = Raster::ConstructEmpty(m_whiteboardCopy);
  // On a board 256 rows high, row 0 of the mirrored picture comes from row 255 of the copy and row
  // 255 from row 0. The flip needs a second raster because m_whiteboardCopy keeps its rows from
  // the bottom.
  for (int row = 0; row < m_whiteboardSize.y; ++row) {
    std::memcpy(mirrored.GetData() + static_cast<size_t>(row) * rowBytes,
                m_whiteboardCopy.GetData() + static_cast<size_t>(m_whiteboardSize.y - 1 - row) * rowBytes, rowBytes);
  }
  room->ClearFrameBuffer();
  room->DisplayRaster(mirrored, false);
}

void Tablet::PreDrawGUI() {
  if (!m_enabled || !m_gui || !m_screen) return;
  glDisable(GL_CULL_FACE);
  GLint saved = 0;
  // The caller may itself be drawing into a framebuffer other than the default one, so its binding
  // is remembered and put back after the GUI pass.
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &saved);
  m_screen->Bind();
  glViewport(0, 0, m_screenSize.x, m_screenSize.y);
  glClear(GL_COLOR_BUFFER_BIT);
  TextEngine& text = TextEngine::GetInstance();
  // The text engine is a shared instance, so the tablet's size and resolution are set again before
  // each of its draws.
  text.SetScreenSize(m_screenSize);
  text.SetDPI(m_dpi.x, m_dpi.y);
  glm::mat4 squeeze(1.0f);
  // Takes the GUI's x range back to clip space: at 780 by 520 the factor is 2/3, which brings 1.5
  // to 1.
  squeeze[0][0] = static_cast<float>(m_screenSize.y) / static_cast<float>(m_screenSize.x);
  m_gui->Draw(squeeze, true);
  // Comes after the GUI so that the cursors lie over the widgets.
  DrawCursors();
  text.Render();
  m_screen->Unbind();
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(saved));
  if (m_model == nullptr) return;
  if (NQ::SceneNode* screen = m_model->FindByName("Screen"); screen != nullptr && !screen->m_renderProxies.empty()) {
    SetProxyTexture(screen->m_renderProxies.front(), m_screen->GetColorTexture());
  }
  // front() of an empty vector is undefined, so a model without a local transform gets one first.
  if (m_model->m_localTransforms.empty()) m_model->m_localTransforms.emplace_back(1.0f);
  // The box is the source of the pose: moving it moves the model at the next PreDrawGUI. MarkDirty
  // must follow, as the matrix is written directly into the node.
  m_model->m_localTransforms.front() = m_box ? m_box->GetWorldTransform() : glm::mat4(1.0f);
  m_model->MarkDirty();
}

// A cursor shows in the frame after its move, once.
void Tablet::DrawCursors() {
  if (m_spriteShader == nullptr || m_cursorQuad == nullptr) return;
  const float squeeze = static_cast<float>(m_screenSize.y) / static_cast<float>(m_screenSize.x);
  NQ::Shader& program = *m_spriteShader;
  // A reference, because the loop resets each cursor once it is drawn.
  for (glm::vec2& cursor : m_cursors) {
    if (cursor == kTabletNoCursor) continue;
    program.Use();
    if (m_cursorTexture != nullptr) m_cursorTexture->Bind(0);
    // The columns are the x axis, the y axis and the position. At 780 by 520 squeeze is 2/3, so
    // the scale is 0.067 by 0.1, equal in pixels on both axes (26 and 26). A cursor at the right
    // edge, x = 1.5, lands at 0.945 x 2/3 x 1.5 = 0.945.
    const glm::mat3 sprite(glm::vec3(kTabletCursorSize * squeeze, 0.0f, 0.0f), glm::vec3(0.0f, kTabletCursorSize, 0.0f),
                           glm::vec3(kTabletCursorReach * squeeze * cursor.x, cursor.y, 1.0f));
    const glm::mat4 identity(1.0f);
    if (GLint at = program.m_standard[NQ::Shader::U_LOCAL_2D_TRANSFORM].location; at != -1) {
      glUniformMatrix3fv(at, 1, GL_FALSE, glm::value_ptr(sprite));
    }
    if (GLint at = program.m_standard[NQ::Shader::U_WVP].location; at != -1) {
      glUniformMatrix4fv(at, 1, GL_FALSE, glm::value_ptr(identity));
    }
    if (GLint at = program.m_standard[NQ::Shader::U_COLOR].location; at != -1) {
      glUniform4fv(at, 1, glm::value_ptr(kTabletCursorColour));
    }
    if (GLint at = program.m_standard[NQ::Shader::U_TEXTURE].location; at != -1) glUniform1i(at, 0);
    if (GLint at = program.m_standard[NQ::Shader::U_FOCUS].location; at != -1) glUniform1f(at, 0.0f);
    m_cursorQuad->Draw(&program);
    cursor = kTabletNoCursor;
  }
}

void Tablet::NonGUIDraw() {
  // Relies on PreDrawGUI for the pose and the screen texture; called for each eye, it leaves both
  // as they are.
  if (!m_enabled || m_model == nullptr || m_core->GetCamera() == nullptr) return;
  m_queue.AddNode(*m_model);
  m_queue.Draw(*m_core->GetCamera());
}
