#pragma once
// DefaultToolScene: the scene every tool uses to show the controller it sits
// on. It reads the controller model description from the tool definition
// (ControllerModelDescription), loads the model file of the connected
// controller kind and hand (the toolchain's back end's controller model;
// the Oculus file without a back end), animates the moving parts from the
// live controller (an axis part by the axis' values, a button part fully
// while the button is pressed), shows the finger marker "track_pip_group1"
// while the touchpad is touched (never consuming the touch) and, while
// highlighted, draws the "body_highlight" node again in a glowing colour
// over everything.
//
// A model file that cannot be loaded, or loading without a material factory
// (no GL context), leaves the scene without a model: it draws nothing. A
// file that fails is logged once per process.
//
// Tool-specific scenes derive from it and keep what they do not replace.
// Ownership: owns the model tree and its highlight queue; the highlight
// program belongs to the shader manager. Thread: render thread only.
#include <memory>
#include <string>

#include "nqframework/nqscene/nqrenderqueue.h"
#include "toolchain/components/controllermodeldescription.h"
#include "toolchain/toolscene.h"

namespace NQ {
class Shader;
}

class DefaultToolScene : public ToolScene {
 public:
  static constexpr const char* kTrackPipNode = "track_pip_group1";
  static constexpr const char* kBodyHighlightNode = "body_highlight";
  static constexpr const char* kIndicatorNode = "indicator";

  explicit DefaultToolScene(Tool* tool) : ToolScene(tool) {}

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  // Reads the description from the element's `handlePrimary` child.
  void Init(const pugi::xml_node& element) override;
  bool IsHidden() const override;
  bool IsUnavailable() const override;

  void LoadControllerModel(bool isRight) override;
  void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera) override;
  std::shared_ptr<NQ::SceneNode> GetControllerModel() const override { return m_description.model; }
  void SetHighlighted(bool highlighted) override { m_description.highlighted = highlighted; }
  bool IsHighlighted() const override { return m_description.highlighted; }
  void SetShowIndicator(bool show) override { m_showIndicator = show; }
  bool IsIndicatorShown() const override { return m_showIndicator; }
  // True when the left Oculus file's name contains "trace".
  bool HasTraceModel() const override;
  void Draw(const ControllerModelDescription& model, NQ::VR::IControllerPtr controller, NQ::RenderQueue& queue,
            const NQ::Camera& camera) override;
  void DrawControllerModel(const ControllerModelDescription& model, NQ::RenderQueue& queue,
                           NQ::VR::IControllerPtr controller) override;
  void SetTouchpadTouched(NQ::VR::IControllerPtr controller, bool touched) override;
  void DrawHighlight(const NQ::Camera& camera) override;

  // The model file of a controller kind (NQ::VR::ControllerModel) and hand,
  // and the name of the plane node that kind hides.
  std::string ChooseModelFile(int kind, bool isRight) const;
  static const char* PlaneNodeToHide(int kind);
  const ControllerModelDescription& GetDescription() const { return m_description; }
  // The file the last LoadControllerModel chose (loaded or not).
  const std::string& GetChosenFile() const { return m_chosenFile; }

 protected:
  ControllerModelDescription& MutableDescription() { return m_description; }

 private:
  // The toolchain's back end's controller kind; "other" without one.
  int CurrentControllerKind() const;
  // Resolves the parts and hides what the description and kind hide.
  void PrepareModel(int kind);
  static void PoseMovingPart(MovingPart& part, NQ::VR::IController& controller);

  ControllerModelDescription m_description;
  NQ::RenderQueue m_highlightQueue;
  NQ::Shader* m_highlightShader = nullptr;
  std::string m_chosenFile;
  bool m_showIndicator = false;
  bool m_drawHighlight = false;
};
