# The module SDK: what a plug-in module is built from, installed as a CMake
# package (cmake --install <build> --component sdk --prefix <prefix>):
#
#   include/{interfaces,glue,util,platform,ini}/*.h   the headers
#   lib/<archives>                                    glue, util, platform, INI
#   lib/kestrova/<objects>                            the glue's allocation operators
#   lib/cmake/Kestrova/                               find_package(Kestrova):
#       Kestrova::glue (with the operators), Kestrova::ini, Kestrova::util,
#       Kestrova::platform, Kestrova::interfaces, and kestrova_add_module
#
# The operators are object files, not an archive member, so that they are
# linked into every module whatever the link order (see glue/CMakeLists.txt).
set(KESTROVA_SDK_COMPONENT sdk)
set(_sdk_cmake_dir lib/cmake/Kestrova)

install(DIRECTORY
    ${PROJECT_SOURCE_DIR}/interfaces
    ${PROJECT_SOURCE_DIR}/glue
    ${PROJECT_SOURCE_DIR}/util
    ${PROJECT_SOURCE_DIR}/platform
    ${PROJECT_SOURCE_DIR}/ini
  DESTINATION include
  COMPONENT ${KESTROVA_SDK_COMPONENT}
  FILES_MATCHING PATTERN "*.h"
  PATTERN "win32" EXCLUDE
  PATTERN "posix" EXCLUDE)

set(_sdk_archives kestrova_ini kestrova_glue kestrova_util kestrova_platform)
foreach(_archive IN LISTS _sdk_archives)
  install(FILES $<TARGET_FILE:${_archive}> DESTINATION lib COMPONENT ${KESTROVA_SDK_COMPONENT})
endforeach()
install(FILES $<TARGET_OBJECTS:kestrova_glue_operators> DESTINATION lib/kestrova COMPONENT ${KESTROVA_SDK_COMPONENT})

# The system libraries the platform layer needs.
if(KESTROVA_BACKEND STREQUAL "win32")
  set(_sdk_system_libraries "winmm;ole32;shell32;user32;gdi32;shlwapi")
  set(_sdk_threads "")
else()
  set(_sdk_system_libraries "Threads::Threads;${CMAKE_DL_LIBS}")
  set(_sdk_threads "find_dependency(Threads)")
endif()

file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/sdk/KestrovaConfig.cmake CONTENT "\
# Kestrova module SDK, found by find_package(Kestrova).
include(CMakeFindDependencyMacro)
${_sdk_threads}
get_filename_component(_kestrova_prefix \"\${CMAKE_CURRENT_LIST_DIR}/../../..\" ABSOLUTE)
if(NOT TARGET Kestrova::glue)
  add_library(Kestrova::interfaces INTERFACE IMPORTED)
  set_target_properties(Kestrova::interfaces PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES \"\${_kestrova_prefix}/include\"
    INTERFACE_COMPILE_FEATURES cxx_std_20)
  add_library(Kestrova::platform STATIC IMPORTED)
  set_target_properties(Kestrova::platform PROPERTIES
    IMPORTED_LOCATION \"\${_kestrova_prefix}/lib/$<TARGET_FILE_NAME:kestrova_platform>\"
    INTERFACE_LINK_LIBRARIES \"Kestrova::interfaces;${_sdk_system_libraries}\")
  add_library(Kestrova::util STATIC IMPORTED)
  set_target_properties(Kestrova::util PROPERTIES
    IMPORTED_LOCATION \"\${_kestrova_prefix}/lib/$<TARGET_FILE_NAME:kestrova_util>\"
    INTERFACE_LINK_LIBRARIES Kestrova::platform)
  set(_kestrova_operators)
  foreach(_object $<PATH:GET_FILENAME,$<TARGET_OBJECTS:kestrova_glue_operators>>)
    list(APPEND _kestrova_operators \"\${_kestrova_prefix}/lib/kestrova/\${_object}\")
  endforeach()
  add_library(Kestrova::glue STATIC IMPORTED)
  set_target_properties(Kestrova::glue PROPERTIES
    IMPORTED_LOCATION \"\${_kestrova_prefix}/lib/$<TARGET_FILE_NAME:kestrova_glue>\"
    INTERFACE_LINK_LIBRARIES \"\${_kestrova_operators};Kestrova::util;Kestrova::interfaces\")
  add_library(Kestrova::ini STATIC IMPORTED)
  set_target_properties(Kestrova::ini PROPERTIES
    IMPORTED_LOCATION \"\${_kestrova_prefix}/lib/$<TARGET_FILE_NAME:kestrova_ini>\"
    INTERFACE_LINK_LIBRARIES Kestrova::glue)
  unset(_kestrova_operators)
endif()
unset(_kestrova_prefix)
include(\"\${CMAKE_CURRENT_LIST_DIR}/KestrovaModule.cmake\")
")

include(CMakePackageConfigHelpers)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/KestrovaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_BINARY_DIR}/sdk/KestrovaConfig.cmake
    ${CMAKE_BINARY_DIR}/sdk/KestrovaConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/KestrovaModule.cmake
    ${PROJECT_SOURCE_DIR}/cmake/kestrova_module.map
  DESTINATION ${_sdk_cmake_dir}
  COMPONENT ${KESTROVA_SDK_COMPONENT})

# The test of the SDK: install it into a folder of the build tree, build
# modules/example against it with this build's compiler and flags, check
# what the module exports, and load it with the example loader
# (modules/test) when the tests are built.
function(kestrova_add_sdk_test)
  set(_work ${CMAKE_BINARY_DIR}/sdk-example)
  set(_loader)
  get_property(_loader_target GLOBAL PROPERTY KESTROVA_EXAMPLE_LOADER)
  if(_loader_target AND TARGET ${_loader_target})
    set(_loader "$<TARGET_FILE:${_loader_target}>")
  endif()
  kestrova_target_path(_out_seen ${_work}/out)
  set(_forward)
  foreach(_var CMAKE_BUILD_TYPE CMAKE_TOOLCHAIN_FILE CMAKE_CXX_COMPILER CMAKE_C_COMPILER
      CMAKE_CXX_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MAKE_PROGRAM)
    if(DEFINED ${_var} AND NOT "${${_var}}" STREQUAL "")
      list(APPEND _forward "-D${_var}=${${_var}}")
    endif()
  endforeach()
  string(REPLACE ";" "|" _forward "${_forward}")
  if(WIN32)
    set(_dump_tool ${CMAKE_OBJDUMP})
    set(_format pe)
  else()
    set(_dump_tool ${CMAKE_NM})
    set(_format elf)
  endif()
  add_test(NAME sdk_example
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/modules/example
      -DWORK_DIR=${_work}
      -DGENERATOR=${CMAKE_GENERATOR}
      "-DFORWARD=${_forward}"
      -DTOOL=${_dump_tool}
      -DFORMAT=${_format}
      "-DLOADER=${_loader}"
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      "-DLOADER_ARGUMENT=${_out_seen}"
      -P ${PROJECT_SOURCE_DIR}/cmake/TestSdkExample.cmake)
  set_tests_properties(sdk_example PROPERTIES TIMEOUT 240)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_add_sdk_test)
