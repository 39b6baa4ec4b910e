// The capture pipeline as hosts reach it: the capture manager's receiver,
// flags and last frame, the MP4 video receiver a host starts, the picture
// files with their host forms, and the view capture of the command line.
// The draw's steps, the capture timeline and the audio sink stay native.
%{
#include "capture/boolpair.h"
#include "capture/capturemanager.h"
#include "capture/capturereciever.h"
#include "capture/keyframecapturereceiver.h"
#include "capture/saveimage.h"
#include "capture/viewimagecapture.h"
%}

%shared_ptr(CaptureReciever)
%shared_ptr(KeyFrameCaptureReceiver)

%include "capture/boolpair.h"
// Receivers take the samples as bytes from the audio system.
%ignore CaptureReciever::PushAudioBuffer;
%ignore CaptureReciever::PreRender;
%ignore CaptureReciever::PostRender;
%include "capture/capturereciever.h"

// The audio sink it is to the audio scene stays native.
%warnfilter(402) CaptureManager;
// The Core's own: hosts neither make nor delete one.
%nodefaultdtor CaptureManager;
%ignore CaptureManager::CaptureManager;
%ignore CaptureManager::~CaptureManager;
%ignore CaptureManager::DoOffScreenRender;
%ignore CaptureManager::OnScreenRenderDone;
%ignore CaptureManager::PushAudioBuffer;
%ignore CaptureManager::SetTimeline;
%ignore CaptureManager::GetTimeline;
%include "capture/capturemanager.h"

%ignore KeyFrameCaptureReceiver::PushAudioBuffer;
%include "capture/keyframecapturereceiver.h"

// The write with a completion is the engine's own (a C++ callable).
%ignore WritePngFile(Raster, const std::string&, int32_t, std::function<void(const std::string&)>);
%include "capture/saveimage.h"
%include "capture/viewimagecapture.h"
