# What the script tests that run the program share (included with -P
# scripts: TestSdkModule.cmake, TestPackages.cmake).
cmake_policy(VERSION 3.25)

# run(COMMAND...): runs it; a nonzero status fails the test with its output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "failed (${_rc}): ${ARGN}\n${_out}\n${_err}")
  endif()
endfunction()

# play(INSTALL WORK WORK_SEEN OPTIONS [EMULATOR...]): one run of the program
# tree INSTALL in a sandbox: WORK/game is the player's game folder (WORK_SEEN
# is WORK as the program sees it), WORK/home KESTROVA_HOME; Kestrova.INI in
# INSTALL sets the full log, the game folder and a BaseDirectory of the
# sandbox's own; Options.ini in the game folder is OPTIONS (CR LF lines;
# none when empty).
# With EMULATOR the Windows program runs through it, and what it wrote under
# the Wine prefix's own folders is removed afterwards. The run must end as
# one that goes well does (exit status 0 on POSIX, 1 on Windows); LOG is
# set to the lines of debug.out.
function(play install work work_seen options)
  set(_emulator ${ARGN})
  file(MAKE_DIRECTORY ${work}/game ${work}/home)
  string(MD5 _tag "${work}")
  string(SUBSTRING "${_tag}" 0 8 _tag)
  set(_base "KestrovaTest-${_tag}")
  string(REPLACE "/" "\\" _game_seen "${work_seen}/game")
  file(WRITE ${install}/Kestrova.INI
    "[Debug]\r\nOutputLevel=4\r\n[Directory]\r\nBaseDirectory=${_base}\r\nGameDirectory=${_game_seen}\r\n")
  file(REMOVE ${work}/game/Options.ini)
  if(NOT options STREQUAL "")
    file(WRITE ${work}/game/Options.ini "${options}")
  endif()
  file(REMOVE ${install}/debug.out)
  if(_emulator)
    set(_program ${_emulator} ./Kestrova.exe)
    set(_success 1)
  else()
    set(_program ./Kestrova)
    set(_success 0)
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env KESTROVA_HOME=${work}/home ${_program}
    WORKING_DIRECTORY ${install} TIMEOUT 120
    RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
  if(_emulator)
    get_filename_component(_checkout "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.." ABSOLUTE)
    foreach(_prefix "$ENV{KESTROVA_WINEPREFIX}" "${_checkout}/build/wine-prefix"
        "$ENV{XDG_CACHE_HOME}/kestrova/wine-prefix"
        "$ENV{HOME}/.cache/kestrova/wine-prefix")
      if(_prefix MATCHES "^/kestrova" OR NOT IS_DIRECTORY "${_prefix}/drive_c")
        continue()
      endif()
      file(GLOB _found LIST_DIRECTORIES true
        "${_prefix}/drive_c/users/*/Saved Games/${_base}" "${_prefix}/drive_c/users/*/AppData/*/${_base}"
        "${_prefix}/drive_c/users/*/Documents/${_base}" "${_prefix}/drive_c/ProgramData/${_base}")
      if(_found)
        file(REMOVE_RECURSE ${_found})
      endif()
    endforeach()
  endif()
  set(_log)
  if(EXISTS ${install}/debug.out)
    file(STRINGS ${install}/debug.out _log)
  endif()
  if(NOT "${_rc}" STREQUAL "${_success}")
    string(REPLACE ";" "\n" _shown "${_log}")
    message(FATAL_ERROR "the program in ${install} ended with ${_rc} (expected ${_success}):\n${_out}\n${_err}\n${_shown}")
  endif()
  set(LOG "${_log}" PARENT_SCOPE)
endfunction()

# expect_line(OWNER TEXT): LOG has a line by OWNER with exactly TEXT.
# expect_no_line(REGEX): no line of LOG matches. Each miss counts in
# TEST_FAILURES and is reported; the script ends with check_failures().
set(TEST_FAILURES 0)
macro(expect_line owner text)
  set(_seen 0)
  foreach(_line IN LISTS LOG)
    string(FIND "${_line}" " ${owner}: ${text}" _pos)
    if(_pos GREATER 0)
      string(LENGTH "${_line}" _length)
      string(LENGTH " ${owner}: ${text}" _tail)
      math(EXPR _pos "${_pos} + ${_tail}")
      if(_pos EQUAL _length)
        set(_seen 1)
      endif()
    endif()
  endforeach()
  if(NOT _seen)
    message(SEND_ERROR "debug.out has no line '${owner}: ${text}'")
    math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
  endif()
endmacro()
macro(expect_no_line pattern)
  foreach(_line IN LISTS LOG)
    if(_line MATCHES "${pattern}")
      message(SEND_ERROR "debug.out: ${_line}")
      math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
    endif()
  endforeach()
endmacro()
macro(expect condition_text)
  if(NOT (${ARGN}))
    message(SEND_ERROR "${condition_text}")
    math(EXPR TEST_FAILURES "${TEST_FAILURES} + 1")
  endif()
endmacro()
function(check_failures where)
  if(TEST_FAILURES GREATER 0)
    message(FATAL_ERROR "${TEST_FAILURES} checks failed; the run is in ${where}")
  endif()
endfunction()
