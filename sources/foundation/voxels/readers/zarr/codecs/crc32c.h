#pragma once
// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78, initial value and
// final xor all ones), the checksum of Zarr's "crc32c" codec. Uses the
// processor's CRC32 instruction where there is one. Any thread.
#include <cstddef>
#include <cstdint>

uint32_t Crc32c(const uint8_t* data, size_t length);
