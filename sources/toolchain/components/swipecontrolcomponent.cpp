/*
 * Picks one of two handlers by controller kind and passes the tool's input to it. Both handlers
 * are built with the component and live as long as it does, so a switch only repoints m_active,
 * which owns nothing. Update makes the choice, so button events that arrive before a handler has
 * been chosen return false.
 */
#include "toolchain/components/swipecontrolcomponent.h"

#include "nqframework/nqvr/vrbackend.h"
#include "toolchain/componenttypeid.h"
#include "toolchain/components/thumbstickswipehandler.h"
#include "toolchain/components/touchpadswipehandler.h"
#include "toolchain/tool.h"
#include "toolchain/toolchain.h"

int SwipeControlComponent::TypeId() { return ComponentTypeIdOf<SwipeControlComponent>(); }

SwipeControlComponent::SwipeControlComponent(Tool* tool)
    : ToolComponent(tool),
      m_thumbstick(std::make_unique<ThumbstickSwipeHandler>(tool)),
      m_touchpad(std::make_unique<TouchpadSwipeHandler>(tool)) {}

// Defined here, where the handler types are complete: the header only declares them, and
// unique_ptr needs the full type to delete one.
SwipeControlComponent::~SwipeControlComponent() = default;

bool SwipeControlComponent::OnButtonPress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  return m_active != nullptr && m_active->OnButtonPress(std::move(controller), std::move(other), button);
}

bool SwipeControlComponent::OnButtonUnpress(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                            NQ::VR::IController::Button button) {
  return m_active != nullptr && m_active->OnButtonUnpress(std::move(controller), std::move(other), button);
}

bool SwipeControlComponent::OnButtonTouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                          NQ::VR::IController::Button button) {
  return m_active != nullptr && m_active->OnButtonTouch(std::move(controller), std::move(other), button);
}

bool SwipeControlComponent::OnButtonUntouch(NQ::VR::IControllerPtr controller, NQ::VR::IControllerPtr other,
                                            NQ::VR::IController::Button button) {
  return m_active != nullptr && m_active->OnButtonUntouch(std::move(controller), std::move(other), button);
}

void SwipeControlComponent::Update(float seconds) {
  const std::shared_ptr<Toolchain> toolchain = GetTool()->GetOwner().lock();
  NQ::VRBackend* const backend = toolchain ? toolchain->GetBackend() : nullptr;
  // A non-null back end implies a live toolchain, so IsHeadMounted is not called through a null
  // pointer. After this return the handler chosen earlier stays active and still receives button
  // events, but no updates.
  if (backend == nullptr || !toolchain->IsHeadMounted()) return;
  const int32_t kind = backend->GetControllerModel();
  // The choice is made only when the kind changes. The stored kind starts as kNoModel, so a back
  // end that reports kNoModel from the start leaves m_active null.
  if (kind != m_controllerKind) {
    m_controllerKind = kind;
    const bool thumbstick = kind == NQ::VR::kOculus || kind == NQ::VR::kWindowsMR;
    m_active = thumbstick ? static_cast<SwipeHandler*>(m_thumbstick.get()) : m_touchpad.get();
  }
  // A back end that names no controller kind (the desktop's) leaves no
  // gesture to follow.
  if (m_active != nullptr) m_active->Update(seconds);
}

bool SwipeControlComponent::IsThumbstickActive() const { return m_active != nullptr && m_active->IsThumbstick(); }

void SwipeControlComponent::NotifyHandler() {
  if (m_active != nullptr) m_active->Suppress();
}
