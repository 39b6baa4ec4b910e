#pragma once
// FitThreadsToAddressSpace: under an address-space cap (RLIMIT_AS, as
// cluster schedulers set) keeps what each new thread reserves within it.
// Every thread takes a stack of RLIMIT_STACK's size (8 MiB by default) and
// the allocator gives each thread that allocates an arena of its own, of
// 64 MiB of address space each, up to eight per core: on a many-core
// machine the engine's pools, the GL driver's threads and their arenas
// reserve more than a 3 or 4 GiB cap though they use a fraction of it, and
// a thread that then starts finds no room for its stack. Under a cap the
// arenas are bounded and new threads take stacks of a size the cap allows;
// without one nothing changes.
//
// Thread: made once as the engine's code loads, before the engine starts a
// thread; it changes process-wide defaults.
void FitThreadsToAddressSpace();
