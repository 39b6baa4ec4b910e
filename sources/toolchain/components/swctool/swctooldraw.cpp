// The tracing tool's per-frame drawing: the highlights of the hovered node
// and of a path's start, the cursor of the mode, the helper graph's
// progress and result, and assisted tracing, which renders the 512 x 512
// patch ahead of the controller, reads the chosen channel back and puts
// the cursor on the brightest structure with its estimated radius.
#include <cmath>
#include <string>

#include <epoxy/gl.h>
#include <glm/geometric.hpp>

#include "configsettings/configmanager.h"
#include "core.h"
#include "foundation/voxels/octreedriver/octreedriver.h"
#include "geometryrenderer/dataslicerenderer.h"
#include "geometryrenderer/geometryrenderer.h"
#include "geometryrenderer/usergeometry/cross.h"
#include "geometryrenderer/usergeometry/usergeometrysync.h"
#include "misc/colorpalette.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "projects/voxelproject/voxelproject.h"
#include "scene/hud.h"
#include "swcmanager/swcmanager.h"
#include "toolchain/components/swctool/assistedestimate.h"
#include "toolchain/components/swctool/swctoolgeometry.h"
#include "toolchain/components/swctool/swctoollogic.h"
#include "toolchain/components/toolhelpers.h"
#include "toolchain/tool.h"

namespace {

using SWCDrawButton = NQ::VR::IController::Button;

const glm::ivec4 kSWCHighlightColour(9, 255, 0, 200);
const glm::ivec4 kSWCCursorColour(0, 0, 255, 200);
const glm::ivec4 kSWCDialCursorColour(100, 0, 0, 200);
const glm::ivec4 kSWCEstimateColour(255, 0, 0, 200);
const glm::ivec4 kSWCShollCursorColour(50, 50, 120, 127);
const glm::ivec4 kSWCLinkCrossColour(0, 0, 255, 127);
const glm::ivec4 kSWCLinkPathCrossColour(0, 255, 0, 127);
const glm::ivec4 kSWCDeleteCrossColour(255, 0, 0, 127);
constexpr float kSWCMinimumHighlight = 0.002f;
constexpr float kSWCLineSize = 0.001f;
constexpr float kSWCEditTypeCursor = 0.01f;
constexpr float kSWCShollCursor = 0.0025f;
constexpr float kSWCCrossHalfLength = 0.01f;
constexpr float kSWCCrossSize = 0.001f;
constexpr float kSWCCylinderLength = 0.01f;

// Channel 0 means assisted tracing is off, so red serves channel 1 and also any value outside
// 2..4.
GLenum SWCChannelFormat(int channel) {
  switch (channel) {
    case 2:
      return GL_GREEN;
    case 3:
      return GL_BLUE;
    case 4:
      return GL_ALPHA;
    default:
      return GL_RED;
  }
}

}  // namespace


std::string SWCToolLogic::GraphMessage(uint64_t connections, int64_t nodes) {
  return "Calculation complete. Found " + std::to_string(connections) + " connections between " +
         std::to_string(nodes) + " nodes.";
}

// Runs from Update, after the hover search and before the mode's own step, so the highlights show
// the node found in this frame. The geometry renderer is checked here because DrawHighlights
// dereferences it.
void SWCToolLogic::Draw(const NQ::VR::IControllerPtr& controller) {
  Core* const core = GetTool()->GetCore();
  if (core == nullptr || IsKeyFrameCapture(core)) return;
  VoxelProject* const project = CurrentProject();
  SWCManager* const manager = project != nullptr ? project->GetSWCManager() : nullptr;
  if (manager == nullptr) return;
  const SWCToolGeometry geometry(*project);
  const bool skeletonOnly = m_mode != SWCToolMode::Link && m_mode != SWCToolMode::LinkPath;
  if (core->GetGeometryRenderer() != nullptr) DrawHighlights(geometry, *manager, skeletonOnly);
  DrawCursor(controller, *project, geometry);
  DrawGraphMessages(controller, *manager);
}

