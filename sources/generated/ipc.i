// The client end of the remote command channel, for the user's Python
// scripts: connect, then send typed commands and read the printed replies.
// The raw overload takes a bytes-like object holding the whole message.
#ifdef SWIGPYTHON
%{
#include "ipc/channel/nngdialer.h"
%}

%include "ipc/channel/nngdialer.h"
#endif
