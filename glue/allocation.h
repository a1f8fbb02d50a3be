#pragma once
// The module allocation functions. The global operators new and delete of
// every module (the shell included) are replaced by the glue:
//   - with g_pMemoryManager set, a block comes from its Allocate (size, a, b,
//     g_pszOwnerName) and goes back through its Free;
//   - without it, the standard heap is used.
// A block always goes back to the heap that gave it: a standard-heap block
// released while a memory manager is attached is freed to the standard heap,
// and a private-heap block released after the memory manager is gone is left
// alone (it was released with the heap).
#include <cstddef>
#include <cstdint>

// Allocation for texts. Null for size 0 or when memory runs out.
void* GlueAllocate(uint32_t size);
// Releases a block from GlueAllocate (or any module allocation); null ignored.
void GlueFree(void* block);

// The allocation forms with two extra values, passed on to Allocate.
void* operator new(std::size_t size, int32_t a, int32_t b);
void* operator new[](std::size_t size, int32_t a, int32_t b);
void operator delete(void* block, int32_t a, int32_t b) noexcept;
void operator delete[](void* block, int32_t a, int32_t b) noexcept;
