// Every module carries its own copy of the C++ run-time library (it is
// linked statically, see cmake/KestrovaModule.cmake). That library takes an
// emergency buffer for exceptions with malloc when the module is loaded
// (some 70 KiB) and never gives it back by itself, so each load and unload
// of a module would lose it. The glue hands it back when the module's
// static objects are destroyed, that is when the library is freed (and at
// the end of the shell). Nothing may throw after that in the module, which
// is being unloaded anyway.
//
// Built into the glue's operators object, which every module links whole.
#include <cstddef>  // names the library (__GLIBCXX__)

#if defined(__GLIBCXX__)
namespace __gnu_cxx {
void __freeres() noexcept;
}

namespace {

struct RuntimeRelease {
  RuntimeRelease() = default;
  RuntimeRelease(const RuntimeRelease&) = delete;
  RuntimeRelease& operator=(const RuntimeRelease&) = delete;
  ~RuntimeRelease() { __gnu_cxx::__freeres(); }
};

RuntimeRelease s_RuntimeRelease;

}  // namespace
#endif
