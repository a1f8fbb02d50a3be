#pragma once
// The standard CRC-32 (as in zip, PNG and Ethernet): reflected polynomial
// 0xEDB88320, initial value 0xFFFFFFFF, final complement. Crc32 of
// "123456789" is 0xCBF43926.
//
// Crc32Update continues a checksum over more bytes: start with 0 and pass
// each result back in, so that a file can be summed in chunks
// (Crc32Update(Crc32Update(0, a, n), b, m) == Crc32 of a followed by b).
//
// The work is done with carry-less multiplication where the processor has
// it (chosen once at run time) and with a slice-by-8 table otherwise; every
// implementation gives the same result. Safe from any thread.
#include <cstddef>
#include <cstdint>

uint32_t Crc32Update(uint32_t crc, const void* data, size_t length);

inline uint32_t Crc32(const void* data, size_t length) { return Crc32Update(0, data, length); }

// The individual implementations, for tests and benchmarks. Crc32UpdateFolded
// may only be called when Crc32HasFolding() is 1.
uint32_t Crc32UpdateSliced(uint32_t crc, const void* data, size_t length);
uint32_t Crc32UpdateFolded(uint32_t crc, const void* data, size_t length);
int32_t Crc32HasFolding();

// Name of the implementation Crc32Update uses here ("pclmul" or "slice-by-8").
const char* Crc32Implementation();
