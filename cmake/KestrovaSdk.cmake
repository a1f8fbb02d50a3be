# The module SDK: what a plug-in module is built from, installed as the CMake
# package Kestrova (cmake --install <build> --component sdk --prefix <prefix>):
#
#   include/kestrova/{interfaces,glue,ini,util}/   the headers a module sees
#   include/kestrova/platform/sdl_window.h         the SDL window of a handle
#   lib/<archives>                                 glue, INI, util, platform,
#                                                  sdl_window
#   lib/kestrova/<objects>                         the glue's allocation operators
#   lib/cmake/Kestrova/                            find_package(Kestrova):
#       KestrovaConfig.cmake, KestrovaConfigVersion.cmake, KestrovaTargets.cmake
#       (Kestrova::glue with the operators, Kestrova::ini, Kestrova::util,
#       Kestrova::platform, Kestrova::interfaces), KestrovaSdlWindowTargets.cmake
#       (Kestrova::sdl_window, its own export set: on Linux it needs SDL2's
#       package, which no other target does), KestrovaModule.cmake
#       (kestrova_add_module, the same file the tree uses), the ELF version
#       script, and in the Windows SDK toolchain-mingw32.cmake
#   share/kestrova/example/                        the example module and its README
#
# The operators are object files, not an archive member, so that they are
# linked into every module whatever the link order (see glue/CMakeLists.txt).
# The version file refuses a consumer of another word size: the Windows SDK
# is for 32-bit modules only.
include(CMakePackageConfigHelpers)

set(KESTROVA_SDK_COMPONENT sdk)
set(_sdk_cmake_dir lib/cmake/Kestrova)

