#pragma once
// The engine's monotonic clocks, counted from an arbitrary fixed point
// (they never jump with the wall clock). Any thread.
#include <cstdint>

int64_t GetTimeMilliseconds();
int64_t GetTimeMicroseconds();
