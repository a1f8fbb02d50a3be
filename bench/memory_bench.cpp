// Allocation and release through the module allocation functions with the
// memory manager attached, beside glibc's malloc/free and mimalloc, on 1 and
// 8 threads, in two patterns:
//   alloc_once  one block allocated and released at once;
//   alloc_live  1000 blocks allocated, then released oldest first.
// The goal of alloc_once is stated against malloc (the glue at most as slow),
// that of alloc_live against mimalloc (the glue at most 1.25 of its time), at
// every size and thread count.
//
// mimalloc's shared library replaces malloc for the whole process when it is
// linked, and its __libc_malloc and __libc_free too, so glibc's allocator is
// reached by looking malloc and free up in the C library itself
// (dlsym on the handle of libc.so.6 searches that library first).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <mimalloc.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include "core/memory_manager.h"
#include "glue/module_variables.h"
#include "platform/private_heap.h"

namespace {

// glibc's own malloc and free, whatever replaces them in the process; the
// run stops when the function found does not lie in the C library.
template <class F>
F LibcFunction(const char* name) {
  void* libc = dlopen(LIBC_SO, RTLD_NOW | RTLD_NOLOAD);
  void* function = libc != nullptr ? dlsym(libc, name) : nullptr;
  Dl_info where{};
  if (function == nullptr || dladdr(function, &where) == 0 || where.dli_fname == nullptr ||
      std::string(where.dli_fname).find(LIBC_SO) == std::string::npos) {
    std::abort();
  }
  return reinterpret_cast<F>(function);
}
void* (*const s_libcMalloc)(std::size_t) = LibcFunction<void* (*)(std::size_t)>("malloc");
void (*const s_libcFree)(void*) = LibcFunction<void (*)(void*)>("free");

constexpr int kLive = 1000;

// Attaches the memory manager once for the whole run (never detached: the
// benchmark library's own blocks come from its heap from then on).
void Attach() {
  static const bool attached = [] {
    InitMemoryManager();
    return g_pMemoryManager != nullptr;
  }();
  if (!attached) std::abort();
}

struct Glue {
  static void* Take(std::size_t size) { return ::operator new(size); }
  static void Give(void* block) { ::operator delete(block); }
};
// The private heap itself, without the allocation functions and the
// manager around it.
struct Heap {
  static void* Take(std::size_t size) { return PrivateHeapAlloc(GetMemoryManager().Heap(), size); }
  static void Give(void* block) { PrivateHeapFree(GetMemoryManager().Heap(), block); }
};
// The manager's operations as the glue calls them, through the interface.
struct Manager {
  static memIMemoryManagerClass* Get() {
    static memIMemoryManagerClass* const manager = &GetMemoryManager();
    return manager;
  }
  static void* Take(std::size_t size) { return Get()->Allocate(static_cast<uint32_t>(size), 0, 0, nullptr); }
  static void Give(void* block) { Get()->FreeIfOwned(block); }
};
struct Glibc {
  static void* Take(std::size_t size) { return s_libcMalloc(size); }
  static void Give(void* block) { s_libcFree(block); }
};
struct Mimalloc {
  static void* Take(std::size_t size) { return mi_malloc(size); }
  static void Give(void* block) { mi_free(block); }
};

template <class A>
void AllocOnce(benchmark::State& state, const char* label) {
  Attach();
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    void* block = A::Take(size);
    benchmark::DoNotOptimize(block);
    static_cast<char*>(block)[0] = 1;
    A::Give(block);
  }
  if (label != nullptr) state.SetLabel(label);
  state.SetItemsProcessed(state.iterations());
}

template <class A>
void AllocLive(benchmark::State& state, const char* label) {
  Attach();
  const std::size_t size = static_cast<std::size_t>(state.range(0));
  void* blocks[kLive];
  for (auto _ : state) {
    for (void*& block : blocks) {
      block = A::Take(size);
      static_cast<char*>(block)[0] = 1;
    }
    benchmark::ClobberMemory();
    for (void* block : blocks) A::Give(block);
  }
  if (label != nullptr) state.SetLabel(label);
  state.SetItemsProcessed(state.iterations() * kLive);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int size : {16, 64, 256, 1024, 4096}) b->Arg(size);
  b->Threads(1)->Threads(8)->UseRealTime();
}

template <class A>
// label: "peer=NAME" and a goal, or null (the peer is "baseline").
void Register(const char* name, void (*pattern)(benchmark::State&, const char*), const char* label) {
  benchmark::RegisterBenchmark(name, [pattern, label](benchmark::State& state) { pattern(state, label); })->Apply(Sizes);
}

const bool s_registered = [] {
  Register<Glibc>("alloc_once/malloc", AllocOnce<Glibc>, nullptr);
  Register<Mimalloc>("alloc_once/mimalloc", AllocOnce<Mimalloc>, "peer=malloc");
  Register<Glue>("alloc_once/glue", AllocOnce<Glue>, "peer=malloc goal=1.0");
  Register<Manager>("alloc_once/manager", AllocOnce<Manager>, "peer=malloc");
  Register<Heap>("alloc_once/heap", AllocOnce<Heap>, "peer=malloc");
  Register<Mimalloc>("alloc_live/mimalloc", AllocLive<Mimalloc>, nullptr);
  Register<Glibc>("alloc_live/malloc", AllocLive<Glibc>, "peer=mimalloc");
  Register<Glue>("alloc_live/glue", AllocLive<Glue>, "peer=mimalloc goal=1.25");
  Register<Heap>("alloc_live/heap", AllocLive<Heap>, "peer=mimalloc");
  return true;
}();

}  // namespace
