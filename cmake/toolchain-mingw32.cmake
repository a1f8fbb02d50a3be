# Cross build of the 32-bit Windows program with mingw-w64 (POSIX thread model,
# so that std::mutex and GoogleTest are available). libstdc++ is linked
# statically into every binary, libgcc (and with it winpthreads) as the DLLs
# staged beside the program: see cmake/KestrovaWin32Runtime.cmake.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libstdc++ -shared-libgcc")
# Tests of the Kestrova tree run under Wine through its wrapper (prefix,
# display, no crash dialog). The copy of this file in the installed SDK has
# no wrapper beside it and sets no emulator.
get_filename_component(_kestrova_root ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
if(EXISTS ${_kestrova_root}/scripts/wine-run)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${_kestrova_root}/scripts/wine-run)
endif()
