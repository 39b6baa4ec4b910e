/*
 * Hands out ids from one atomic counter, starting at 0.
 */
#include "toolchain/componenttypeid.h"

#include <atomic>

namespace {

std::atomic<int> g_nextComponentTypeId{0};

}  // namespace

int DrawComponentTypeId() { return g_nextComponentTypeId.fetch_add(1); }
