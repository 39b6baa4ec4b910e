#pragma once
// ControllerLabel: the floating labels and icons on each hand's controller
// buttons. Init loads the constants file and the two-line label template;
// Update, once per frame for each hand with its active tool, decides what
// that hand shows and queues it on the Core's geometry renderer:
//
//   - while the hand's radial view shows: the nine direction labels, taken
//     from the tool's radial menu;
//   - otherwise, with "showButtonLabels" on: Oculus controllers two-line
//     action labels (rendered once into a 400 x 88 texture and cached per
//     hand until the hand's tool changes), every other kind one-line text
//     labels with a faint leader line;
//   - always (labels on or off): the "menu" icon, the "mic" icon on the
//     left hand under the Oculus runtime, and the tool's own icon on the
//     face button of Oculus, Reverb and other controllers.
//
// A key-frame capture (of a video or of its preview) hides everything. A
// missing icon or corner constant skips that icon or label, and a template
// without "Action" or "Description" draws no two-line labels; each is
// logged once per key.
//
// Rendering a label puts back the framebuffer binding, the viewport, face
// culling, blending and the text engine's screen size and DPI.
//
// Thread: render thread only.
#include <map>
#include <memory>
#include <set>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "nqframework/nqtexture/nqtexture.h"
#include "nqframework/nqvr/vrcontroller.h"
#include "toolchain/controllerlabelconstants.h"

class Core;
class GUIElement;
class Tool;

class ControllerLabel {
 public:
  static constexpr int kLabelWidth = 400;
  static constexpr int kLabelHeight = 88;

  explicit ControllerLabel(Core* core);
  ~ControllerLabel();
  ControllerLabel(const ControllerLabel&) = delete;
  ControllerLabel& operator=(const ControllerLabel&) = delete;

  // Loads the template, the framebuffer (with a GL context) and the
  // constants file; a missing file leaves everything empty.
  void Init();
  // Loads the constants from a parsed document's root instead of the file.
  void LoadConstants(const pugi::xml_node& constants);
  void Update(const NQ::VR::IControllerPtr& controller, const Tool& tool);

  void DrawButtonIcon(const NQ::VR::IControllerPtr& controller, const Tool& tool, const std::string& button);
  void DrawActionLabel(const NQ::VR::IControllerPtr& controller, const Tool& tool, const std::string& button,
                       int state, int second);
  void DrawTextLabel(const NQ::VR::IControllerPtr& controller, const Tool& tool, const std::string& button,
                     bool leaderLine, int digit);

  const ControllerLabelConstants& GetConstants() const { return m_constants; }
  size_t GetCacheSize(bool right) const { return m_cache[right ? 1 : 0].size(); }

 private:
  int ControllerKind(const Tool& tool) const;
  int VRSelectorState() const;
  bool IsCapturingKeyFrames() const;
  void DrawLabels(const NQ::VR::IControllerPtr& controller, const Tool& tool);
  void DrawActionLabels(const NQ::VR::IControllerPtr& controller, const Tool& tool);
  void DrawIcons(const NQ::VR::IControllerPtr& controller, const Tool& tool);
  glm::vec3 ToWorld(const NQ::VR::IControllerPtr& controller, const glm::vec4& offset) const;
  const glm::vec4* RequireConstant(const std::string& key);
  NQ::TexturePtr RenderActionLabel(bool leftSide, const std::string& action, const std::string& description);
  std::string RadialLabel(const Tool& tool, const std::string& direction) const;
  bool IsTeleportHidden(bool right) const;

  Core* const m_core;
  int m_fontIndex = -1;
  ControllerLabelConstants m_constants;
  std::unique_ptr<GUIElement> m_template;
  std::unique_ptr<NQ::FBO> m_frameBuffer;
  // Index 0 left hand, 1 right hand.
  std::map<std::string, NQ::TexturePtr> m_cache[2];
  const Tool* m_cacheTool[2] = {nullptr, nullptr};
  std::set<std::string> m_loggedMissing;
};
