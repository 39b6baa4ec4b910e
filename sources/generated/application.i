// The application core: the execution driver and the application object.
%{
#include "executiondriver.h"
#include "nqframework/screenbuffersizes.h"
#include "vqapplication.h"
%}

%ignore vqApplication::vqApplication(vqApplication&&);
%ignore vqApplication::operator=;

%include "nqframework/screenbuffersizes.h"
%include "vqapplication.h"
%include "executiondriver.h"