void SWCToolLogic::DrawHighlights(const SWCToolGeometry& geometry, SWCManager& manager, bool skeletonOnly) {
  GeometryRenderer& renderer = *GetTool()->GetCore()->GetGeometryRenderer();
  for (const int64_t node : {m_hoveredNode, m_pathStartMarker}) {
    if (node == -1) continue;
    // The vertex comes as (radius, x, y, z). In the linking modes the ids belong to helper nodes,
    // which is why skeletonOnly is passed along.
    const glm::vec4 vertex = manager.GetVertex(node, skeletonOnly);
    // Twice the node's radius, with a floor that keeps thin nodes visible: a radius of 0.0004 m
    // gives 0.0008 and is drawn at 0.002.
    const float size = std::max(geometry.SkeletonToWorldRadius(2.0f * vertex.x), kSWCMinimumHighlight);
    renderer.AddVertex(geometry.ProjectToWorld(glm::vec3(vertex.y, vertex.z, vertex.w)), size, kSWCHighlightColour);
    renderer.EndSpheres();
  }
}

// Modes without a case, such as Hover and Move, get no cursor. In Trace and Idle with a channel
// chosen this also runs the estimate, so the call changes m_assistedTarget and m_cursorRadius,
// which the next trigger press uses.
void SWCToolLogic::DrawCursor(const NQ::VR::IControllerPtr& controller, VoxelProject& project,
                              const SWCToolGeometry& geometry) {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  UserGeometrySync* const sync = core->GetUserGeometrySync();
  const glm::vec3 tip = GetControllerTipPositionInProject(controller);
  const glm::vec3 world = geometry.ProjectToWorld(tip);
  const int channel = AssistedChannel();
  const glm::ivec4 colour = m_dialTouched ? kSWCDialCursorColour : kSWCCursorColour;
  switch (m_mode) {
    case SWCToolMode::Trace:
      // The line joins the trace's last node to the place for the next point; the case then falls
      // through to draw the cursor itself.
      if (renderer != nullptr && m_currentNode != -1) {
        const glm::vec4 current = project.GetSWCManager()->GetVertex(m_currentNode, true);
        renderer->AddVertex(geometry.ProjectToWorld(glm::vec3(current.y, current.z, current.w)), kSWCLineSize, colour);
        renderer->AddVertex(geometry.ProjectToWorld(channel != 0 ? m_assistedTarget : tip), kSWCLineSize, colour);
        renderer->EndLines();
      }
      [[fallthrough]];
    case SWCToolMode::Idle:
      if (channel == 0) {
        DrawManualCursor(controller, geometry, tip);
        return;
      }
      // Replaces the dial's radius set earlier in the frame. If no patch could be read, that
      // radius and the former target remain and are drawn.
      RunAssistedEstimate(project, geometry, tip);
      // A failed estimate has no size to draw.
      if (renderer == nullptr || !std::isfinite(m_cursorRadius)) return;
      renderer->AddVertex(geometry.ProjectToWorld(m_assistedTarget), m_cursorRadius, kSWCEstimateColour);
      renderer->EndSpheres();
      return;
    case SWCToolMode::EditType:
      if (renderer == nullptr) return;
      renderer->AddVertex(world, kSWCEditTypeCursor, glm::ivec4(GetVec4Color(m_nodeType)));
      renderer->EndSpheres();
      return;
    case SWCToolMode::Sholl:
      if (renderer == nullptr || IsButtonPressed(controller, SWCDrawButton::Trigger)) return;
      renderer->AddVertex(world, kSWCShollCursor, kSWCShollCursorColour);
      renderer->EndSpheres();
      return;
    case SWCToolMode::Link:
    case SWCToolMode::LinkPath:
    case SWCToolMode::Delete: {
      if (m_mode == SWCToolMode::LinkPath && IsPathNotFound() && core->GetHUD() != nullptr)
        core->GetHUD()->ShowText("Path not found", kPathNotFoundMs, true);
      if (renderer == nullptr || sync == nullptr) return;
      const glm::ivec4 cross = m_mode == SWCToolMode::Link       ? kSWCLinkCrossColour
                               : m_mode == SWCToolMode::LinkPath ? kSWCLinkPathCrossColour
                                                                 : kSWCDeleteCrossColour;
      AddCross(*renderer, *sync, world, kSWCCrossHalfLength, kSWCCrossSize, cross);
      return;
    }
    default:
      return;
  }
}

