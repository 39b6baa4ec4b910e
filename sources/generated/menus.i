// The virtual display as hosts reach it through Core.GetVirtualDisplay and
// Core.GetNarratorVirtualDisplay: which views show and are locked, whether
// the display keeps its place, whether the prompt takes every ray, and
// pointing at the views with a ray and the cursor events that follow.
// Its surfaces, drawing, placement and hand views stay with the engine.
%{
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/virtualdisplay.h"
%}

%include "virtualdisplay/menuviewintersection.h"

// Made, laid out and drawn by the Core and the application.
%ignore VirtualDisplay::VirtualDisplay;
%ignore VirtualDisplay::~VirtualDisplay;
%ignore VirtualDisplay::Clock;
%ignore VirtualDisplay::kClosing;
%ignore VirtualDisplay::kOpening;
%ignore VirtualDisplay::Init;
%ignore VirtualDisplay::ResetSize;
%ignore VirtualDisplay::ChangeWristMenuWidthHeight;
%ignore VirtualDisplay::SetPromptHeight;
%ignore VirtualDisplay::IsPromptReplacementPending;
%ignore VirtualDisplay::Bind;
%ignore VirtualDisplay::UnBind;
%ignore VirtualDisplay::GetFrameBuffer;
%ignore VirtualDisplay::GetProjectionMatrix;
%ignore VirtualDisplay::GetSurface;
%ignore VirtualDisplay::GetDPI;
%ignore VirtualDisplay::GetSize;
%ignore VirtualDisplay::SetScreenSize;
%ignore VirtualDisplay::GetScreenSize;
%ignore VirtualDisplay::HasHandleMenu;
%ignore VirtualDisplay::IsResetPending;
%ignore VirtualDisplay::SetEnabled;
%ignore VirtualDisplay::SetToolListPrimary;
%ignore VirtualDisplay::GetIsToolListPrimary;
%ignore VirtualDisplay::GetViewerPodiumTransform;
// The tool menus' animation and the hand views follow the controllers.
%ignore VirtualDisplay::TransitionLeftToolMenu;
%ignore VirtualDisplay::TransitionRightToolMenu;
%ignore VirtualDisplay::StartScaleTimer;
%ignore VirtualDisplay::TrigerFadeOut;
%ignore VirtualDisplay::SetControllers;
%ignore VirtualDisplay::SetRadialTransform;
%ignore VirtualDisplay::GetRadialTransform;
%ignore VirtualDisplay::SetActiveRadialSections;
%ignore VirtualDisplay::SetSelectedRadial;
%ignore VirtualDisplay::SetHandleObject;
%ignore VirtualDisplay::GetHandleObject;
%ignore VirtualDisplay::SetHandleObjectTransform;
%ignore VirtualDisplay::SetIsHandleObjectDragged;
%ignore VirtualDisplay::Update;
%ignore VirtualDisplay::Draw;
%ignore VirtualDisplay::GetIntersection(const NQ::VR::IControllerPtr&, bool);
%ignore VirtualDisplay::DrawCursor;
%ignore VirtualDisplay::GetCursorPosition;
%ignore VirtualDisplay::IsCursorHidden;
%ignore VirtualDisplay::GetViewTransform;
%ignore VirtualDisplay::GetDisplayTransform;
%ignore VirtualDisplay::GetPromptTransform;
%ignore VirtualDisplay::GetFadeAlpha;
%ignore VirtualDisplay::GetRadialGrowth;
%ignore VirtualDisplay::SetClock;

%include "virtualdisplay/virtualdisplay.h"
