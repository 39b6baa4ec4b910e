// The application core: the execution driver, the application object and
// the Core with its project slots.
%{
#include "aboutjsonparser.h"
#include "core.h"
#include "csharpcallback.h"
#include "executiondriver.h"
#include "misc/constants.h"
#include "nqframework/screenbuffersizes.h"
#include "projects/baseproject.h"
#include "projects/voxelproject/voxelproject.h"
#include "vqapplication.h"
%}

%ignore vqApplication::vqApplication(vqApplication&&);
%ignore vqApplication::operator=;
// The host works with the pose as a position and a direction.
%ignore vqApplication::SetCameraTransformation(const glm::vec3&, const glm::quat&);
%ignore vqApplication::GetTextOverlay;
%ignore CoreBuildNumber;
%ignore Core::SetLifecycleObserver;
%ignore Core::LifecycleObserver;
// A step of the frame drawing, not a host call.
%ignore vqApplication::DrawPostProcessing;

// Hosts derive their callbacks from CSharpCallback.
%feature("director") CSharpCallback;
%include "csharpcallback.h"

%include "misc/constants.h"
%include "nqframework/screenbuffersizes.h"
// The licence records reach the hosts as classes of their own.
%feature("flatnested") AboutJSONParser::AboutLicenseEntry;
%feature("flatnested") AboutJSONParser::LicenseJson;
%include "aboutjsonparser.h"
%template(AboutLicenseList) std::vector<AboutJSONParser::AboutLicenseEntry>;

%include "projects/baseproject.h"
%include "projects/voxelproject/voxelproject.h"
// Projects placed in a slot become the Core's: the host proxy lets go.
#ifdef SWIGCSHARP
%typemap(csin) BaseProject* project, VoxelProject* project "$csclassname.swigRelease($csinput)"
#else
%apply SWIGTYPE *DISOWN { BaseProject* project, VoxelProject* project };
#endif
%include "core.h"
%clear BaseProject* project, VoxelProject* project;
%include "vqapplication.h"
%include "executiondriver.h"

// Which GUI actor classes layouts may name.
%{
#include "gui/guiactorregistry.h"
%}
%ignore GUIActorRegistry::Register;
%ignore GUIActorRegistry::Create;
%include "gui/guiactorregistry.h"
