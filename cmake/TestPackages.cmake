# cmake -DBUILD_DIR=... -DCPACK=... -DWORK_DIR=... -DWORK_DIR_SEEN=...
#       -DGENERATOR=... -DCROSS=ON|OFF -DFORWARD="-DVAR=value|..."
#       -DSYSTEM=win32|Linux-x86_64 -DVERSION=... [-DRUNTIME_DLLS="a.dll|b.dll"]
#       [-DEMULATOR=runner] -P TestPackages.cmake
#
# The packages of the build in BUILD_DIR, as a player and a module author
# get them:
#   1. cpack makes Kestrova-VERSION-SYSTEM and Kestrova-SDK-VERSION-SYSTEM
#      (.zip for win32, .tar.gz otherwise) in WORK_DIR/packages;
#   2. the program archive is unpacked into an empty folder, must hold the
#      program, its modules, the catalogs, kestrova-cat, README.txt and the
#      run-time DLLs named, and the demo game is played from there (through
#      EMULATOR when given): it must fly once and end as a good run does;
#   3. the SDK archive is unpacked into another empty folder and the example
#      module it ships is built against it (with its toolchain file when CROSS).
include(${CMAKE_CURRENT_LIST_DIR}/TestProgramRun.cmake)
foreach(_required BUILD_DIR CPACK WORK_DIR WORK_DIR_SEEN GENERATOR SYSTEM VERSION)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "TestPackages: ${_required} is needed")
  endif()
endforeach()
string(REPLACE "|" ";" _forward "${FORWARD}")
string(REPLACE "|" ";" _runtime_dlls "${RUNTIME_DLLS}")
if(SYSTEM STREQUAL "win32")
  set(_archive .zip)
  set(_exe .exe)
  set(_module .dll)
else()
  set(_archive .tar.gz)
  set(_exe)
  set(_module .so)
endif()

file(REMOVE_RECURSE ${WORK_DIR})
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages)
run(${CPACK} --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/packages -D CPACK_COMPONENTS_ALL=sdk)
set(_program_name Kestrova-${VERSION}-${SYSTEM})
set(_sdk_name Kestrova-SDK-${VERSION}-${SYSTEM})
foreach(_name ${_program_name} ${_sdk_name})
  if(NOT EXISTS ${WORK_DIR}/packages/${_name}${_archive})
    file(GLOB _made ${WORK_DIR}/packages/*)
    message(FATAL_ERROR "cpack made no ${_name}${_archive} (made: ${_made})")
  endif()
endforeach()

# unpack(NAME FOLDER): the archive NAME into the empty FOLDER; it holds the
# one folder NAME.
function(unpack name folder)
  file(MAKE_DIRECTORY ${folder})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK_DIR}/packages/${name}${_archive}
    WORKING_DIRECTORY ${folder} RESULT_VARIABLE _rc)
  file(GLOB _top RELATIVE ${folder} ${folder}/*)
  if(NOT _rc EQUAL 0 OR NOT _top STREQUAL name)
    message(FATAL_ERROR "${name}${_archive} did not unpack into the one folder ${name} (${_rc}: ${_top})")
  endif()
endfunction()

unpack(${_program_name} ${WORK_DIR}/program)
set(_tree ${WORK_DIR}/program/${_program_name})
foreach(_file Kestrova${_exe} kestrova-cat${_exe} README.txt Core/MenuSystem${_module} Core/FlightEngine${_module}
    Menu/MenuData.cat Flight/FlightData.cat ${_runtime_dlls})
  expect("the program archive has no ${_file}" EXISTS ${_tree}/${_file})
endforeach()
file(GLOB _modules ${_tree}/Core/*${_module})
list(LENGTH _modules _count)
expect("the program archive has ${_count} modules in Core, not 19" _count EQUAL 19)
foreach(_left debug.out Kestrova.INI)
  expect("the program archive holds ${_left}" NOT EXISTS ${_tree}/${_left})
endforeach()
check_failures(${WORK_DIR})

set(_emulator)
if(EMULATOR)
  set(_emulator ${EMULATOR})
endif()
play(${_tree} ${WORK_DIR} ${WORK_DIR_SEEN} "" ${_emulator})
set(_flew 0)
foreach(_line IN LISTS LOG)
  if(_line MATCHES " Flight: flight \".*\" in ")
    set(_flew 1)
  endif()
endforeach()
expect("the demo game played from the unpacked archive did not fly" _flew)
expect_line(Menu "DebriefScreen: the menu ends the game")
expect_no_line("[Uu]nable to load")

unpack(${_sdk_name} ${WORK_DIR}/sdk)
set(_sdk ${WORK_DIR}/sdk/${_sdk_name})
set(_toolchain)
if(CROSS)
  set(_toolchain -DCMAKE_TOOLCHAIN_FILE=${_sdk}/lib/cmake/Kestrova/toolchain-mingw32.cmake)
endif()
run(${CMAKE_COMMAND} -S ${_sdk}/share/kestrova/example -B ${WORK_DIR}/example -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${_sdk} ${_toolchain} ${_forward})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/example)
expect("the example module was not built against the unpacked SDK" EXISTS ${WORK_DIR}/example/ExampleModule${_module})
check_failures(${WORK_DIR})
message(STATUS "both archives of ${SYSTEM} checked")
