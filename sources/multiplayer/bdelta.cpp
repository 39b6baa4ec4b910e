/*
 * Builds patches by comparing two buffers and rebuilds a buffer by replaying a patch. For
 * creation, Search fills a Triangle with reached positions, Emit traces the found path back and
 * writes it as operations, and Finish replays the result through bdelta_apply, with WriteRaw as
 * the fallback. The bounded variant first strips the common head and tail and turns to EmitAligned
 * when Search finds no path. Search and Emit must share one Triangle and the StepsDown rule,
 * because the path itself is not stored. Output gathers in a GrowBuffer, whose block passes to the
 * caller on Release.
 */
#include "multiplayer/bdelta.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "nqframework/nqbase/nqassert.h"

namespace {

constexpr uint8_t kRawForm = 0x0A;
constexpr uint8_t kOperationForm = 0x0B;
constexpr uint8_t kCopy = 1;
constexpr uint8_t kSkip = 2;
constexpr uint8_t kInsert = 3;
// Enough for the writer, whose lengths stay below kSearchLimit and so below 2^32.
constexpr int kMaxLengthBytes = 4;
// The search indexes both buffers with 32-bit values.
constexpr uint64_t kSearchLimit = 2147483647u;

// A malloc'd buffer that doubles from 16 bytes and always keeps one zero
// byte after its contents.
class GrowBuffer {
 public:
  GrowBuffer() = default;
  // A copy would leave two objects freeing the same block.
  GrowBuffer(const GrowBuffer&) = delete;
  GrowBuffer& operator=(const GrowBuffer&) = delete;
  ~GrowBuffer() { std::free(m_data); }

  // Makes room for the contents plus the zero byte: 20 bytes put into an empty buffer need 21, so
  // the capacity becomes 32. On failure the earlier contents stay as they were.
  bool Append(const uint8_t* bytes, uint64_t count) {
    if (!Reserve(m_size + count + 1)) return false;
    // A zero count may come with a null pointer, which memcpy must not be given.
    if (count > 0) std::memcpy(m_data + m_size, bytes, count);
    m_size += count;
    m_data[m_size] = 0;
    return true;
  }
  bool AppendByte(uint8_t byte) { return Append(&byte, 1); }
  uint64_t Size() const { return m_size; }
  const uint8_t* Data() const { return m_data; }
  // Hands the bytes to the caller; the buffer is empty afterwards.
  void Release(void** out, uint64_t* outSize) {
    // Nothing was appended, as when a patch holds only the operation form byte. One byte is
    // reserved so that the empty result has a place for its zero byte.
    if (!m_data && !Reserve(1)) {
      if (out) *out = nullptr;
      if (outSize) *outSize = 0;
      return;
    }
    m_data[m_size] = 0;
    if (outSize) *outSize = m_size;
    if (out) {
      *out = m_data;
    } else {
      std::free(m_data);
    }
    // The block now belongs to the caller or is freed; clearing the pointer keeps the destructor
    // from freeing it again.
    m_data = nullptr;
    m_size = m_capacity = 0;
  }

 private:
  bool Reserve(uint64_t needed) {
    if (needed <= m_capacity) return true;
    uint64_t capacity = m_capacity == 0 ? 16 : m_capacity;
    while (capacity < needed) capacity *= 2;
    // When realloc fails the old block is still alive, so m_data is replaced only after the check
    // and the destructor can still free it.
    auto* grown = static_cast<uint8_t*>(std::realloc(m_data, capacity));
    if (!grown) return false;
    m_data = grown;
    m_capacity = capacity;
    return true;
  }