# The headers: every one a module may include; of platform/ only
# sdl_window.h, the SDL window of a handle for modules that draw
# (Kestrova::sdl_window; no other installed header includes a platform one,
# the archive of the platform layer is otherwise only linked). The window
# layer itself (kestrova_window) is the shell's, never the SDK's.
foreach(_folder interfaces glue util)
  file(GLOB _headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${_folder}/*.h)
  install(FILES ${_headers} DESTINATION include/kestrova/${_folder} COMPONENT ${KESTROVA_SDK_COMPONENT})
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/ini/ini_file.h DESTINATION include/kestrova/ini COMPONENT ${KESTROVA_SDK_COMPONENT})
install(FILES ${PROJECT_SOURCE_DIR}/platform/sdl_window.h DESTINATION include/kestrova/platform
  COMPONENT ${KESTROVA_SDK_COMPONENT})

set(_sdk_targets kestrova_interfaces kestrova_platform kestrova_util kestrova_glue_operators kestrova_glue kestrova_ini)
foreach(_target IN LISTS _sdk_targets)
  string(REGEX REPLACE "^kestrova_" "" _export_name ${_target})
  set_target_properties(${_target} PROPERTIES EXPORT_NAME ${_export_name})
endforeach()
install(TARGETS ${_sdk_targets} EXPORT KestrovaTargets
  ARCHIVE DESTINATION lib COMPONENT ${KESTROVA_SDK_COMPONENT}
  OBJECTS DESTINATION lib/kestrova COMPONENT ${KESTROVA_SDK_COMPONENT})
install(EXPORT KestrovaTargets NAMESPACE Kestrova:: DESTINATION ${_sdk_cmake_dir}
  COMPONENT ${KESTROVA_SDK_COMPONENT})
# The SDL window of a handle: an export set of its own, read by the
# configuration file only once what it links (SDL2::SDL2 on Linux) is found.
set_target_properties(kestrova_sdl_window PROPERTIES EXPORT_NAME sdl_window)
install(TARGETS kestrova_sdl_window EXPORT KestrovaSdlWindowTargets
  ARCHIVE DESTINATION lib COMPONENT ${KESTROVA_SDK_COMPONENT})
install(EXPORT KestrovaSdlWindowTargets NAMESPACE Kestrova:: DESTINATION ${_sdk_cmake_dir}
  COMPONENT ${KESTROVA_SDK_COMPONENT})

# What the configuration file finds before the targets: the thread library
# of the POSIX platform layer; and what Kestrova::sdl_window needs, looked
# for quietly (KESTROVA_SDK_SDL_WINDOW_NEEDS: a package name, or nothing).
if(KESTROVA_BACKEND STREQUAL "win32")
  set(KESTROVA_SDK_DEPENDENCIES "")
  set(KESTROVA_SDK_SDL_WINDOW_NEEDS "")
  set(_sdk_toolchain ${PROJECT_SOURCE_DIR}/cmake/toolchain-mingw32.cmake)
else()
  set(KESTROVA_SDK_DEPENDENCIES "find_dependency(Threads)")
  set(KESTROVA_SDK_SDL_WINDOW_NEEDS SDL2)
  set(_sdk_toolchain)
endif()
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/KestrovaConfig.cmake.in
  ${CMAKE_BINARY_DIR}/sdk/KestrovaConfig.cmake
  INSTALL_DESTINATION ${_sdk_cmake_dir})
# Versions 0.x change the module contract with the minor number: a consumer
# asking for 0.2 takes 0.2.x only. Besides the word size, the version file
# checks the platform the SDK's libraries are for, and names the toolchain
# file a consumer of the Windows SDK needs.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/sdk/KestrovaConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
if(KESTROVA_BACKEND STREQUAL "win32")
  set(_sdk_system Windows)
  set(_sdk_hint "32-bit Windows modules: configure with -DCMAKE_TOOLCHAIN_FILE=\${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw32.cmake")
else()
  set(_sdk_system ${CMAKE_SYSTEM_NAME})
  set(_sdk_hint "${CMAKE_SYSTEM_NAME} ${CMAKE_SYSTEM_PROCESSOR} modules, built without a cross toolchain")
endif()
file(APPEND ${CMAKE_BINARY_DIR}/sdk/KestrovaConfigVersion.cmake "
# The platform of the SDK's libraries.
if(NOT CMAKE_SYSTEM_NAME STREQUAL \"${_sdk_system}\")
  set(PACKAGE_VERSION \"\${PACKAGE_VERSION} (for ${_sdk_hint}; this project builds for \${CMAKE_SYSTEM_NAME})\")
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
")
install(FILES
    ${CMAKE_BINARY_DIR}/sdk/KestrovaConfig.cmake
    ${CMAKE_BINARY_DIR}/sdk/KestrovaConfigVersion.cmake
    ${PROJECT_SOURCE_DIR}/cmake/KestrovaModule.cmake
    ${PROJECT_SOURCE_DIR}/cmake/kestrova_module.map
    ${_sdk_toolchain}
  DESTINATION ${_sdk_cmake_dir}
  COMPONENT ${KESTROVA_SDK_COMPONENT})

install(FILES
    ${PROJECT_SOURCE_DIR}/modules/example/CMakeLists.txt
    ${PROJECT_SOURCE_DIR}/modules/example/README.md
    ${PROJECT_SOURCE_DIR}/modules/example/example_interface.h
    ${PROJECT_SOURCE_DIR}/modules/example/example_module.cpp
  DESTINATION share/kestrova/example
  COMPONENT ${KESTROVA_SDK_COMPONENT})

# The tests of the SDK, each a CMake script that installs it into a folder
# of the build tree and builds modules against it with this build's
# compiler and flags:
#   sdk_example   the installed example (share/kestrova/example), its
#                 exports, loaded by the example loader (modules/test)
#   sdk_module    a new module from outside the tree, run in a copy of the
#                 staged program (cmake/TestSdkModule.cmake)
function(kestrova_add_sdk_tests)
  # A cross build's modules are built with the toolchain file the SDK ships.
  kestrova_nested_build_settings(_forward _cross _sdk_display_lock)
  if(WIN32)
    set(_dump_tool ${CMAKE_OBJDUMP})
    set(_format pe)
  else()
    set(_dump_tool ${CMAKE_NM})
    set(_format elf)
  endif()
  set(_common
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DGENERATOR=${CMAKE_GENERATOR}
      "-DFORWARD=${_forward}"
      -DCROSS=${_cross}
      -DTOOL=${_dump_tool}
      -DFORMAT=${_format}
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}")

  set(_work ${CMAKE_BINARY_DIR}/sdk-example)
  set(_loader)
  get_property(_loader_target GLOBAL PROPERTY KESTROVA_EXAMPLE_LOADER)
  if(_loader_target AND TARGET ${_loader_target})
    set(_loader "$<TARGET_FILE:${_loader_target}>")
  endif()
  kestrova_target_path(_out_seen ${_work}/out)
  add_test(NAME sdk_example
    COMMAND ${CMAKE_COMMAND} ${_common}
      -DWORK_DIR=${_work}
      "-DLOADER=${_loader}"
      "-DLOADER_ARGUMENT=${_out_seen}"
      -P ${PROJECT_SOURCE_DIR}/cmake/TestSdkExample.cmake)
  set_tests_properties(sdk_example PROPERTIES TIMEOUT 240 ENVIRONMENT "KESTROVA_VIDEO=headless"
    RESOURCE_LOCK ${_sdk_display_lock})

  kestrova_target_path(_work_seen ${CMAKE_BINARY_DIR}/sdk-module)
  add_test(NAME sdk_module
    COMMAND ${CMAKE_COMMAND} ${_common}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/sdk-module
      -DWORK_DIR_SEEN=${_work_seen}
      -DPROBE_DIR=${PROJECT_SOURCE_DIR}/modules/sdk_probe
      -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -DSTAGE_DIR=${KESTROVA_STAGE_DIR}
      -P ${PROJECT_SOURCE_DIR}/cmake/TestSdkModule.cmake)
  set_tests_properties(sdk_module PROPERTIES TIMEOUT 300 ENVIRONMENT "KESTROVA_VIDEO=headless"
    RESOURCE_LOCK ${_sdk_display_lock})
  kestrova_wine_session(sdk_example sdk_module)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_add_sdk_tests)
