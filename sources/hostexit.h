#pragma once
#include "velquorexport.h"

// Exported C function for a host whose process is about to end: stops the
// process's worker pool (tasks not yet started are dropped; a running one
// finishes first) and joins its threads.
//
// Why a host needs it: a pool thread that ever called into the host (its log
// sink, say) belongs to the host's runtime from then on, and mono waits at
// exit for every such thread, which an idle pool thread never ends. The C#
// binding calls it when its process exits; a host calls it itself only when
// it ends the process some other way. Nothing may add tasks afterwards.
VQ_EXPORT void StopWorkerThreads();
