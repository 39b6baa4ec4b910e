// The application core: the execution driver and the application object.
%{
#include "aboutjsonparser.h"
#include "executiondriver.h"
#include "nqframework/screenbuffersizes.h"
#include "vqapplication.h"
%}

%ignore vqApplication::vqApplication(vqApplication&&);
%ignore vqApplication::operator=;
// A step of the frame drawing, not a host call.
%ignore vqApplication::DrawPostProcessing;

%include "nqframework/screenbuffersizes.h"
// The licence records reach the hosts as classes of their own.
%feature("flatnested") AboutJSONParser::AboutLicenseEntry;
%feature("flatnested") AboutJSONParser::LicenseJson;
%include "aboutjsonparser.h"
%template(AboutLicenseList) std::vector<AboutJSONParser::AboutLicenseEntry>;
%include "vqapplication.h"
%include "executiondriver.h"