  uint8_t* m_data = nullptr;
  uint64_t m_size = 0;
  uint64_t m_capacity = 0;
};

void SetFailure(void** out, uint64_t* outSize) {
  if (out) *out = nullptr;
  if (outSize) *outSize = 0;
}

// Length 1 needs no bytes because n = 0 already stands for it; 300 is above 0xFF and takes 2.
// Callers pass no zero length.
int LengthBytes(uint64_t length) {
  if (length == 1) return 0;
  if (length <= 0xFF) return 1;
  if (length <= 0xFFFF) return 2;
  if (length <= 0xFFFFFF) return 3;
  return 4;
}

// A copy of 300 bytes has n = 2 and becomes 0x09 0x01 0x2C: the header (2 << 2) | 1, then the
// length from its high byte down. Only an insert reads `literal`, so the other operations pass
// null.
bool WriteOperation(GrowBuffer& patch, uint8_t op, uint64_t length, const uint8_t* literal) {
  VQASSERT(op >= kCopy && op <= kInsert, "bdelta: operation code out of range");
  const int n = LengthBytes(length);
  if (!patch.AppendByte(static_cast<uint8_t>((n << 2) | op))) return false;
  for (int i = n - 1; i >= 0; --i) {
    if (!patch.AppendByte(static_cast<uint8_t>(length >> (8 * i)))) return false;
  }
  return op != kInsert || patch.Append(literal, length);
}

// The furthest-reaching x of each diagonal, row after row: row d holds
// the d + 1 diagonals -d, -d + 2, ..., d.
class Triangle {
 public:
  static uint64_t RowStart(int64_t d) { return static_cast<uint64_t>(d * (d + 1) / 2); }
  // Diagonals in a row are two apart, so (k + d) / 2 numbers them from 0. Row 2 starts at 3, and
  // its k = 0 is the second entry, index 4.
  static uint64_t Index(int64_t d, int64_t k) { return RowStart(d) + static_cast<uint64_t>((k + d) / 2); }