void SWCToolLogic::DrawManualCursor(const NQ::VR::IControllerPtr& controller, const SWCToolGeometry& geometry,
                                    const glm::vec3& tip) {
  Core* const core = GetTool()->GetCore();
  GeometryRenderer* const renderer = core->GetGeometryRenderer();
  if (renderer == nullptr || !std::isfinite(m_cursorRadius)) return;
  const glm::ivec4 colour = m_dialTouched ? kSWCDialCursorColour : kSWCCursorColour;
  renderer->AddVertex(geometry.ProjectToWorld(tip), m_cursorRadius, colour);
  if (UserGeometrySync* const sync = core->GetUserGeometrySync()) sync->EndSpheres();
  if (!ConfigManager::GetBoolVariable("cylinderPreviewSWC")) {
    renderer->EndSpheres();
    return;
  }
  const glm::vec3 axis(GetControllerWorldMatrix(controller)[1]);
  // The tip vertex added above is the cylinder's first end and this one, further along the
  // controller's Y axis, its second. That is why the renderer gets no EndSpheres call when the
  // preview is on.
  renderer->AddVertex(GetControllerTipPosition(controller) + kSWCCylinderLength * axis, m_cursorRadius, colour);
  renderer->EndCylinders();
}

// Shows progress while the graph job runs and its result afterwards. The job stores the count
// before it clears m_graphComputing, so a frame that sees the flag down also sees the new count.
void SWCToolLogic::DrawGraphMessages(const NQ::VR::IControllerPtr& controller, SWCManager& manager) {
  HUD* const hud = GetTool()->GetCore()->GetHUD();
  if (m_graphComputing.load()) {
    if (hud == nullptr) return;
    hud->ShowProgressBar();
    hud->SetProgressValue(m_graphNodeCount > 0 ? static_cast<float>(manager.GetNumberOfNodesCalculated()) /
                                                     static_cast<float>(m_graphNodeCount)
                                               : 0.0f);
    return;
  }
  if (m_connectionsFound.load() == 0) return;
  // Taking the count and leaving 0 in its place makes the message and the pulse appear once per
  // graph.
  const uint64_t connections = m_connectionsFound.exchange(0);
  if (hud != nullptr) {
    hud->HideProgressBar();
    hud->ShowText(GraphMessage(connections, manager.GetHelperNodeCount()), kGraphMessageMs, true);
  }
  if (controller) controller->SetHapticPulse(1.0f, 0);
}

// RenderPatch fills m_patchFramebuffer, ReadPatchChannel copies one channel to memory, and
// TakePatch turns it into a target and a radius. If either of the first two fails, the target and
// radius stay as they were.
void SWCToolLogic::RunAssistedEstimate(VoxelProject& project, const SWCToolGeometry& geometry, const glm::vec3& tip) {
  if (!RenderPatch(project, geometry, tip)) return;
  if (const uint8_t* const pixels = ReadPatchChannel(m_patchFramebuffer, AssistedChannel())) TakePatch(pixels);
}

// The result points into the shared workspace's read-back buffer and holds only until that buffer
// is requested again.
const uint8_t* SWCToolLogic::ReadPatchChannel(const NQ::FBO& framebuffer, int channel) {
  const NQ::TexturePtr& texture = framebuffer.GetColorTexture();
  if (!texture) return nullptr;
  glBindTexture(GL_TEXTURE_2D, texture->GetId());
  GLint width = 0;
  GLint height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  // The sizes start at 0, so a texture without storage is refused here, before the estimate reads
  // kPatchPixels rows from it.
  if (width < kPatchPixels || height < kPatchPixels) return nullptr;
  std::vector<uint8_t>& bytes = AssistedEstimateWorkspace::Shared().ReadBackBuffer(width, height);
  // Must agree with the row padding in ReadBackBuffer, as a larger alignment could write past the
  // buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, SWCChannelFormat(channel), GL_UNSIGNED_BYTE, bytes.data());
  return bytes.data();
}

void SWCToolLogic::TakePatch(const uint8_t* pixels) {
  VoxelProject* const project = CurrentProject();
  if (project == nullptr) return;
  // The pixels may lie in the same workspace: the estimate writes only its histograms and weights,
  // not the read-back buffer.
  const AssistedEstimate estimate =
      EstimateAssistedTarget(pixels, kPatchPixels, AssistedEstimateWorkspace::Shared());
  ApplyEstimate(SWCToolGeometry(*project), GetControllerTipPositionInProject(GetTool()->GetController()),
                estimate.column, estimate.row, estimate.radius);
}

