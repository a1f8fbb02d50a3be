# kestrova_add_module(NAME SOURCES file... [LIBS target...]
#                     [OUTPUT_NAME name] [OUTPUT_DIRECTORY dir])
#
# A plug-in module: a shared library named NAME (or OUTPUT_NAME) without a
# "lib" prefix, ending in ".dll" on Windows and ".so" elsewhere, which is
# what the library manager looks for when it is given a name without an
# extension. It links the glue (module variables, allocation operators,
# message entry points, attachment), the INI documents and LIBS, and the C++ runtime
# statically, so that every allocation of the module goes through its own
# glue and the module needs no compiler libraries. It exports only InitDLL
# and ExitDLL, declared with KV_MODULE_EXPORT (glue/module_export.h): the DLL
# export attribute on Windows; on ELF default visibility and a version
# script that makes every other symbol local.
#
# Used inside the Kestrova tree (the glue target kestrova_glue) and by
# modules built against the installed package (Kestrova::glue).
set(KESTROVA_MODULE_VERSION_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/kestrova_module.map)

function(kestrova_add_module name)
  cmake_parse_arguments(M "" "OUTPUT_NAME;OUTPUT_DIRECTORY" "SOURCES;LIBS" ${ARGN})
  if(NOT M_SOURCES)
    message(FATAL_ERROR "kestrova_add_module(${name}): no SOURCES")
  endif()
  # The INI code comes with the glue: "OPT" and "VER" hand out documents
  # whose operations are the module's own copy of that code.
  if(TARGET Kestrova::glue)
    set(_glue Kestrova::ini Kestrova::glue)
  elseif(TARGET kestrova_glue)
    set(_glue kestrova_ini kestrova_glue)
  else()
    message(FATAL_ERROR "kestrova_add_module(${name}): no glue target (find_package(Kestrova) first)")
  endif()
  if(NOT M_OUTPUT_NAME)
    set(M_OUTPUT_NAME ${name})
  endif()

  add_library(${name} SHARED ${M_SOURCES})
  target_link_libraries(${name} PRIVATE ${M_LIBS} ${_glue})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${M_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    C_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  if(M_OUTPUT_DIRECTORY)
    # The DLL is a runtime output on Windows, the shared object a library
    # output elsewhere; the import library is never used.
    set_target_properties(${name} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
      LIBRARY_OUTPUT_DIRECTORY ${M_OUTPUT_DIRECTORY}
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/import)
  endif()

  if(WIN32)
    set_target_properties(${name} PROPERTIES SUFFIX ".dll")
    target_compile_definitions(${name} PRIVATE "KV_EXPORT_ATTR=__declspec(dllexport)")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # Without any export attribute the linker would export every symbol.
      target_link_options(${name} PRIVATE -static-libstdc++ -shared-libgcc
        "LINKER:--exclude-all-symbols")
    endif()
  else()
    set_target_properties(${name} PROPERTIES SUFFIX ".so")
    target_compile_definitions(${name} PRIVATE "KV_EXPORT_ATTR=__attribute__((visibility(\"default\")))")
    target_link_options(${name} PRIVATE
      -static-libgcc -static-libstdc++
      "LINKER:--version-script=${KESTROVA_MODULE_VERSION_SCRIPT}"
      "LINKER:--no-undefined")
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${KESTROVA_MODULE_VERSION_SCRIPT})
  endif()
endfunction()
