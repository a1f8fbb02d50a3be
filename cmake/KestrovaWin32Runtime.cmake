# The two compiler run-time DLLs of the Windows build. The program and every
# module link libstdc++ statically and libgcc shared (-static-libstdc++
# -shared-libgcc, cmake/toolchain-mingw32.cmake): one libgcc, and so one
# emulated thread-local storage, for the whole process, which frees its
# thread-library keys (Windows TLS slots) when a module is freed, where a
# static copy in each module took a slot for good at every load. libgcc's DLL
# needs winpthreads as a DLL too.
#
# KESTROVA_WIN32_RUNTIME_DLLS (global property): their full paths, found from
# the cross compiler; empty in a build that is not for Windows. The build
# stages them beside Kestrova.exe; kestrova_runtime_beside(target) copies
# them beside another program that loads modules (the test programs).
set_property(GLOBAL PROPERTY KESTROVA_WIN32_RUNTIME_DLLS "")
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # A build folder configured with the earlier all-static default keeps it
  # in its cache: move it to the current one.
  foreach(_kind EXE SHARED MODULE)
    if(CMAKE_${_kind}_LINKER_FLAGS STREQUAL "-static -static-libgcc -static-libstdc++")
      set(CMAKE_${_kind}_LINKER_FLAGS "-static-libstdc++ -shared-libgcc" CACHE STRING
        "Flags used by the linker during the creation of ${_kind} targets." FORCE)
    endif()
  endforeach()
  set(_kestrova_runtime)
  foreach(_dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${_dll}
      OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0 OR NOT IS_ABSOLUTE "${_path}" OR NOT EXISTS "${_path}")
      message(FATAL_ERROR "the cross compiler does not know where ${_dll} is (got '${_path}')")
    endif()
    file(REAL_PATH "${_path}" _path)
    list(APPEND _kestrova_runtime ${_path})
  endforeach()
  set_property(GLOBAL PROPERTY KESTROVA_WIN32_RUNTIME_DLLS ${_kestrova_runtime})
  kestrova_stage_files(DESTINATION . FILES ${_kestrova_runtime})
endif()

# Copies the run-time DLLs into the folder of target's file after each build
# of it; nothing outside the Windows build.
function(kestrova_runtime_beside target)
  get_property(_dlls GLOBAL PROPERTY KESTROVA_WIN32_RUNTIME_DLLS)
  if(_dlls)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_dlls} $<TARGET_FILE_DIR:${target}>
      VERBATIM)
  endif()
endfunction()
