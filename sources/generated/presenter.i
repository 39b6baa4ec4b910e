// The C# host's part first (the Python module has the podium's part only).
#ifdef SWIGCSHARP
// The presenter's images as the C# host reaches them through Core: the
// names of the placed images, which image types are shown and which image
// is highlighted, switching the image arc on and off, and stepping the
// current preview through its items. The images themselves, their layout
// and the frame updates stay native.
%{
#include "capture/imagearc.h"
#include "capture/imagerender.h"
#include "presentations/preview.h"
%}


// The Core's own: hosts neither make nor delete them.
%nodefaultctor ImageRender;
%nodefaultdtor ImageRender;
%ignore ImageRender::ImageRender;
%ignore ImageRender::Entry;
%ignore ImageRender::AddImage;
%ignore ImageRender::RemoveImage;
%ignore ImageRender::GetActiveImages;
%ignore ImageRender::GetImagesOfType;
%ignore ImageRender::Update;
%include "capture/imagerender.h"

%nodefaultctor ImageArc;
%nodefaultdtor ImageArc;
%rename("$ignore", regextarget=1, fullname=1) "^ImageArc::(?!SetEnabled$|GetEnabled$)";
%include "capture/imagearc.h"

%nodefaultctor Preview;
%nodefaultdtor Preview;
%rename("$ignore", regextarget=1, fullname=1) "^Preview::(?!ShowNext$|ShowPrevious$)";
%include "presentations/preview.h"

// The presenter's aids in the room: the studio camera (switching it,
// moving it, its focus and its filming size), the teleprompter (showing,
// moving, switching and scrolling scripts) and the confetti celebration.
// Their frame updates, drawing and the confetti's hand source stay native.
%{
#include "capture/confettimanager.h"
#include "capture/dronecamera.h"
#include "presentations/teleprompter.h"
%}

// The attract loop's switch it serves stays native.
%warnfilter(401) DroneCamera;
%nodefaultctor DroneCamera;
%nodefaultdtor DroneCamera;
%ignore DroneCamera::DroneCamera;
%ignore DroneCamera::~DroneCamera;
%ignore DroneCamera::GetNode;
%ignore DroneCamera::Update;
%include "capture/dronecamera.h"

%nodefaultctor Teleprompter;
%nodefaultdtor Teleprompter;
%ignore Teleprompter::Teleprompter;
%ignore Teleprompter::~Teleprompter;
%ignore Teleprompter::Layout;
%ignore Teleprompter::LayoutFor;
%ignore Teleprompter::Load;
%ignore Teleprompter::PreDrawGUI;
%ignore Teleprompter::Update;
%ignore Teleprompter::GetPanelTexture;
%ignore Teleprompter::GetFrameBuffer;
%ignore Teleprompter::GetPage;
%include "presentations/teleprompter.h"

%nodefaultctor ConfettiManager;
%nodefaultdtor ConfettiManager;
%ignore ConfettiManager::ConfettiManager;
%ignore ConfettiManager::Update;
%ignore ConfettiManager::SetSource;
%ignore ConfettiManager::GetSource;
%ignore ConfettiManager::GetBursts;
%include "capture/confettimanager.h"
#endif

// The podium: hosts show it, change its mode and report the hands' poses;
// its buttons, handles, frame update and drawing stay native.
%{
#include "capture/podium.h"
%}

%nodefaultctor Podium;
%nodefaultdtor Podium;
%rename("$ignore", regextarget=1, fullname=1)
    "^Podium::(?!GetEnabled$|SetEnabled$|GetMode$|SetMode$|SetLeftHandPosition$|SetLeftHandTransform$|SetRightHandPosition$|SetRightHandTransform$)";
%include "capture/podium.h"
