# Script test of the second run of a Windows test (scripts/lib/test-run.sh,
# scripts/lib/results.sh, scripts/test-report.py), and of a program skipped
# for want of a display (scripts/lib/display-run.sh), without Wine: stand-in
# programs (run-again/program.sh) run through a runner that checks their end
# as scripts/wine-run does (run-again/runner.sh), in a ctest tree written
# here, and the tree is run and counted exactly as scripts/test does.
#   cmake -DSOURCE_DIR=checkout -DWORK=scratch -P TestRunAgain.cmake
include(${CMAKE_CURRENT_LIST_DIR}/TestProgramRun.cmake)
foreach(_required SOURCE_DIR WORK)
  if(NOT DEFINED ${_required})
    message(FATAL_ERROR "TestRunAgain: ${_required} is needed")
  endif()
endforeach()
find_program(BASH bash REQUIRED)
find_program(PYTHON3 python3 REQUIRED)
set(_here ${CMAKE_CURRENT_LIST_DIR}/run-again)
string(ASCII 59 _sc) # ';', which a list would split at

# tree(NAME PROGRAM:MODE...): WORK/NAME, a ctest tree of the programs; each
# runs under a time-out of 3 seconds and counts its runs in state/PROGRAM.
function(tree name)
  set(_dir ${WORK}/${name})
  file(REMOVE_RECURSE ${_dir})
  file(MAKE_DIRECTORY ${_dir}/test-results ${_dir}/state)
  set(_text "")
  foreach(_entry ${ARGN})
    string(REPLACE ":" ";" _entry "${_entry}")
    list(GET _entry 0 _program)
    list(GET _entry 1 _mode)
    string(APPEND _text "add_test(${_program} \"${BASH}\" \"${_here}/runner.sh\" \"${BASH}\" "
      "\"${_here}/program.sh\" ${_mode} \"${_dir}/state/${_program}\" "
      "\"--gtest_output=xml:${_dir}/test-results/${_program}.xml\")\n"
      "set_tests_properties(${_program} PROPERTIES TIMEOUT 3)\n")
  endforeach()
  file(WRITE ${_dir}/CTestTestfile.cmake "${_text}")
endfunction()

# run_tree(NAME): runs the tree as scripts/test does; sets STATUS (of the
# report), REPORT (its output) and RESULT_LINE (its last line).
function(run_tree name)
  set(_dir ${WORK}/${name})
  execute_process(COMMAND ${BASH} -c ". \"$1\"; kt_run_ctest \"$2\" --test-dir \"$2\" -j 4"
      bash ${SOURCE_DIR}/scripts/lib/test-run.sh ${_dir}
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "kt_run_ctest ended with ${_rc}:\n${_out}\n${_err}")
  endif()
  execute_process(COMMAND ${PYTHON3} ${SOURCE_DIR}/scripts/test-report.py win32=${_dir},ok,0,0
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _report ERROR_VARIABLE _err)
  string(STRIP "${_report}" _report)
  string(REGEX REPLACE ".*\n" "" _last "${_report}")
  message(STATUS "${name}: status ${_rc}\n${_report}")
  set(STATUS ${_rc} PARENT_SCOPE)
  set(REPORT "${_report}" PARENT_SCOPE)
  set(RESULT_LINE "${_last}" PARENT_SCOPE)
endfunction()

function(runs_of name program out)
  file(READ ${WORK}/${name}/state/${program} _n)
  string(STRIP "${_n}" _n)
  set(${out} ${_n} PARENT_SCOPE)
endfunction()

# The first run's record in ctest-junit.xml: PROGRAM's status there.
function(first_record name program out)
  file(READ ${WORK}/${name}/ctest-junit.xml _junit)
  if(_junit MATCHES "<testcase name=\"${program}\"[^>]*status=\"([a-z]+)\"")
    set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${out} missing PARENT_SCOPE)
  endif()
endfunction()

# A program that fails once fails the run, is not run again, and is not named
# as run again; the one that ended with status 0 without results once runs
# again, passes, and is named.
tree(mixed test_steady:pass test_fails:fail-once test_lost:no-results-once)
run_tree(mixed)
expect("a program that failed once must fail the run" STATUS EQUAL 1)
expect("the failed case is reported" REPORT MATCHES "FAILED  win32: test_fails: Stand.Fails0")
runs_of(mixed test_fails _n)
expect("a failed program must not run again (ran ${_n} times)" _n EQUAL 1)
runs_of(mixed test_lost _n)
expect("the program that wrote no results must run again (ran ${_n} times)" _n EQUAL 2)
set(_want "5 passed, 1 failed${_sc} run again under Wine: test_lost (ended without its results)")
expect("the result line names the second run: ${RESULT_LINE}" RESULT_LINE STREQUAL _want)
first_record(mixed test_lost _first)
expect("ctest-junit.xml keeps the first run of test_lost (${_first})" _first STREQUAL "fail")
first_record(mixed test_fails _first)
expect("ctest-junit.xml records test_fails as failed (${_first})" _first STREQUAL "fail")

# Only the symptom: the run passes, and says what ran again.
tree(lost test_steady:pass test_lost:no-results-once)
run_tree(lost)
expect("a second run for the symptom passes the run (status ${STATUS})" STATUS EQUAL 0)
set(_want "4 passed, 0 failed${_sc} run again under Wine: test_lost (ended without its results)")
expect("the result line names the second run: ${RESULT_LINE}" RESULT_LINE STREQUAL _want)

# A crash and a time-out fail for good: neither runs again.
tree(broken test_crash:crash-once test_hang:hang-once)
run_tree(broken)
expect("a crash and a time-out must fail the run" STATUS EQUAL 1)
runs_of(broken test_crash _n)
expect("a crashed program must not run again (ran ${_n} times)" _n EQUAL 1)
runs_of(broken test_hang _n)
expect("a program that timed out must not run again (ran ${_n} times)" _n EQUAL 1)
expect("nothing is named as run again: ${RESULT_LINE}" NOT RESULT_LINE MATCHES "run again")
# A program that needs a display it cannot get is skipped with the reason
# (scripts/lib/display-run.sh with neither Xvfb nor DISPLAY): it does not
# fail, and does not run.
set(_dir ${WORK}/no-display)
file(REMOVE_RECURSE ${_dir})
file(MAKE_DIRECTORY ${_dir}/test-results ${_dir}/state)
file(WRITE ${_dir}/CTestTestfile.cmake
  "add_test(test_windows \"${CMAKE_COMMAND}\" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY "
  "PATH=${_dir}/no-programs \"${BASH}\" \"${SOURCE_DIR}/scripts/lib/display-run.sh\" "
  "\"${BASH}\" \"${_here}/program.sh\" pass \"${_dir}/state/test_windows\" "
  "\"--gtest_output=xml:${_dir}/test-results/test_windows.xml\")\n"
  "set_tests_properties(test_windows PROPERTIES SKIP_RETURN_CODE 77)\n")
run_tree(no-display)
expect("a program without a display must not fail the run" STATUS EQUAL 0)
expect("the reason is given: ${REPORT}" REPORT MATCHES "SKIPPED  ?win32: test_windows: skipped: no display")
expect("the result line counts it as skipped: ${REPORT}" REPORT MATCHES "0 passed, 0 failed, 1 skipped")
expect("a program without a display must not run" NOT EXISTS ${_dir}/state/test_windows)
check_failures(${WORK})
