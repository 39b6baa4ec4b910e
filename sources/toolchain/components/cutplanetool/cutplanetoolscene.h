#pragma once
// CutPlaneToolScene: the cut-plane tool's scene. Besides the controller
// model of the default scene it keeps the slab dial, a touchpad dial of
// 25 wrapping steps that turns only while the thumb is on the pad and slab
// clipping is on for the tool's hand (CutPlane reads its step each frame
// and narrows or widens the slab), and the 512 x 512 framebuffer that the
// raw-data patch is rendered into: a square of the volume's raw data in
// the blade's plane, in front of the controller.
//
// With slab clipping off the touches pass on to the rest of the tool.
// Ownership: owns the framebuffer (made by Init when a GL context is
// current). Thread: render thread only; RenderSlicePatch inside the frame
// that holds the GL context.
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "nqframework/nqrender/nqfbo.h"
#include "toolchain/components/defaulttoolscene.h"
#include "toolchain/components/toolhelpers.h"

class CutPlaneToolScene : public DefaultToolScene {
 public:
  static constexpr int kDialSteps = 25;
  static constexpr int kPatchPixels = 512;

  explicit CutPlaneToolScene(Tool* tool) : DefaultToolScene(tool) {}

  bool OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                     NQ::VR::IController::Button button) override;
  bool OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                       NQ::VR::IController::Button button) override;
  void Init(const pugi::xml_node& element) override;
  // Turns the dial one frame and remembers the step before.
  void Update(float seconds) override;

  int GetDialStep() const { return m_currentStep; }
  int GetPreviousDialStep() const { return m_previousStep; }
  const TouchpadDial& GetDial() const { return m_dial; }

  // Renders the patch of size `patchSize` (world units) centred on
  // `centre` (project frame) and oriented by `frame` (its square is local
  // x and z from -0.5 to 0.5) into the framebuffer and queues it on the
  // current project's data slice renderer. The GL framebuffer bindings
  // are those before the call afterwards.
  void RenderSlicePatch(const glm::vec3& centre, const glm::mat4& frame, float patchSize);
  NQ::FBO& GetPatchTarget() { return m_patchTarget; }

 private:
  bool SlabClippingOn() const;

  TouchpadDial m_dial;
  NQ::FBO m_patchTarget;
  int m_currentStep = 0;
  int m_previousStep = 0;
};
