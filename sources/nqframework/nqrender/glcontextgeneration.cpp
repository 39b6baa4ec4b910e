/*
 * Keeps one process-wide atomic counter that Advance raises and Current reads, so a recorded
 * generation is compared by number.
 */
#include "nqframework/nqrender/glcontextgeneration.h"

#include <atomic>

namespace NQ {

namespace {
std::atomic<uint64_t> g_generation{0};
}  // namespace

uint64_t GLContextGeneration::Current() { return g_generation.load(std::memory_order_acquire); }

void GLContextGeneration::Advance() { g_generation.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace NQ
