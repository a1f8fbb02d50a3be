# cmake -DBUILD_DIR=... -DWORK_DIR=... -DGENERATOR=... -DCROSS=ON|OFF
#       -DFORWARD="-DVAR=value|..." -DTOOL=... -DFORMAT=elf|pe
#       [-DLOADER=program -DEMULATOR=runner -DLOADER_ARGUMENT=folder]
#       -P TestSdkExample.cmake
#
# Installs the SDK component of the build in BUILD_DIR into WORK_DIR/prefix,
# configures and builds the example the SDK ships (share/kestrova/example)
# against it (WORK_DIR/build, with the SDK's toolchain file when CROSS; the
# module itself in WORK_DIR/out), checks that it exports only its two entry
# points, and, with LOADER, runs LOADER (through EMULATOR, when there is one)
# on LOADER_ARGUMENT, the output folder as the program sees it.
foreach(_required BUILD_DIR WORK_DIR GENERATOR TOOL FORMAT)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "TestSdkExample: ${_required} is needed")
  endif()
endforeach()
string(REPLACE "|" ";" _forward "${FORWARD}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "failed (${_rc}): ${ARGN}\n${_out}\n${_err}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --component sdk --prefix ${WORK_DIR}/prefix)
set(_toolchain)
if(CROSS)
  set(_toolchain -DCMAKE_TOOLCHAIN_FILE=${WORK_DIR}/prefix/lib/cmake/Kestrova/toolchain-mingw32.cmake)
endif()
run(${CMAKE_COMMAND} -S ${WORK_DIR}/prefix/share/kestrova/example -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix ${_toolchain}
    -DEXAMPLE_OUTPUT_DIRECTORY=${WORK_DIR}/out
    ${_forward})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

file(GLOB _modules ${WORK_DIR}/out/ExampleModule.*)
if(NOT _modules)
  message(FATAL_ERROR "no ExampleModule built in ${WORK_DIR}/out")
endif()
list(GET _modules 0 _module)
run(${CMAKE_COMMAND} -DTOOL=${TOOL} -DFORMAT=${FORMAT} "-DMODULES=${_module}=ExitDLL,InitDLL"
    -P ${CMAKE_CURRENT_LIST_DIR}/CheckModuleExports.cmake)
if(LOADER)
  set(_runner)
  if(EMULATOR)
    set(_runner ${EMULATOR})
  endif()
  execute_process(COMMAND ${_runner} ${LOADER} ${LOADER_ARGUMENT} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  message(STATUS "${_out}")
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "the example module failed in the loader (${_rc}):\n${_out}\n${_err}")
  endif()
endif()
message(STATUS "built and checked ${_module}")
