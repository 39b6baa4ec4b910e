// The menu state machine as hosts reach it through Core.GetMenuStateMachine:
// the stack by type id, its queries and flags, host actions, the menu
// button, and the frame and draw hooks of a host that drives the frame.
// The states themselves, the persistent menus' roots and the peers' and
// narrations' side stay with the engine.
//
// The virtual display as hosts reach it through Core.GetVirtualDisplay and
// Core.GetNarratorVirtualDisplay: which views show and are locked, whether
// the display keeps its place, whether the prompt takes every ray, and
// pointing at the views with a ray and the cursor events that follow.
// Its surfaces, drawing, placement and hand views stay with the engine.
%{
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/virtualdisplay.h"
%}

%include "nqframework/nqrender/screenbuffersizes.h"

// Hosts tell which menu is in front by its type id.
%ignore IState::IState;
%ignore IState::~IState;
%ignore IState::LoadGUI;
%ignore IState::OnExit;
%ignore IState::Update;
%ignore IState::Pause;
%ignore IState::Resume;
%ignore IState::OnUIPreRender;
%ignore IState::OnUIRender;
%ignore IState::OnNonUIRender;
%ignore IState::WantsNonUIRender;
%ignore IState::Close;
%ignore IState::ShowsMenuPanel;
%ignore IState::OnAction;
%ignore IState::SetPayload;
%ignore IState::RefreshToolList;
%ignore IState::GetGUIRoot;
%ignore IState::GetStateMachine;
%ignore IState::GetPayload;
%ignore IState::GetCore;
%ignore IState::GetEventManager;
%ignore IState::GetInputManager;
%ignore IState::GetCurrentProject;
%ignore IState::SetGUIRoot;
%include "menustates/istate.h"

// Built and wired by the Core.
%ignore MenuStateMachine::MenuStateMachine;
%ignore MenuStateMachine::~MenuStateMachine;
%ignore MenuStateMachine::kViewCount;
%ignore MenuStateMachine::kMenuEventMask;
%ignore MenuStateMachine::kPersistentActionMask;
%ignore MenuStateMachine::kPersistentPressMask;
%ignore MenuStateMachine::kPersistentHoverMask;
%ignore MenuStateMachine::kMenuKeyLeft;
%ignore MenuStateMachine::kMenuKeyRight;
%ignore MenuStateMachine::InjectCore;
%ignore MenuStateMachine::InjectServices;
%ignore MenuStateMachine::SetToolchain;
%ignore MenuStateMachine::GetToolchain;
%ignore MenuStateMachine::SetNarratorVirtualDisplay;
%ignore MenuStateMachine::GetNarratorVirtualDisplay;
%ignore MenuStateMachine::GetDepth;
// The persistent menus' trees and the engine's own services.
%ignore MenuStateMachine::SetPersistentRoot;
%ignore MenuStateMachine::GetViewRoot;
%ignore MenuStateMachine::SetRadialMenuRoot;
%ignore MenuStateMachine::GetToolMenuRoot;
%ignore MenuStateMachine::GetPromptRoot;
%ignore MenuStateMachine::DeleteLater;
%ignore MenuStateMachine::SetPromptTimer;
%ignore MenuStateMachine::GetPromptTimer;
%ignore MenuStateMachine::ToolListClosed;
%ignore MenuStateMachine::GetCore;
%ignore MenuStateMachine::GetEventManager;
%ignore MenuStateMachine::GetInputManager;
%ignore MenuStateMachine::GetVirtualDisplay;
%ignore MenuStateMachine::GetSeekThumbnail;
// Peers and narrations follow the stack by themselves.
%ignore MenuStateMachine::SyncMenuStateToPeers;
%ignore MenuStateMachine::SyncMenuPanelVisibility;
%ignore MenuStateMachine::UpdateNarrationMenuState;
%ignore MenuStateMachine::GetNarrationMenuState;
%ignore MenuStateMachine::GetPersistentActions;
%ignore MenuStateMachine::GetPersistentPresses;
%ignore MenuStateMachine::GetPersistentHovers;
%ignore MenuStateMachine::OnEvent;
%include "menustates/menustatemachine.h"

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
