# cmake -DBUILD_DIR=... -DWORK_DIR=... -DWORK_DIR_SEEN=... -DPROBE_DIR=...
#       -DREADME=... -DSTAGE_DIR=... -DGENERATOR=... -DCROSS=ON|OFF
#       -DFORWARD="-DVAR=value|..." -DTOOL=... -DFORMAT=elf|pe [-DEMULATOR=runner]
#       -P TestSdkModule.cmake
#
# New modules built outside the tree against the installed SDK, run in a copy
# of the staged program:
#   1. the SDK component of BUILD_DIR is installed into WORK_DIR/prefix;
#   2. two module projects are made outside the source tree, in WORK_DIR: a
#      copy of PROBE_DIR (the module "Probe") and the module of the README's
#      walk-through, whose files are the README's code blocks that start
#      with a comment naming a file ("# CMakeLists.txt", "// hello.cpp");
#   3. each is configured with nothing but CMAKE_PREFIX_PATH (and, when
#      CROSS, the toolchain file the SDK ships), built, and its exports
#      checked: exactly InitDLL and ExitDLL; every installed header is
#      compiled on its own the same way. The README's module is built with
#      SDL2's package made unfindable (CMAKE_DISABLE_FIND_PACKAGE_SDL2): a
#      module that does not draw needs none. A third module, "Painter",
#      draws: it asks for the component sdl_window and calls WinSdlWindow;
#      on Linux, without SDL2's package, that consumer is refused with the
#      reason, on Windows it needs none;
#   4. STAGE_DIR is copied to WORK_DIR/install, the modules go into its Core
#      folder, and the program is run (through EMULATOR when given) once per
#      module, each named as the motion exporter in the player's Options.ini
#      (WORK_DIR/game; WORK_DIR_SEEN is WORK_DIR as the program sees it);
#   5. debug.out must show each module's lines under its own name, the
#      probe's checks all passed (see modules/sdk_probe/probe_module.cpp),
#      and the program must end as a run that goes well does.
include(${CMAKE_CURRENT_LIST_DIR}/TestProgramRun.cmake)
foreach(_required BUILD_DIR WORK_DIR WORK_DIR_SEEN PROBE_DIR README STAGE_DIR GENERATOR TOOL FORMAT)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "TestSdkModule: ${_required} is needed")
  endif()
endforeach()
string(REPLACE "|" ";" _forward "${FORWARD}")

file(REMOVE_RECURSE ${WORK_DIR})
set(_prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component sdk --prefix ${_prefix})
if(NOT EXISTS ${_prefix}/lib/cmake/Kestrova/KestrovaConfig.cmake)
  message(FATAL_ERROR "the SDK has no lib/cmake/Kestrova/KestrovaConfig.cmake")
