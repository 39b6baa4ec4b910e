#pragma once
// ToolScene: the scene kind of tool component, which shows the controller
// a tool sits on. Every scene class shares ToolScene's type id, so a tool
// has one scene at most (a second replaces the first). The operations after
// the ToolComponent ones are the scene's own; here each does nothing (no
// model, not highlighted, no trace model). The default tool scene
// (components/defaulttoolscene.h) derives from it and is the base of the
// tools' scene classes.
//
// Unlike other components a scene is not hidden: the toolchain draws it and
// the tool's first-use set-up loads its controller model (Tool::SetUpScene).
//
// Ownership: the material factory is borrowed from the Core.
// Thread: render thread only.
#include <memory>

#include "toolchain/toolcomponent.h"

namespace NQ {
class Camera;
class IMaterialFactory;
class RenderQueue;
class SceneNode;
}  // namespace NQ

// What the default tool scene reads from the tool definition about the
// controller model it loads.
struct ControllerModelDescription;

class ToolScene : public ToolComponent {
 public:
  static int TypeId();

  explicit ToolScene(Tool* tool) : ToolComponent(tool) {}

  bool IsHidden() const override;

  // Loads the model of the connected controller for that hand.
  virtual void LoadControllerModel(bool isRight);
  // Queues the scene for this frame (the toolchain calls it once per hand).
  virtual void DrawQueue(NQ::RenderQueue& queue, const NQ::Camera& camera);
  // Root of the loaded controller model; empty before loading.
  virtual std::shared_ptr<NQ::SceneNode> GetControllerModel() const;
  // The glowing outline of the controller body.
  virtual void SetHighlighted(bool highlighted);
  virtual bool IsHighlighted() const;
  // The model's "indicator" node: a tool's logic shows it while a mode of
  // the tool runs.
  virtual void SetShowIndicator(bool show);
  virtual bool IsIndicatorShown() const;
  virtual bool HasTraceModel() const;
  virtual void Draw(const ControllerModelDescription& model, NQ::VR::IControllerPtr controller,
                    NQ::RenderQueue& queue, const NQ::Camera& camera);
  virtual void DrawControllerModel(const ControllerModelDescription& model, NQ::RenderQueue& queue,
                                   NQ::VR::IControllerPtr controller);
  virtual void SetTouchpadTouched(NQ::VR::IControllerPtr controller, bool touched);
  virtual void DrawHighlight(const NQ::Camera& camera);

  // The factory the controller model is loaded with; set by the tool's
  // first-use set-up (null without a GL context).
  void SetMaterialFactory(NQ::IMaterialFactory* factory) { m_materialFactory = factory; }
  NQ::IMaterialFactory* GetMaterialFactory() const { return m_materialFactory; }

 private:
  NQ::IMaterialFactory* m_materialFactory = nullptr;
};
