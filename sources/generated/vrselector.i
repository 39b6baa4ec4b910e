// The VR selector as hosts reach it through Core.GetVRSelector: switching
// between the desktop view, the headsets and anaglyph stereo, and the
// message the switch left. The application owns the selector's life and
// draws through its back end; hosts only switch and read.
%{
#include "vrselector/vrselector.h"
%}

// Made, started and released by the Core and the application; no host
// proxy ever owns one.
%ignore VRSelector::VRSelector;
%ignore VRSelector::~VRSelector;
%ignore VRSelector::Init;
%ignore VRSelector::Free;
%ignore VRSelector::SetScreenSizes;
%ignore VRSelector::SetControllerTypeCallback;
%ignore VRSelector::ControllerTypeCallback;
%ignore VRSelector::SetToolchain;
%ignore VRSelector::SetSurroundings;
// The window is the program's that made it.
%ignore VRSelector::SetWindow;
// The frame's reports to the dashboard are the application's.
%ignore VRSelector::SetDashboard;
%ignore VRSelector::Update;
// The back end is a render-thread object of the GPU layer.
%ignore VRSelector::GetVR;
// The refusal's reason would reach the hosts only as an opaque string
// pointer; the message carries what they show.
%ignore VRSelector::TrySetState(State, std::string&);

%include "vrselector/vrselector.h"
