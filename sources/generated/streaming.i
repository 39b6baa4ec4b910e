// The streaming statistics of a project along a camera path, as the
// command-line host reports them.
%{
#include "streamingreport.h"
%}

%include "streamingreport.h"
