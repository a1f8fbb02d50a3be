# Shared helpers for the folders' CMakeLists.

# The word size of the target, from what the build was asked for (the
# toolchain's processor), not from what the compiler happens to produce: the
# tests compare the two.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86|X86)$")
  set(KESTROVA_TARGET_BITS 32)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|aarch64|arm64|ARM64)$")
  set(KESTROVA_TARGET_BITS 64)
else()
  message(FATAL_ERROR "Unknown target processor '${CMAKE_SYSTEM_PROCESSOR}'")
endif()

# kestrova_target_path(OUT PATH)
# PATH (a host path) as the programs of this build see it. Windows programs
# cross-built on Linux run under Wine, whose drive Z: is the host's root; a
# bare "/work/..." would be relative to whatever drive is current.
function(kestrova_target_path out path)
  if(CMAKE_CROSSCOMPILING AND WIN32 AND CMAKE_HOST_UNIX)
    string(REPLACE "/" "\\" path "${path}")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# kestrova_nested_build_settings(FORWARD CROSS DISPLAY_LOCK)
# What a test that configures a nested build against this one passes on:
# FORWARD, the compiler, flags and build type as "-DNAME=VALUE" items joined
# with "|" (a CMake script splits them again); CROSS, ON when this build uses
# a toolchain file (the nested build then uses the SDK's own); DISPLAY_LOCK,
# the ctest resource the test takes while the programs it runs open windows
# (tests/CMakeLists.txt).
function(kestrova_nested_build_settings forward_out cross_out lock_out)
  set(_forward)
  foreach(_var CMAKE_BUILD_TYPE CMAKE_CXX_COMPILER CMAKE_C_COMPILER
      CMAKE_CXX_FLAGS CMAKE_SHARED_LINKER_FLAGS CMAKE_MAKE_PROGRAM)
    if(DEFINED ${_var} AND NOT "${${_var}}" STREQUAL "")
      list(APPEND _forward "-D${_var}=${${_var}}")
    endif()
  endforeach()
  string(REPLACE ";" "|" _forward "${_forward}")
  set(_cross OFF)
  if(CMAKE_TOOLCHAIN_FILE)
    set(_cross ON)
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(_lock kestrova_desktop)
  else()
    set(_lock kestrova_native_display)
  endif()
  set(${forward_out} "${_forward}" PARENT_SCOPE)
  set(${cross_out} ${_cross} PARENT_SCOPE)
  set(${lock_out} ${_lock} PARENT_SCOPE)
endfunction()

# Where headers are found. The tree's own code includes "folder/header.h"
# from the source tree. The headers modules see include each other as
# <kestrova/folder/header.h>, so that a module's own "util/..." header can
# never stand in for one of them: in this build kestrova/ is a link to the
# folder in the build folder whose folders are links to the source tree's;
# in the installed SDK the include root is include/, above include/kestrova/
# (cmake/KestrovaSdk.cmake).
set(KESTROVA_HEADER_ROOT ${CMAKE_BINARY_DIR}/header-root)
file(MAKE_DIRECTORY ${KESTROVA_HEADER_ROOT}/kestrova)
foreach(_folder interfaces glue util ini platform)
  if(NOT EXISTS ${KESTROVA_HEADER_ROOT}/kestrova/${_folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${_folder} ${KESTROVA_HEADER_ROOT}/kestrova/${_folder} SYMBOLIC)
  endif()
endforeach()
set(KESTROVA_INCLUDE_DIRS $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}> $<BUILD_INTERFACE:${KESTROVA_HEADER_ROOT}>
    $<INSTALL_INTERFACE:include>)

