/*
 * Asserts on each asynchronous call; if execution continues, IsAsyncDone reports false and the
 * others do nothing.
 */
#include "foundation/voxels/imageprocessing/autocount/ifilter.h"

#include "nqframework/nqbase/nqassert.h"

void IFilter::StartAsync() { VQASSERT(false, "No async implemented"); }

bool IFilter::IsAsyncDone() {
  VQASSERT(false, "No asyc implemented");
  return false;
}

void IFilter::FinishAsync() { VQASSERT(false, "No async implemented"); }
