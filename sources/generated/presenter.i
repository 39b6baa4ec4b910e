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