# kestrova_library(NAME DIR DEPS...)
# A static library from every .cpp directly in DIR. Each layer folder calls it
# once, so adding a source file never means editing a CMakeLists.
function(kestrova_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
    target_include_directories(${name} PUBLIC ${KESTROVA_INCLUDE_DIRS})
    kestrova_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
    target_include_directories(${name} INTERFACE ${KESTROVA_INCLUDE_DIRS})
  endif()
endfunction()

function(kestrova_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

# kestrova_read_libs(OUT FILE DEFAULT...)
# The target names listed in FILE, one a line; blank lines and lines starting
# with '#' are skipped, so an empty file means "no project libraries". DEFAULT
# when FILE does not exist.
function(kestrova_read_libs out file)
  if(EXISTS ${file})
    file(STRINGS ${file} _lines)
    set(_libs)
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _line)
      if(_line AND NOT _line MATCHES "^#")
        list(APPEND _libs ${_line})
      endif()
    endforeach()
  else()
    set(_libs ${ARGN})
  endif()
  set(${out} ${_libs} PARENT_SCOPE)
endfunction()

# GoogleTest: the system package natively; for cross builds the sources that
# the googletest package installs, built once per build tree with the cross
# compiler.
macro(kestrova_find_gtest)
  if(NOT TARGET GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
      if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
        message(FATAL_ERROR "GoogleTest sources not found in /usr/src/googletest (Debian package googletest)")
      endif()
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      # Newer GoogleTest sources define these names themselves.
      foreach(_gt gtest gtest_main gmock)
        if(NOT TARGET GTest::${_gt})
          add_library(GTest::${_gt} ALIAS ${_gt})
        endif()
      endforeach()
    else()
      find_package(GTest REQUIRED)
    endif()
  endif()
endmacro()

# How long one test program may run before ctest stops it (seconds). Under
# Wine a crashed program ends at once (no crash dialog), so this only catches
# a program that hangs.
set(KESTROVA_TEST_TIMEOUT 300 CACHE STRING "Time-out of one test program, in seconds")

# kestrova_add_test(NAME [DISPLAY] SOURCES files... LIBS targets...)
# One GoogleTest program, registered as one ctest entry that writes
# test-results/NAME.xml. Cross builds run it through CMAKE_CROSSCOMPILING_EMULATOR
# (scripts/wine-run). DISPLAY: the program opens windows and runs on a
# display of its own (scripts/lib/display-run.sh; under Wine in a Wine
# desktop of its own too), or is skipped with the reason when there is none
# to be had. The program gets:
#   KESTROVA_TEST_DATA       environment variable: tests/data, as the program sees it
#   KESTROVA_TEST_DATA_DIR   compile definition, the same path as a string literal,
#                            for running the program directly
#   KESTROVA_TARGET_BITS     compile definition, 32 or 64
function(kestrova_add_test name)
  cmake_parse_arguments(T "DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  kestrova_find_gtest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  kestrova_warnings(${name})
  if(COMMAND kestrova_runtime_beside)
    kestrova_runtime_beside(${name})
  endif()
  kestrova_target_path(_data ${PROJECT_SOURCE_DIR}/tests/data)
  kestrova_target_path(_xml ${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  string(REPLACE "\\" "\\\\" _data_literal "${_data}")
  target_compile_definitions(${name} PRIVATE
    "KESTROVA_TEST_DATA_DIR=\"${_data_literal}\""
    KESTROVA_TARGET_BITS=${KESTROVA_TARGET_BITS})
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-results)
  kestrova_test_command(_command ${name} ${T_DISPLAY})
  add_test(NAME ${name} COMMAND ${_command} --gtest_output=xml:${_xml})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${KESTROVA_TEST_TIMEOUT}
    ENVIRONMENT "KESTROVA_TEST_DATA=${_data};KESTROVA_VIDEO=headless")
  if(T_DISPLAY)
    set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  kestrova_wine_session(${name})
endfunction()

# kestrova_wine_session(TEST...): in a cross build, the tests run their
# programs under Wine in the checkout's own Wine session, which the ctest
# fixture kestrova_wine_session sets up before them and ends after them
# (tests/CMakeLists.txt), so that `ctest` alone runs them as scripts/test does.
function(kestrova_wine_session)
  if(CMAKE_CROSSCOMPILING AND CMAKE_HOST_UNIX)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED kestrova_wine_session)
  endif()
endfunction()

# kestrova_test_command(OUT TARGET DISPLAY): the command that runs the test
# program TARGET; with DISPLAY true, on a display of its own (under Wine
# through the emulator, on that display; the program's own Wine desktop is
# set up by the Wine session's fixture, tests/CMakeLists.txt).
function(kestrova_test_command out target display)
  if(display)
    find_program(KESTROVA_BASH bash REQUIRED)
    set(_emulator)
    if(CMAKE_CROSSCOMPILING)
      set(_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
    endif()
    set(${out} ${KESTROVA_BASH} ${PROJECT_SOURCE_DIR}/scripts/lib/display-run.sh
      ${_emulator} $<TARGET_FILE:${target}> PARENT_SCOPE)
  else()
    set(${out} ${target} PARENT_SCOPE)
  endif()
endfunction()

# Staging: a build lays out the program tree as it is installed, in
# KESTROVA_STAGE_DIR (build/<preset>/stage):
#   Kestrova[.exe]   the shell                  kestrova_stage_program(target)
#   Core/            the modules                kestrova_stage_module(target)
#   <tools>          command-line tools         kestrova_stage_tool(target)
#   <data folders>   catalogs and other files   kestrova_stage_files(DESTINATION dir FILES ...)
# The target `stage` (part of `all`) depends on everything staged.
if(NOT TARGET stage)
  add_custom_target(stage ALL COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTROVA_STAGE_DIR})
endif()

function(kestrova_stage_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTROVA_STAGE_DIR})
  add_dependencies(stage ${target})
endfunction()

function(kestrova_stage_tool target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${KESTROVA_STAGE_DIR})
  add_dependencies(stage ${target})
endfunction()

# A module: a MODULE library named exactly as the target, with the platform's
# extension (.dll on Windows, .so elsewhere), in Core/.
function(kestrova_stage_module target)
  if(WIN32)
    set(_suffix .dll)
  else()
    set(_suffix .so)
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ${_suffix}
    LIBRARY_OUTPUT_DIRECTORY ${KESTROVA_STAGE_DIR}/Core
    RUNTIME_OUTPUT_DIRECTORY ${KESTROVA_STAGE_DIR}/Core)
  add_dependencies(stage ${target})
endfunction()

# kestrova_stage_files(DESTINATION dir FILES file...)
# Copies the files (source or generated) into DESTINATION under the staged
# tree whenever they change.
function(kestrova_stage_files)
  cmake_parse_arguments(S "" "DESTINATION" "FILES" ${ARGN})
  set(_outputs)
  foreach(_file IN LISTS S_FILES)
    get_filename_component(_abs ${_file} ABSOLUTE)
    get_filename_component(_base ${_file} NAME)
    set(_out ${KESTROVA_STAGE_DIR}/${S_DESTINATION}/${_base})
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTROVA_STAGE_DIR}/${S_DESTINATION}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_abs} ${_out}
      DEPENDS ${_abs}
      VERBATIM)
    list(APPEND _outputs ${_out})
  endforeach()
  get_property(_n GLOBAL PROPERTY KESTROVA_STAGE_FILES_COUNT)
  if(NOT _n)
    set(_n 0)
  endif()
  math(EXPR _n "${_n} + 1")
  set_property(GLOBAL PROPERTY KESTROVA_STAGE_FILES_COUNT ${_n})
  add_custom_target(stage_files_${_n} DEPENDS ${_outputs})
  add_dependencies(stage stage_files_${_n})
endfunction()
