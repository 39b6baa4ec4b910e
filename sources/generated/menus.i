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
//
// The prompt slot: questions with up to three answers, notices, setter
// prompts and the dictation page. Answers are the host's CSharpCallback
// objects (PerformVoidCallback), the setter's actions go to a
// PromptActionCallback; the engine keeps pointers to them, so the host
// keeps them alive while the prompt may answer. A null text or callback
// raises the host's argument-null exception.
%{
#include "menustates/istate.h"
#include "menustates/menustatemachine.h"
#include "menustates/promptactioncallback.h"
#include "misc/csharpcallback.h"
#include "nqframework/nqgui/basicevents.h"
#include "virtualdisplay/menuviewintersection.h"
#include "virtualdisplay/virtualdisplay.h"

// The host's callback object as the prompt's answer.
static MenuStateMachine::PromptCallback HostPromptAnswer(CSharpCallback* callback) {
  return [callback] { callback->PerformVoidCallback(); };
}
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

// The setter prompt's actions reach the host through its own receiver.
%rename(CharEvent) NQ::BasicEvents::OnCharEvent;
%rename(ScrollEvent) NQ::BasicEvents::OnScrollEvent;
%include "nqframework/nqgui/basicevents.h"
%handed_to_host_as_copy(NQ::BasicEvents::GUIAction)
%feature("director") PromptActionCallback;
%include "menustates/promptactioncallback.h"
%template(FloatList) std::vector<float>;

#ifdef SWIGCSHARP
%typemap(check, canthrow=1) CSharpCallback* promptCallback, PromptActionCallback* promptAction %{
  if (!$1) {
    SWIG_CSharpSetPendingExceptionArgument(SWIG_CSharpArgumentNullException, "null callback", 0);
    return $null;
  }
%}
#endif
#ifdef SWIGPYTHON
%typemap(check) CSharpCallback* promptCallback, PromptActionCallback* promptAction {
  if (!$1) SWIG_exception_fail(SWIG_ValueError, "a prompt callback must not be None");
}
#endif
%apply CSharpCallback* promptCallback {
  CSharpCallback* option1, CSharpCallback* option2, CSharpCallback* option3, CSharpCallback* accept,
  CSharpCallback* cancel
};
%apply PromptActionCallback* promptAction { PromptActionCallback* action };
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
%ignore MenuStateMachine::GetNarratorVirtualDisplay;
%ignore MenuStateMachine::GetDepth;
// The persistent menus' trees and the engine's own services.
%ignore MenuStateMachine::SetPersistentRoot;
%ignore MenuStateMachine::GetViewRoot;
%ignore MenuStateMachine::SetRadialMenuRoot;
%ignore MenuStateMachine::GetToolMenuRoot;
%ignore MenuStateMachine::DeleteLater;
%ignore MenuStateMachine::SetPromptTimer;
%ignore MenuStateMachine::GetPromptTimer;
%ignore MenuStateMachine::GetCore;
%ignore MenuStateMachine::GetEventManager;
%ignore MenuStateMachine::GetInputManager;
%ignore MenuStateMachine::GetVirtualDisplay;
%ignore MenuStateMachine::GetSeekThumbnail;
%ignore MenuStateMachine::GetWristMenu;
// Peers and narrations follow the stack by themselves.
%ignore MenuStateMachine::SyncMenuStateToPeers;
%ignore MenuStateMachine::SyncMenuPanelVisibility;
%ignore MenuStateMachine::TellPeersNoProject;
%ignore MenuStateMachine::UpdateNarrationMenuState;
%ignore MenuStateMachine::GetNarrationMenuState;
%ignore MenuStateMachine::GetPersistentActions;
%ignore MenuStateMachine::GetPersistentPresses;
%ignore MenuStateMachine::GetPersistentHovers;
%ignore MenuStateMachine::OnEvent;
// The prompt slot in the host's terms (below).
%ignore MenuStateMachine::PromptCallback;
%ignore MenuStateMachine::SetterCallback;
%ignore MenuStateMachine::kPromptHeight;
%ignore MenuStateMachine::kIconPromptHeight;
%ignore MenuStateMachine::kNoticeHeight;
%ignore MenuStateMachine::kSetterPromptHeight;
%ignore MenuStateMachine::kVoicePromptHeight;
%ignore MenuStateMachine::kSetterSliderValue;
%ignore MenuStateMachine::kSetterPosition;
%ignore MenuStateMachine::kSetterUniformColour;
%ignore MenuStateMachine::kSetterProxyColour;
%ignore MenuStateMachine::SetVoicePrompt;
%ignore MenuStateMachine::ShowPrompt;
%ignore MenuStateMachine::ShowSetterPrompt;
%ignore MenuStateMachine::ShowVoicePrompt;
%ignore MenuStateMachine::UpdateSetterPromptLabels;
%ignore MenuStateMachine::UpdateSetterPromptParameter;
// The persistent menus' categories, items and playback view stay inside;
// the host reloads the menus with the machine's own event manager.
%ignore MenuStateMachine::kNavigationBarCategory;
%ignore MenuStateMachine::kRightToolMenuCategory;
%ignore MenuStateMachine::kLeftToolMenuCategory;
%ignore MenuStateMachine::kWristMenuCategory;
%ignore MenuStateMachine::kPromptCategory;
%ignore MenuStateMachine::kRightToolBarCategory;
%ignore MenuStateMachine::kLeftToolBarCategory;
%ignore MenuStateMachine::kToolListCategory;
%ignore MenuStateMachine::kPodiumCategory;
%ignore MenuStateMachine::kPlayerTime;
%ignore MenuStateMachine::kNarratorRightToolBar;
%ignore MenuStateMachine::kNarratorLeftToolBar;
%ignore MenuStateMachine::kNarratorRightToolMenu;
%ignore MenuStateMachine::kNarratorLeftToolMenu;
%ignore MenuStateMachine::ReloadToolbar;
%ignore MenuStateMachine::DeactivateToolMenu;
%ignore MenuStateMachine::RefreshToolListItem;
%ignore MenuStateMachine::SetToolListHand;
%ignore MenuStateMachine::RefreshNarratorToolListItem;
%ignore MenuStateMachine::SetNarratorToolNames;
%ignore MenuStateMachine::GetNarratorCopy;
// The narrator display's owner, flags and caches are the engine's; hosts
// drive its frame hooks.
%ignore MenuStateMachine::kNoNarrationOwner;
%ignore MenuStateMachine::GetNarrationOwner;
%ignore MenuStateMachine::IsNarrationMenuShown;
%ignore MenuStateMachine::RefreshNarratorToolMenu;
%ignore MenuStateMachine::GetCachedRadialPose;
%ignore MenuStateMachine::SeekPositionToTime;
%ignore MenuStateMachine::TimeToSeekPosition;
%ignore MenuStateMachine::SetPodiumPlayback;
%ignore MenuStateMachine::GetSceneList;
%ignore MenuStateMachine::IsSeekHovered;
%ignore MenuStateMachine::GetSeekPosition;
%include "menustates/menustatemachine.h"

%rename(ReloadToolbar) MenuStateMachine::HostReloadToolbar;
%extend MenuStateMachine {
  void HostReloadToolbar() { $self->ReloadToolbar($self->GetEventManager()); }
}

%rename(ShowPrompt) MenuStateMachine::HostShowPrompt;
%rename(ShowSetterPrompt) MenuStateMachine::HostShowSetterPrompt;
%rename(ShowVoicePrompt) MenuStateMachine::HostShowVoicePrompt;
%rename(UpdateSetterPromptLabels) MenuStateMachine::HostUpdateSetterPromptLabels;
%rename(UpdateSetterPromptParameter) MenuStateMachine::HostUpdateSetterPromptParameter;
%extend MenuStateMachine {
  // The nine-argument question (the icon may be left out) and the notice.
  bool HostShowPrompt(const std::string& message, const std::string& title, const std::string& option1Text,
                      const std::string& option2Text, const std::string& option3Text, CSharpCallback* option1,
                      CSharpCallback* option2, CSharpCallback* option3, NQ::TexturePtr icon = NQ::TexturePtr()) {
    return $self->ShowPrompt(message, title, option1Text, option2Text, option3Text, HostPromptAnswer(option1),
                             HostPromptAnswer(option2), HostPromptAnswer(option3), std::move(icon));
  }
  bool HostShowPrompt(const std::string& title, float seconds) { return $self->ShowPrompt(title, seconds); }
  bool HostShowSetterPrompt(const std::string& layout, CSharpCallback* accept, CSharpCallback* cancel,
                            PromptActionCallback* action) {
    return $self->ShowSetterPrompt(layout, HostPromptAnswer(accept), HostPromptAnswer(cancel),
                                   [action](const NQ::BasicEvents::GUIAction& event) { action->OnAction(event); });
  }
  bool HostShowVoicePrompt(const std::string& prompt, const std::string& option1Text, const std::string& option2Text,
                           CSharpCallback* option1, CSharpCallback* option2) {
    return $self->ShowVoicePrompt(prompt, option1Text, option2Text, HostPromptAnswer(option1),
                                  HostPromptAnswer(option2));
  }
  void HostUpdateSetterPromptLabels(const std::string& name, const std::string& text) {
    $self->UpdateSetterPromptLabels({name, text});
  }
  void HostUpdateSetterPromptParameter(const std::string& name, const std::vector<float>& values, int kind) {
    $self->UpdateSetterPromptParameter({name, values}, kind);
  }
}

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
%ignore VirtualDisplay::GetPromptHeight;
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

// The engine's two dialogs as hosts reach them through
// Core.GetConfirmationPrompt and Core.GetVoicePrompt: texts, the buttons'
// answers as the host's CSharpCallback objects (kept by pointer, as the
// prompt slot's are; a null one raises the argument-null exception, since
// an answer without a function cannot run), showing, closing and the
// dictated text. The voice prompt's recording, transcription links and
// page stay with the engine.
%{
#include "virtualdisplay/confirmationprompt.h"
#include "virtualdisplay/voiceprompt.h"

// The host's callback object as a dialog's answer.
static std::function<void()> HostDialogAnswer(CSharpCallback* callback) {
  return [callback] { callback->PerformVoidCallback(); };
}
%}
%apply CSharpCallback* promptCallback { CSharpCallback* answer };

%ignore ConfirmationPrompt::ConfirmationPrompt;
%ignore ConfirmationPrompt::Callback;
%ignore ConfirmationPrompt::SetAcceptCallback;
%ignore ConfirmationPrompt::SetDeclineCallback;
%ignore ConfirmationPrompt::SetAlternativeCallback;
%ignore ConfirmationPrompt::SetPayload;
%ignore ConfirmationPrompt::HasCallbacks;
%nodefaultctor ConfirmationPrompt;
%nodefaultdtor ConfirmationPrompt;
%include "virtualdisplay/confirmationprompt.h"
%rename(SetAcceptCallback) ConfirmationPrompt::HostSetAcceptCallback;
%rename(SetDeclineCallback) ConfirmationPrompt::HostSetDeclineCallback;
%rename(SetAlternativeCallback) ConfirmationPrompt::HostSetAlternativeCallback;
%extend ConfirmationPrompt {
  void HostSetAcceptCallback(CSharpCallback* answer) { $self->SetAcceptCallback(HostDialogAnswer(answer)); }
  void HostSetDeclineCallback(CSharpCallback* answer) { $self->SetDeclineCallback(HostDialogAnswer(answer)); }
  void HostSetAlternativeCallback(CSharpCallback* answer) { $self->SetAlternativeCallback(HostDialogAnswer(answer)); }
}

%ignore VoicePrompt::VoicePrompt;
%ignore VoicePrompt::Callback;
%ignore VoicePrompt::Filter;
%ignore VoicePrompt::Links;
%ignore VoicePrompt::SetAcceptCallback;
%ignore VoicePrompt::SetDeclineCallback;
%ignore VoicePrompt::SetTranscriptionFilter;
%ignore VoicePrompt::GetTranscriptionFilter;
%ignore VoicePrompt::GetRecordingPath;
%ignore VoicePrompt::Update;
%ignore VoicePrompt::OnGUIEvent;
%ignore VoicePrompt::InitPage;
%nodefaultctor VoicePrompt;
%nodefaultdtor VoicePrompt;
%include "virtualdisplay/voiceprompt.h"
%rename(SetAcceptCallback) VoicePrompt::HostSetAcceptCallback;
%rename(SetDeclineCallback) VoicePrompt::HostSetDeclineCallback;
%extend VoicePrompt {
  void HostSetAcceptCallback(CSharpCallback* answer) { $self->SetAcceptCallback(HostDialogAnswer(answer)); }
  void HostSetDeclineCallback(CSharpCallback* answer) { $self->SetDeclineCallback(HostDialogAnswer(answer)); }
}
