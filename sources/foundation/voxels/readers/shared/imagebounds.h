#pragma once
// Bounds on what an image file may make a reader allocate: a buffer of
// decoded samples is accepted only when a file of its size could hold it
// (its bytes times the largest ratio its codec reaches) and it fits in the
// memory budget (half the machine's RAM). Readers check a claimed size
// before they allocate, so that a small hostile file is refused at once
// with one clear message instead of exhausting the memory.
//
// Any thread; the budget override is one atomic value.
#include <cstdint>
#include <string>

namespace ImageBounds {

// Largest decoded-to-stored ratios of the codecs the readers meet.
constexpr uint64_t kRatioRaw = 1;
constexpr uint64_t kRatioPackBits = 128;
constexpr uint64_t kRatioLZW = 4096;
constexpr uint64_t kRatioDeflate = 1032;
// Arithmetic-coded JPEG, and codecs whose ratio has no useful bound (zstd,
// LZMA, ...).
constexpr uint64_t kRatioUnbounded = 1 << 16;
// Huffman-coded JPEG: every 8 x 8 block of the full-resolution component
// costs at least one bit, whatever the tables, scans or subsampling, so a
// pixel of n samples takes at least 1/64 bit for n bytes. (libjpeg decodes
// a truncated file as if the rest were there, which this bound refuses.)
constexpr uint64_t JpegHuffmanRatio(uint64_t samplesPerPixel) { return 64 * 8 * samplesPerPixel; }
// Headers, tables and padding: a file this small may still hold a tiny image.
constexpr uint64_t kSlackBytes = 64 << 10;

// The process's memory budget (misc/memorybudget.h).
uint64_t MemoryBudget();

// MemoryBudget::Set.
void SetMemoryBudget(uint64_t bytes);

// True when `decodedBytes` (saturated: callers multiply claimed counts with
// SaturatingProduct) may come from a file of `fileBytes` whose codec
// reaches at most `maxRatio`, and fits in the memory budget. False with
// the reason in `reason` otherwise.
bool Plausible(uint64_t decodedBytes, uint64_t fileBytes, uint64_t maxRatio, std::string& reason);

// a x b, or UINT64_MAX when that overflows.
uint64_t SaturatingProduct(uint64_t a, uint64_t b);

}  // namespace ImageBounds
