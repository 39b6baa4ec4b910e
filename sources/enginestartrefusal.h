#pragma once
// EngineStartRefusal: why the engine cannot start in this process, asked
// before it makes its window or GL context; "" when it can. The engine's
// starts (the driver's, a render's, a streaming report's) refuse with it,
// so that a process short of threads or address space ends with one line
// and an error instead of a hang or a signal:
// - the process-wide worker pool (started here if it has not) has no
//   worker: every task would wait for ever;
// - the address-space cap leaves less room than `glDriverBytes`, what the
//   GL driver takes as this start goes on (its threads and its shader
//   compiler, which dies with a signal when it runs out of address space).
//
// Thread: the thread that is about to start the engine.
#include <cstdint>
#include <string>

// What the GL driver maps as a report (render, stream) starts and compiles
// its shaders: about 470 MiB with a software rasteriser on fifteen cores.
constexpr uint64_t kReportGLBytes = uint64_t{512} << 20;
// What the application maps from its start on (its window, every render
// scheme, its tools' threads): about 820 MiB on fifteen cores.
constexpr uint64_t kApplicationGLBytes = uint64_t{1} << 30;

std::string EngineStartRefusal(uint64_t glDriverBytes);