  // Must succeed before At touches row d. Rows 0 to 5 need 21 values, so the vector grows from 16
  // to 32. Earlier rows keep their values, which Emit reads later.
  bool AddRow(int64_t d) {
    const uint64_t needed = RowStart(d + 1);
    if (needed <= m_values.size()) return true;
    uint64_t capacity = m_values.empty() ? 16 : m_values.size();
    while (capacity < needed) capacity *= 2;
    try {
      m_values.resize(capacity);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  uint32_t& At(int64_t d, int64_t k) { return m_values[Index(d, k)]; }

 private:
  std::vector<uint32_t> m_values;
};

// The step rule shared by the search and the backtrack: true = a step down
// (one new byte inserted, coming from diagonal k + 1).
bool StepsDown(Triangle& v, int64_t d, int64_t k) {
  // At k = -d and k = d only one neighbour exists in row d - 1, and the short-circuit keeps the
  // other from being read. In between, the neighbour with the larger x wins; a tie steps right,
  // skipping an old byte.
  return k == -d || (k != d && v.At(d - 1, k - 1) < v.At(d - 1, k + 1));
}

// The end of the path: d edits, finishing on diagonal k. `ptr` is the Triangle index of that
// entry, against which Emit checks its walk.
struct Solution {
  int64_t d = 0;
  int64_t k = 0;
  uint64_t ptr = 0;
};

// The bounded writer answers both failures with EmitAligned; bdelta_create reports kNoMemory to
// its caller.
enum class SearchResult { kFound, kNoMemory, kTooManyEdits };

// Finds a shortest edit script of at most `maxEdits` edits.
SearchResult Search(const uint8_t* oldBytes, int64_t oldSize, const uint8_t* newBytes,
                    int64_t newSize, Triangle& v, Solution& solution,
                    int64_t maxEdits = INT64_MAX) {
  if (!v.AddRow(0)) return SearchResult::kNoMemory;
  int64_t prefix = 0;
  while (prefix < oldSize && prefix < newSize && oldBytes[prefix] == newBytes[prefix]) ++prefix;
  v.At(0, 0) = static_cast<uint32_t>(prefix);
  if (prefix >= oldSize && prefix >= newSize) {
    solution = {0, 0, 0};
    return SearchResult::kFound;
  }
  // The last d is always enough: skipping every old byte and inserting every new one is a valid
  // script.
  for (int64_t d = 1; d <= oldSize + newSize; ++d) {
    // Tested before AddRow, so the limit also bounds the triangle's memory.
    if (d > maxEdits) return SearchResult::kTooManyEdits;
    if (!v.AddRow(d)) return SearchResult::kNoMemory;
    // Each edit moves k by one, so after d edits k has the same parity as d.
    for (int64_t k = -d; k <= d; k += 2) {
      // x counts the old bytes used and y = x - k the new ones. A step down keeps x; a step right
      // adds one.
      int64_t x = StepsDown(v, d, k) ? v.At(d - 1, k + 1) : int64_t{v.At(d - 1, k - 1)} + 1;
      int64_t y = x - k;
      while (x < oldSize && y < newSize && y >= 0 && oldBytes[x] == newBytes[y]) {
        ++x;
        ++y;
      }
      v.At(d, k) = static_cast<uint32_t>(x);
      if (x >= oldSize && y >= newSize) {
        solution = {d, k, Triangle::Index(d, k)};
        return SearchResult::kFound;
      }
    }
  }
  VQASSERT(false, "bdelta: the search ended without a solution");
  return SearchResult::kNoMemory;
}

// Writes the operations of the solution into `patch`: a whole patch (form
// byte first, no trailing skip), or with `part` the operations of a middle
// part, its trailing skip included when `more` operations follow.
bool Emit(const uint8_t* newBytes, uint64_t oldSize, uint64_t newSize, Triangle& v,
          const Solution& solution, GrowBuffer& patch, bool part = false, bool more = false) {
  // Backtrack: the steps' kinds in forward order.
  std::vector<bool> down(static_cast<size_t>(solution.d));
  int64_t k = solution.k;
  // Puts the same questions to StepsDown over the rows Search left, which yields the path from its
  // end. Undoing a step down leads to k + 1, undoing a step right to k - 1.
  for (int64_t j = solution.d; j >= 1; --j) {
    const bool isDown = StepsDown(v, j, k);
    down[static_cast<size_t>(j - 1)] = isDown;
    k += isDown ? 1 : -1;
  }
  VQASSERT(k == 0, "bdelta: the backtrack did not end at the origin");

  if (!part && !patch.AppendByte(kOperationForm)) return false;
  uint64_t newPos = v.At(0, 0);
  if (newPos > 0 && !WriteOperation(patch, kCopy, newPos, nullptr)) return false;

  uint8_t runKind = 0;
  uint64_t runLength = 0;
  // Steps of one kind gather into a single operation. During an insert run newPos stays at the
  // run's first byte, so the literal is read from there; a skip uses no new bytes.
  auto flushRun = [&]() {
    if (runLength == 0) return true;
    const bool ok = WriteOperation(patch, runKind, runLength, newBytes + newPos);
    if (runKind == kInsert) newPos += runLength;
    runLength = 0;
    return ok;
  };
  int64_t kAt = 0;
  uint64_t ptr = 0;
  // For old "abc" and new "axc" the prefix copy is 1, then comes a step right, then a step down
  // followed by one equal byte: copy 1, skip 1, insert "x", copy 1.
  for (int64_t j = 1; j <= solution.d; ++j) {
    const bool isDown = down[static_cast<size_t>(j - 1)];
    kAt = isDown ? kAt - 1 : kAt + 1;
    const uint64_t xBefore = isDown ? v.At(j - 1, kAt + 1) : v.At(j - 1, kAt - 1);
    ptr = Triangle::Index(j, kAt);
    const uint64_t reached = v.At(j, kAt);
    VQASSERT(reached >= xBefore, "bdelta: a step goes backwards");
    // A step right uses one old byte itself; only the rest of the advance is equal bytes to copy.
    const uint64_t snake = isDown ? reached - xBefore : reached - xBefore - 1;
    const uint8_t kind = isDown ? kInsert : kSkip;
    if (runLength > 0 && kind != runKind && !flushRun()) return false;
    runKind = kind;
    ++runLength;
    if (snake > 0) {
      if (!flushRun() || !WriteOperation(patch, kCopy, snake, nullptr)) return false;
      newPos += snake;
    }
  }
  // A final skip is dropped unless operations follow, since those need the old position moved on.
  if ((runKind == kInsert || more) && !flushRun()) return false;
  VQASSERT(kAt == solution.k && ptr == solution.ptr, "bdelta: the walk missed the solution");
  VQASSERT(newPos == newSize, "bdelta: the patch does not cover the new buffer");
  VQASSERT(solution.d == 0 || v.At(solution.d, solution.k) == oldSize,
           "bdelta: the solution is not the end point");
  return true;
}

BDeltaResult WriteRaw(const uint8_t* newBytes, uint64_t newSize, void** patch,
                      uint64_t* patchSize) {
  GrowBuffer raw;
  if (!raw.AppendByte(kRawForm) || !raw.Append(newBytes, newSize)) {
    SetFailure(patch, patchSize);
    return BDeltaNoMemory;
  }
  raw.Release(patch, patchSize);
  return BDeltaOk;
}

// Applies the operation form; the old buffer's end bounds every copy and
// skip, the patch's end every length and literal.
BDeltaResult ApplyOperations(const uint8_t* oldBytes, uint64_t oldSize, const uint8_t* patch,
                             uint64_t patchSize, GrowBuffer& out) {
  uint64_t pos = 1;
  uint64_t oldPos = 0;
  while (pos < patchSize) {
    const uint8_t header = patch[pos++];
    const uint8_t op = header & 3;
    const int n = header >> 2;
    // The header's upper six bits could hold n up to 63, so the range is checked before any length
    // byte is read.
    if (op == 0 || n > kMaxLengthBytes) return BDeltaBadPatch;
    uint64_t length = 1;
    if (n > 0) {
      // pos never exceeds patchSize, so the subtraction cannot wrap. The same holds for oldPos and
      // oldSize below.
      if (patchSize - pos < static_cast<uint64_t>(n)) return BDeltaBadPatch;
      length = 0;
      for (int i = 0; i < n; ++i) length = (length << 8) | patch[pos++];
    }
    if (op == kInsert) {
      if (patchSize - pos < length) return BDeltaBadPatch;
      if (!out.Append(patch + pos, length)) return BDeltaNoMemory;
      pos += length;
      continue;
    }
    if (oldSize - oldPos < length) return BDeltaWrongBase;
    if (op == kCopy && !out.Append(oldBytes + oldPos, length)) return BDeltaNoMemory;
    oldPos += length;
  }
  return BDeltaOk;
}

// The operations that turn old[0, oldSize) into new[0, newSize) by
// position: equal runs are copied, unequal runs skipped and inserted, the
// longer side's rest skipped or inserted. Linear, never the shortest. No
// trailing skip unless `more` operations follow.
bool EmitAligned(const uint8_t* oldBytes, uint64_t oldSize, const uint8_t* newBytes,
                 uint64_t newSize, bool more, GrowBuffer& patch) {
  // Old "abcd" and new "axcdef" give copy 1, skip 1, insert "x", copy 2, insert "ef". If either
  // side is empty the loop does not run and at most one operation is written.
  const uint64_t common = oldSize < newSize ? oldSize : newSize;
  uint64_t at = 0;
  while (at < common) {
    uint64_t end = at;
    const bool equal = oldBytes[at] == newBytes[at];
    while (end < common && (oldBytes[end] == newBytes[end]) == equal) ++end;
    if (equal) {
      if (!WriteOperation(patch, kCopy, end - at, nullptr)) return false;
    } else if (!WriteOperation(patch, kSkip, end - at, nullptr) ||
               !WriteOperation(patch, kInsert, end - at, newBytes + at)) {
      return false;
    }
    at = end;
  }
  if (newSize > common && !WriteOperation(patch, kInsert, newSize - common, newBytes + common)) {
    return false;
  }
  return !(oldSize > common && more) || WriteOperation(patch, kSkip, oldSize - common, nullptr);
}

// Checks `operations` against the buffers and hands it out, or the raw form
// when it is not shorter or does not rebuild the new buffer.
BDeltaResult Finish(const uint8_t* oldData, uint64_t oldSize, const uint8_t* newData,
                    uint64_t newSize, GrowBuffer& operations, void** patch, uint64_t* patchSize) {
  // The raw form takes newSize + 1 bytes, so operations of exactly newSize bytes are still one
  // shorter. The six bytes for "abc" to "axc" exceed 3, so that patch goes out raw.
  if (operations.Size() > newSize) return WriteRaw(newData, newSize, patch, patchSize);
  void* check = nullptr;
  uint64_t checkSize = 0;
  const BDeltaResult applied =
      bdelta_apply(oldData, oldSize, operations.Data(), operations.Size(), &check, &checkSize);
  if (applied == BDeltaNoMemory) {
    SetFailure(patch, patchSize);
    return BDeltaNoMemory;
  }
  // The status and size tests come first, so memcmp never reads a null or shorter rebuilt block.
  const bool same = applied == BDeltaOk && checkSize == newSize &&
                    std::memcmp(check, newData, static_cast<size_t>(newSize)) == 0;
  std::free(check);
  VQASSERT(same, "bdelta: the patch does not rebuild the new buffer");
  if (!same) return WriteRaw(newData, newSize, patch, patchSize);
  operations.Release(patch, patchSize);
  return BDeltaOk;
}

}  // namespace

BDeltaResult bdelta_create_bounded(const void* oldBytes, uint64_t oldSize, const void* newBytes,
                                   uint64_t newSize, uint64_t maxEdits, void** patch,
                                   uint64_t* patchSize) {
  const auto* oldData = static_cast<const uint8_t*>(oldBytes);
  const auto* newData = static_cast<const uint8_t*>(newBytes);
  // The order matters: once oldSize is below the limit, the subtraction cannot wrap. The sizes'
  // sum then stays below the limit too.
  if (newSize == 0 || oldSize >= kSearchLimit || newSize >= kSearchLimit - oldSize) {
    return WriteRaw(newData, newSize, patch, patchSize);
  }
  const uint64_t shorter = oldSize < newSize ? oldSize : newSize;
  uint64_t prefix = 0;
  while (prefix < shorter && oldData[prefix] == newData[prefix]) ++prefix;
  uint64_t suffix = 0;
  // The suffix may use only bytes the prefix left. For old "aa" and new "aaa" the prefix takes 2
  // and the suffix 0, leaving one byte to insert; counting bytes twice would wrap the middle
  // sizes.
  while (suffix < shorter - prefix && oldData[oldSize - 1 - suffix] == newData[newSize - 1 - suffix]) {
    ++suffix;
  }
  const uint8_t* oldMiddle = oldData + prefix;
  const uint8_t* newMiddle = newData + prefix;
  const uint64_t oldMiddleSize = oldSize - prefix - suffix;
  const uint64_t newMiddleSize = newSize - prefix - suffix;
  GrowBuffer operations;
  if (!operations.AppendByte(kOperationForm) ||
      (prefix > 0 && !WriteOperation(operations, kCopy, prefix, nullptr))) {
    SetFailure(patch, patchSize);
    return BDeltaNoMemory;
  }
  bool written = false;
  // With one side empty the middle is a plain insert or skip, which needs no search.
  if (oldMiddleSize > 0 && newMiddleSize > 0) {
    Triangle v;
    Solution solution;
    const SearchResult found =
        Search(oldMiddle, static_cast<int64_t>(oldMiddleSize), newMiddle,
               static_cast<int64_t>(newMiddleSize), v, solution, static_cast<int64_t>(maxEdits));
    if (found == SearchResult::kFound) {
      if (!Emit(newMiddle, oldMiddleSize, newMiddleSize, v, solution, operations, true, suffix > 0)) {
        SetFailure(patch, patchSize);
        return BDeltaNoMemory;
      }
      written = true;
    }
  }
  // Search writes nothing to `operations`, so the aligned form continues right behind the prefix
  // copy. With a suffix, the trailing skip is needed for its copy to start at the right old
  // position.
  if (!written && !EmitAligned(oldMiddle, oldMiddleSize, newMiddle, newMiddleSize, suffix > 0, operations)) {
    SetFailure(patch, patchSize);
    return BDeltaNoMemory;
  }
  if (suffix > 0 && !WriteOperation(operations, kCopy, suffix, nullptr)) {
    SetFailure(patch, patchSize);
    return BDeltaNoMemory;
  }
  return Finish(oldData, oldSize, newData, newSize, operations, patch, patchSize);
}

BDeltaResult bdelta_create(const void* oldBytes, uint64_t oldSize, const void* newBytes,
                           uint64_t newSize, void** patch, uint64_t* patchSize) {
  const auto* oldData = static_cast<const uint8_t*>(oldBytes);
  const auto* newData = static_cast<const uint8_t*>(newBytes);
  if (newSize == 0 || oldSize >= kSearchLimit || newSize >= kSearchLimit - oldSize) {
    return WriteRaw(newData, newSize, patch, patchSize);
  }
  GrowBuffer operations;
  {
    // The scope frees the triangle before Finish allocates the rebuilt copy.
    Triangle v;
    Solution solution;
    // Without an edit limit kTooManyEdits cannot occur, so kNoMemory is the only failure to test.
    if (Search(oldData, static_cast<int64_t>(oldSize), newData, static_cast<int64_t>(newSize), v,
               solution) == SearchResult::kNoMemory ||
        !Emit(newData, oldSize, newSize, v, solution, operations)) {
      SetFailure(patch, patchSize);
      return BDeltaNoMemory;
    }
  }
  return Finish(oldData, oldSize, newData, newSize, operations, patch, patchSize);
}

BDeltaResult bdelta_apply(const void* oldBytes, uint64_t oldSize, const void* patch,
                          uint64_t patchSize, void** result, uint64_t* resultSize) {
  // Cleared first so that each failing return leaves these values; partial output is freed with
  // `out`.
  SetFailure(result, resultSize);
  const auto* patchData = static_cast<const uint8_t*>(patch);
  if (patchSize == 0 || !patchData) return BDeltaBadPatch;
  GrowBuffer out;
  // An unknown form byte matches neither branch and keeps this status.
  BDeltaResult status = BDeltaBadPatch;
  if (patchData[0] == kRawForm) {
    status = out.Append(patchData + 1, patchSize - 1) ? BDeltaOk : BDeltaNoMemory;
  } else if (patchData[0] == kOperationForm) {
    status =
        ApplyOperations(static_cast<const uint8_t*>(oldBytes), oldSize, patchData, patchSize, out);
  }
  if (status == BDeltaOk) out.Release(result, resultSize);
  return status;
}
