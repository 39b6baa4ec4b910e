#include "foundation/voxels/imageprocessing/filters/ifilter.h"

#include "nqframework/nqbase/nqassert.h"

// No filter runs asynchronously: the three operations below only report
// that they were called. A report names this file and its line, and readers
// of the log tell the three apart by those, so they stay on lines 16, 17
// and 18 (the second one's word "asyc" is part of its message).
//
// Each reports through the engine's assertion (a logged warning and the
// assertion box) and goes on; IsAsyncDone then answers false, as no work
// was started.
//
// Thread: any; the assertion box blocks only the calling thread.

void IFilter::StartAsync() { VQASSERT(false, "No async implemented"); }
bool IFilter::IsAsyncDone() { VQASSERT(false, "No asyc implemented"); return false; }
void IFilter::FinishAsync() { VQASSERT(false, "No async implemented"); }
