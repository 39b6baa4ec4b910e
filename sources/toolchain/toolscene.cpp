/*
 * Gives the scene component neutral defaults: setters discard their argument, queries answer false
 * or an empty pointer, and drawing queues nothing. No state links a setter to its query here, so a
 * derived scene has to override both.
 */
#include "toolchain/toolscene.h"

#include "toolchain/componenttypeid.h"

int ToolScene::TypeId() { return ComponentTypeIdOf<ToolScene>(); }

bool ToolScene::IsHidden() const { return false; }

void ToolScene::LoadControllerModel(bool) {}

void ToolScene::DrawQueue(NQ::RenderQueue&, const NQ::Camera&) {}

std::shared_ptr<NQ::SceneNode> ToolScene::GetControllerModel() const { return nullptr; }

// The flag is not stored: after SetHighlighted(true), IsHighlighted still answers false.
void ToolScene::SetHighlighted(bool) {}

bool ToolScene::IsHighlighted() const { return false; }

void ToolScene::SetShowIndicator(bool) {}

bool ToolScene::IsIndicatorShown() const { return false; }

bool ToolScene::HasTraceModel() const { return false; }

void ToolScene::Draw(const ControllerModelDescription&, NQ::VR::IControllerPtr, NQ::RenderQueue&,
                     const NQ::Camera&) {}

void ToolScene::DrawControllerModel(const ControllerModelDescription&, NQ::RenderQueue&, NQ::VR::IControllerPtr) {}

void ToolScene::SetTouchpadTouched(NQ::VR::IControllerPtr, bool) {}

void ToolScene::DrawHighlight(const NQ::Camera&) {}
