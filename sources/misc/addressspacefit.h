#pragma once
// The address-space fit: under an address-space cap (RLIMIT_AS, as cluster
// schedulers set) keeps what each new thread reserves within it.
// Every thread takes a stack of RLIMIT_STACK's size (8 MiB by default) and
// the allocator gives each thread that allocates an arena of its own, of
// 64 MiB of address space each, up to eight per core: on a many-core
// machine the engine's pools, the GL driver's threads and their arenas
// reserve more than a 3 or 4 GiB cap though they use a fraction of it, and
// a thread that then starts finds no room for its stack. Under a cap the
// arenas are bounded (an eighth of the cap in arenas, two at least) and new
// threads take stacks of a thousandth of the cap (1 MiB at least, never more
// than they had); without a cap nothing changes.
//
// There is nothing to call: a constructor of addressspacefit.cpp makes the fit
// as the engine's code loads, before the engine starts a thread (the worker
// pool starts with the first task, which a command or a host's first call
// may add before any driver starts). It changes process-wide defaults for
// every program that links this file.
