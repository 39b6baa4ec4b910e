#pragma once
// What the host does when the binding raises an exception: a C++ exception
// inside the engine, a null handle or a null string argument. A foreign host
// registers handlers that turn these into its own exceptions; a binding
// without handlers calls through a null pointer. This host has no caller to
// hand them to and cannot go on with the placeholder the call returned, so
// it names the call's failure on standard error and exits with status 1.
void RegisterEngineExceptionHandlers();
