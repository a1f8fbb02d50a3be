# Shared helpers for the folders' CMakeLists.

# kestrova_library(NAME DIR DEPS...)
# A static library from every .cpp directly in DIR. Each layer folder calls it
# once, so adding a source file never means editing a CMakeLists.
function(kestrova_library name dir)
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    target_link_libraries(${name} PUBLIC ${ARGN})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    kestrova_warnings(${name})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARGN})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

function(kestrova_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
  endif()
endfunction()

# GoogleTest: the system package natively; for cross builds the sources that
# the googletest package installs, built with the cross compiler.
macro(kestrova_find_gtest)
  if(NOT TARGET GTest::gtest_main)
    if(CMAKE_CROSSCOMPILING)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      add_library(GTest::gtest ALIAS gtest)
      add_library(GTest::gtest_main ALIAS gtest_main)
      add_library(GTest::gmock ALIAS gmock)
    else()
      find_package(GTest REQUIRED)
    endif()
  endif()
endmacro()

# kestrova_add_test(NAME SOURCES files... LIBS targets...)
# One GoogleTest program, registered as one ctest entry. Cross builds run it
# through CMAKE_CROSSCOMPILING_EMULATOR (the Wine wrapper).
function(kestrova_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  kestrova_find_gtest()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest_main GTest::gmock)
  kestrova_warnings(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_output=xml:${CMAKE_BINARY_DIR}/test-results/${name}.xml)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "KESTROVA_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()