endif()
# Of the platform layer only the header of the SDL window a module draws into.
file(GLOB _platform_headers RELATIVE ${_prefix}/include/kestrova/platform ${_prefix}/include/kestrova/platform/*)
if(NOT _platform_headers STREQUAL "sdl_window.h")
  message(FATAL_ERROR "the SDK installs platform headers besides sdl_window.h: ${_platform_headers}")
endif()

# The README's walk-through: its code blocks, each a file named in its first
# line. Semicolons are kept out of CMake's list handling while the text is cut.
file(READ ${README} _readme)
string(REPLACE ";" "@SEMICOLON@" _readme "${_readme}")
string(FIND "${_readme}" "\n## Writing a module" _at)
if(_at LESS 0)
  message(FATAL_ERROR "README has no section 'Writing a module'")
endif()
string(SUBSTRING "${_readme}" ${_at} -1 _section)
string(SUBSTRING "${_section}" 1 -1 _section)
string(FIND "${_section}" "\n## " _end)
if(_end GREATER 0)
  string(SUBSTRING "${_section}" 0 ${_end} _section)
endif()
string(REGEX MATCHALL "```(cmake|cpp)\n[^`]*```" _blocks "${_section}")
set(_walk ${WORK_DIR}/readme-module)
set(_walk_files)
foreach(_block IN LISTS _blocks)
  string(REGEX REPLACE "^```[a-z]+\n" "" _text "${_block}")
  string(REGEX REPLACE "```$" "" _text "${_text}")
  if(_text MATCHES "^(#|//) ([A-Za-z0-9_.]+)\n")
    string(REPLACE "@SEMICOLON@" ";" _text "${_text}")
    file(WRITE ${_walk}/${CMAKE_MATCH_2} "${_text}")
    list(APPEND _walk_files ${CMAKE_MATCH_2})
  endif()
endforeach()
if(NOT "CMakeLists.txt" IN_LIST _walk_files)
  message(FATAL_ERROR "the README's walk-through has no block '# CMakeLists.txt' (found: ${_walk_files})")
endif()
file(READ ${_walk}/CMakeLists.txt _walk_cmake)
if(NOT _walk_cmake MATCHES "kestrova_add_module\\(([A-Za-z0-9_]+)")
  message(FATAL_ERROR "the README's CMakeLists.txt makes no module")
endif()
set(_walk_module ${CMAKE_MATCH_1})

file(COPY ${PROBE_DIR}/ DESTINATION ${WORK_DIR}/probe-module)
# The probe has headers of its own named as the SDK's are inside it, first
# on its include path: the SDK's headers must not take them for their own.
foreach(_shadowed util/str_buffer.h util/cursor_list.h ini/ini_file.h interfaces/kv_types.h)
  file(WRITE ${WORK_DIR}/probe-module/own/${_shadowed}
    "#error \"the module's own ${_shadowed} was taken for the SDK's\"\n")
endforeach()
file(APPEND ${WORK_DIR}/probe-module/CMakeLists.txt "target_include_directories(Probe BEFORE PRIVATE own)\n")

set(_toolchain)
if(CROSS)
  set(_toolchain -DCMAKE_TOOLCHAIN_FILE=${_prefix}/lib/cmake/Kestrova/toolchain-mingw32.cmake)
endif()
if(FORMAT STREQUAL "pe")
  set(_suffix .dll)
else()
  set(_suffix .so)
endif()

# build(NAME SOURCE [OPTIONS...]): configures (with OPTIONS besides) and
# builds the project in SOURCE, checks the exports of its module NAME and
# sets NAME_FILE.
function(build name source)
  set(_build ${source}-build)
  run(${CMAKE_COMMAND} -S ${source} -B ${_build} -G ${GENERATOR}
      -DCMAKE_PREFIX_PATH=${_prefix} ${_toolchain} ${_forward} ${ARGN})
  run(${CMAKE_COMMAND} --build ${_build})
  set(_file ${_build}/${name}${_suffix})
  if(NOT EXISTS ${_file})
    message(FATAL_ERROR "no ${name}${_suffix} built in ${_build}")
  endif()
  run(${CMAKE_COMMAND} -DTOOL=${TOOL} -DFORMAT=${FORMAT} "-DMODULES=${_file}=ExitDLL,InitDLL"
      -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/CheckModuleExports.cmake)
  set(${name}_FILE ${_file} PARENT_SCOPE)
endfunction()
build(Probe ${WORK_DIR}/probe-module)
# A module that does not draw is built without SDL2's package.
set(_no_sdl -DCMAKE_DISABLE_FIND_PACKAGE_SDL2=ON)
build(${_walk_module} ${_walk} ${_no_sdl})

# A module that draws: the SDL window of the main window (none under the
# headless backend and on Windows, where a module draws into the HWND).
set(_painter ${WORK_DIR}/painter-module)
file(WRITE ${_painter}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(Painter LANGUAGES CXX)
find_package(Kestrova REQUIRED COMPONENTS glue sdl_window)
kestrova_add_module(Painter SOURCES painter.cpp LIBS Kestrova::sdl_window)
")
file(WRITE ${_painter}/painter.cpp [=[
#include <cstdint>

#include <kestrova/glue/attach.h>
#include <kestrova/glue/messages.h>
#include <kestrova/glue/module_export.h>
#include <kestrova/glue/module_variables.h>
#include <kestrova/interfaces/app_application_shell.h>
#include <kestrova/interfaces/int_interface_manager.h>
#include <kestrova/platform/sdl_window.h>

KV_MODULE_EXPORT int32_t InitDLL(kvModuleHandle, intIInterfaceManagerClass* registry) {
  if (AttachShell(u"Painter", registry) == 0) return 0;
  SDL_Window* window = WinSdlWindow(g_pApplicationShell->GetWindowHandle());
  dbgPrintInfo(u"Painter module loaded, SDL window: %s", window != nullptr ? u"there" : u"none");
  return 1;
}

KV_MODULE_EXPORT int32_t ExitDLL() { return DetachShell(u"Painter"); }
]=])
if(FORMAT STREQUAL "pe")
  # Windows: the window target needs no SDL at all.
  build(Painter ${_painter} ${_no_sdl})
else()
  build(Painter ${_painter})
endif()

# Every installed header compiles on its own against the SDK: none needs a
# header the SDK does not ship.
set(_headers_project ${WORK_DIR}/headers)
file(GLOB_RECURSE _headers RELATIVE ${_prefix}/include/kestrova ${_prefix}/include/kestrova/*.h)
set(_header_sources)
foreach(_header IN LISTS _headers)
  string(MAKE_C_IDENTIFIER "${_header}" _source)
  file(WRITE ${_headers_project}/${_source}.cpp "#include <kestrova/${_header}>\n")
  list(APPEND _header_sources ${_source}.cpp)
endforeach()
file(WRITE ${_headers_project}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(KestrovaHeaders LANGUAGES CXX)
find_package(Kestrova REQUIRED COMPONENTS glue ini)
add_library(headers OBJECT ${_header_sources})
target_link_libraries(headers PRIVATE Kestrova::glue Kestrova::ini)
")
run(${CMAKE_COMMAND} -S ${_headers_project} -B ${_headers_project}-build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${_prefix} ${_toolchain} ${_forward})
run(${CMAKE_COMMAND} --build ${_headers_project}-build)

# Consumers the package must refuse, each with its reason: a component it
# does not have, and a project for the other platform (the word size set by
# hand, as a 32-bit Linux or a 64-bit Windows project would have it).
macro(expect_refusal name expected)
  set(_dir ${WORK_DIR}/${name})
  file(WRITE ${_dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)\n${ARGN}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${_dir} -B ${_dir}-build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${_prefix}
                  ${_consumer_options} RESULT_VARIABLE _status OUTPUT_VARIABLE _said ERROR_VARIABLE _said)
  string(REGEX REPLACE "[ \t\r\n]+" " " _said "${_said}")
  if(_status EQUAL 0)
    message(SEND_ERROR "${name}: the SDK was accepted")
    math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
  elseif(NOT _said MATCHES "${expected}")
    message(SEND_ERROR "${name}: the refusal does not say '${expected}':\n${_said}")
    math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
  endif()
endmacro()
set(_consumer_options ${_toolchain} ${_forward})
expect_refusal(no-such-component "has no component sound, nothing .its components: glue, ini, util, platform, interfaces, sdl_window."
  "project(Components LANGUAGES CXX)\nfind_package(Kestrova REQUIRED COMPONENTS ini sound glue nothing)")
if(NOT FORMAT STREQUAL "pe")
  set(_consumer_options ${_toolchain} ${_forward} ${_no_sdl})
  expect_refusal(drawing-without-sdl "component sdl_window needs SDL2's CMake package .SDL2Config.cmake., which was not found"
    "project(Drawing LANGUAGES CXX)\nfind_package(Kestrova REQUIRED COMPONENTS glue sdl_window)")
endif()
set(_consumer_options)
if(CROSS)
  expect_refusal(linux-consumer "32-bit Windows modules: configure with -DCMAKE_TOOLCHAIN_FILE=.*toolchain-mingw32.cmake"
    "project(LinuxModule LANGUAGES NONE)\nset(CMAKE_SIZEOF_VOID_P 4)\nfind_package(Kestrova REQUIRED)")
else()
  expect_refusal(windows-consumer "modules, built without a cross toolchain; this project builds for Windows"
    "set(CMAKE_SYSTEM_NAME Windows)\nproject(WindowsModule LANGUAGES NONE)\nset(CMAKE_SIZEOF_VOID_P 8)\nfind_package(Kestrova REQUIRED)")
endif()

# The program tree, with both modules in Core.
set(_install ${WORK_DIR}/install)
file(COPY ${STAGE_DIR}/ DESTINATION ${_install})
file(COPY ${Probe_FILE} ${${_walk_module}_FILE} ${Painter_FILE} DESTINATION ${_install}/Core)
set(_emulator)
if(EMULATOR)
  set(_emulator ${EMULATOR})
endif()

play(${_install} ${WORK_DIR} ${WORK_DIR_SEEN} "[MotionExporter]\r\nExporterDLL=Probe\r\n" ${_emulator})
expect_line(Probe "Probe module loaded...")
foreach(_check
    "new takes a block of the shell's memory manager under the module's name"
    "delete gives the block back to the shell's memory manager"
    "std::u16string grows in blocks of the shell's memory manager under the module's name"
    "the records the module adds to the shell's options are blocks of the shell's memory manager"
    "the shell read the module's key back into blocks of its memory manager"
    "the records the shell allocated go back to the shell's memory manager from the module")
  expect_line(Probe "check passed: ${_check}")
endforeach()
expect_line(Probe "Probe module unloaded, 0 failed checks...")
expect_no_line("check FAILED")
expect_no_line("DLL library .*Probe")
# What the shell saved of the module's record.
file(STRINGS ${WORK_DIR}/game/Options.ini _options ENCODING UTF-16LE)
if(NOT "[Probe]" IN_LIST _options OR NOT "Loaded=1" IN_LIST _options)
  message(SEND_ERROR "Options.ini does not hold the probe's [Probe] Loaded=1")
  math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
endif()

play(${_install} ${WORK_DIR} ${WORK_DIR_SEEN} "[MotionExporter]\r\nExporterDLL=${_walk_module}\r\n" ${_emulator})
set(_walk_lines)
foreach(_line IN LISTS LOG)
  if(_line MATCHES " ${_walk_module}: ")
    list(APPEND _walk_lines "${_line}")
  endif()
endforeach()
list(LENGTH _walk_lines _count)
if(_count LESS 2)
  message(SEND_ERROR "debug.out has ${_count} lines of the README's module ${_walk_module} (two at least: loaded, unloaded)")
  math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
endif()
expect_no_line("DLL library .*${_walk_module}")
expect_no_line("Unable to exit application shell")

play(${_install} ${WORK_DIR} ${WORK_DIR_SEEN} "[MotionExporter]\r\nExporterDLL=Painter\r\n" ${_emulator})
expect_line(Painter "Painter module loaded, SDL window: none")
expect_no_line("DLL library .*Painter")
expect_no_line("Unable to exit application shell")

check_failures(${WORK_DIR})
string(REPLACE ";" "\n" _shown "${_walk_lines}")
message(STATUS "the probe's checks passed; the README's module ${_walk_module} said:\n${_shown}")
