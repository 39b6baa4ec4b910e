#pragma once
// GLContextGeneration: the number of the GL context life the engine draws
// in. GL names (programs, textures, buffers, vertex arrays) mean something
// only in the context that made them, and a new context hands out the same
// small numbers again. So whoever creates or destroys a context the engine
// draws with (the application's window, the hidden windows, the tests'
// contexts) calls Advance, and everything that keeps GL objects beyond one
// call records the generation it made them in:
//   - a cache whose generation is not Current builds its objects again;
//   - an object of an earlier generation never deletes its names, which
//     may by now belong to live objects of the new context.
// Generation 0 is the time before the first context.
//
// One engine context at a time: side windows that draw nothing of the
// engine's (the splash screen, the profiler) do not advance it.
//
// Thread: any.
#include <cstdint>

namespace NQ {

class GLContextGeneration {
 public:
  static uint64_t Current();
  // Starts the next generation: right after a context was created, and
  // right after one was destroyed.
  static void Advance();
  // Whether `generation` is the current one.
  static bool IsCurrent(uint64_t generation) { return generation == Current(); }
};

}  // namespace NQ
