#pragma once
// The module allocation functions. The global operators new and delete of
// every module (the shell included) are replaced by the glue:
//   - with g_pMemoryManager set, a block comes from its Allocate (size, a, b,
//     g_pszOwnerName) and goes back through its Free;
//   - without it, the standard heap is used.
// A block always goes back to the heap that gave it: a standard-heap block
// released while a memory manager is attached is freed to the standard heap,
// a private-heap block released after the module detached from its memory
// manager (a static destructor run when the library is freed) goes back to
// that manager's heap while the heap lives, and is left alone once the heap
// is destroyed (it was released with it). The glue tells them apart by asking
// every memory manager it has used (FreeIfOwned), so a memory manager, once
// attached, must stay a live object until the module's last release (the
// shell's is a static object).
//
// The new-expression forms never give null: size 0 is served as 1 byte (a
// unique block), and on failure the new-handler is called and the
// allocation retried, or std::bad_alloc thrown; the nothrow forms give null
// instead. The aligned forms (std::align_val_t) are the run-time library's
// own and always use the standard heap.
#include <cstddef>
#include <cstdint>

// Allocation for texts, routed like operator new. Null for size 0 or when
// memory runs out (no new-handler, no exception). Without a memory manager
// (which the shell never relies on) the block comes from the standard heap.
void* GlueAllocate(uint32_t size);
// Releases a block from GlueAllocate (or any module allocation); null ignored.
void GlueFree(void* block);

// The allocation forms with two extra values, passed on to Allocate (and
// ignored on the standard heap). Release their blocks with plain delete.
void* operator new(std::size_t size, int32_t a, int32_t b);
void* operator new[](std::size_t size, int32_t a, int32_t b);
void operator delete(void* block, int32_t a, int32_t b) noexcept;
void operator delete[](void* block, int32_t a, int32_t b) noexcept;
