#pragma once
// Binary delta: turns an old and a new byte buffer into a patch, and a patch
// plus the old buffer back into the new one. The server sends world-state
// snapshots as such patches against the state a client acknowledged, so the
// patch is a wire format that both sides must agree on byte for byte:
//
//   raw form        0x0A, then the whole new buffer
//   operation form  0x0B, then operations up to the end of the patch; each is
//                   a header byte H = (n << 2) | op (op 1 copy, 2 skip,
//                   3 insert; n 0 to 4), then for n > 0 the length as n
//                   big-endian bytes (n = 0 means length 1), then for an
//                   insert the literal bytes. Copies and skips walk the old
//                   buffer from position 0; old bytes after the last copy or
//                   skip are not mentioned.
//
// The writer finds a shortest edit script (Myers' greedy diagonal search,
// unit cost per inserted or deleted byte), uses the smallest n for each
// length, never writes a trailing skip, checks its own output by applying it,
// and sends the raw form whenever the operation form would not be shorter.
// Time grows with (old + new) x d and memory with d^2 / 2 for d edits: it
// suits buffers that differ little.
//
// Buffers handed back are allocated with malloc, owned by the caller and
// released with free(); one zero byte follows the returned bytes (not
// counted in the size). Pure functions: any thread.
#include <cstdint>

enum BDeltaResult : int {
  BDeltaOk = 0,
  BDeltaNoMemory = 1,
  // Empty, unknown first byte, an operation byte with op 0 or n > 4, or a
  // patch that ends inside an operation's length or literal bytes.
  BDeltaBadPatch = 2,
  // A copy or skip reaches past the end of the old buffer.
  BDeltaWrongBase = 3,
};

// Either out pointer may be null (the patch is then freed, or its size not
// stored). On failure *patch is null and *patchSize 0.
BDeltaResult bdelta_create(const void* oldBytes, uint64_t oldSize, const void* newBytes,
                           uint64_t newSize, void** patch, uint64_t* patchSize);

// The same patch form in time linear in the buffers' sizes plus the cost of
// at most `maxEdits` edits: after the common head and tail, the part that
// differs is searched for a shortest edit script of at most `maxEdits`
// edits, and otherwise compared position by position. For a sender that
// must keep a rate (the session server); the patch may be longer than the
// shortest one, never longer than the raw form.
BDeltaResult bdelta_create_bounded(const void* oldBytes, uint64_t oldSize, const void* newBytes,
                                   uint64_t newSize, uint64_t maxEdits, void** patch,
                                   uint64_t* patchSize);

// Never reads outside either buffer, whatever the patch holds. On failure
// *result is null and *resultSize 0.
BDeltaResult bdelta_apply(const void* oldBytes, uint64_t oldSize, const void* patch,
                          uint64_t patchSize, void** result, uint64_t* resultSize);