// Renders the square ahead of the controller into m_patchFramebuffer and queues it as a textured
// slice in the scene. The middle of its near edge is the tip, and it reaches `side` along the
// controller's -Z. False means no new pixels were rendered.
bool SWCToolLogic::RenderPatch(VoxelProject& project, const SWCToolGeometry& geometry, const glm::vec3& tip) {
  OctreeDriver* const octree = project.GetOctree();
  if (!m_patchReady || octree == nullptr || !m_patchFramebuffer.GetColorTexture()) return false;
  // PatchSize() is twice the square's side; ApplyEstimate must halve it too, or pixels would map
  // back to the wrong place.
  const float side = PatchSize() * 0.5f;
  const glm::mat4 pose = GetPatchFrameInProject(GetTool()->GetController());
  const glm::vec3 x(pose[0]);
  const glm::vec3 z(pose[2]);
  const std::shared_ptr<DataSliceRenderer> slices = project.GetDataSliceRenderer();
  if (slices) {
    slices->AddVertex(geometry.ProjectToWorld(tip - 0.5f * side * x), 0.0f, glm::ivec4(255));
    slices->AddVertex(geometry.ProjectToWorld(tip + 0.5f * side * x), 0.0f, glm::ivec4(255));
    slices->AddVertex(geometry.ProjectToWorld(tip - 0.5f * side * x - side * z), 0.0f, glm::ivec4(255));
  }
  // With w = 0 the pose only turns the offset; otherwise the controller's own position would be
  // added to the tip's.
  const auto at = [&](const glm::vec4& local) { return geometry.ProjectToWorld(tip + side * glm::vec3(pose * local)); };
  const glm::vec3 centre = at(glm::vec4(0.0f, 0.0f, -0.5f, 0.0f));
  const glm::vec3 far = at(glm::vec4(0.0f, 0.0f, -1.0f, 0.0f));
  const glm::vec3 right = at(glm::vec4(0.5f, 0.0f, -0.5f, 0.0f));
  const glm::vec3 above = at(glm::vec4(0.0f, 0.01f, -0.5f, 0.0f));
  // The columns are half the width, half the depth and a small step off the plane, around the
  // centre. The inverse therefore sends `right` to (1, 0, 0) and `far` to (0, 1, 0), so image rows
  // run from the tip outwards.
  const glm::mat4 frame(glm::vec4(right - centre, 0.0f), glm::vec4(far - centre, 0.0f),
                        glm::vec4(above - centre, 0.0f), glm::vec4(centre, 1.0f));
  GLint draw = 0;
  GLint read = 0;
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
  NQ::FBO* const rendered = octree->RenderSlice(glm::inverse(frame), glm::mat4(1.0f), true);
  if (rendered != nullptr) {
    rendered->BindRead();
    m_patchFramebuffer.BindDraw();
    glBlitFramebuffer(0, 0, kPatchPixels, kPatchPixels, 0, 0, kPatchPixels, kPatchPixels, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
  }
  // GL_FRAMEBUFFER sets the draw and read bindings together, so the saved read binding has to be
  // restored after it.
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(draw));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
  // The three corners queued above are closed here even when no slice was rendered; the
  // framebuffer then still holds the last patch.
  if (slices) {
    slices->SetSliceTexture(m_patchFramebuffer.GetColorTexture());
    slices->EndSlices();
  }
  return rendered != nullptr;
}

void SWCToolLogic::ApplyEstimate(const SWCToolGeometry& geometry, const glm::vec3& tip, int column, int row,
                                 float pixels) {
  const float side = PatchSize() * 0.5f;
  const glm::mat4 pose = GetPatchFrameInProject(GetTool()->GetController());
  const double patch = kPatchPixels;
  // Column 256 and row 128 of 512 give (0, 0, -0.25), a quarter of the side straight ahead of the
  // tip. Row 0 is the edge at the tip.
  const glm::vec4 offset(static_cast<float>(column / patch - 0.5), 0.0f, static_cast<float>(-row / patch), 0.0f);
  m_assistedTarget = tip + side * glm::vec3(pose * offset);
  const float e = pixels / static_cast<float>(kPatchPixels);
  // Sends (e, e, e) through the transforms and takes the length over sqrt(3), which under a
  // uniform scale is e times that scale. At scale 1, side 0.2 and 64 pixels, e is 0.125 and the
  // radius 0.025. A NaN estimate stays NaN, which the callers test for.
  const glm::vec3 q(geometry.model * pose * glm::vec4(e, e, e, 0.0f));
  const float third = 0.33333334f;
  m_cursorRadius = std::sqrt((side * q.x) * (side * q.x) * third + (side * q.y) * (side * q.y) * third +
                             (side * q.z) * (side * q.z) * third);
}
