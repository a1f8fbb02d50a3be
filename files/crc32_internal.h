#pragma once
// Shared between the CRC-32 implementations. A "state" is the running value
// before the final complement (the checksum so far, complemented).
#include <cstddef>
#include <cstdint>

// Table-driven: any length.
uint32_t Crc32SlicedState(uint32_t state, const uint8_t* data, size_t length);

// Carry-less multiplication folding. length is a multiple of 16 and at least
// 64. Only on processors where Crc32FoldAvailable() is 1.
uint32_t Crc32FoldState(uint32_t state, const uint8_t* data, size_t length);
int32_t Crc32FoldAvailable();
