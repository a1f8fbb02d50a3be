# Packages (CPack, archives only), made by scripts/package, or in a build
# folder by `cpack` (the program) and `cpack -D CPACK_COMPONENTS_ALL=sdk`
# (the SDK; cmake/KestrovaCPackProject.cmake names the archive's folder):
#
#   Kestrova-<version>-<system>       component "program": the staged tree as
#                                     a player installs it (the program, Core/,
#                                     the data folders with their catalogs,
#                                     kestrova-cat, on Windows the run-time
#                                     DLLs beside the program) and README.txt
#   Kestrova-SDK-<version>-<system>   component "sdk" (cmake/KestrovaSdk.cmake)
#
# <system> is "win32" (ZIP) for the Windows build and Linux-<processor>
# (tar.gz) for the native one. Each archive holds one folder of its name.
set(_package_system ${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_GENERATOR TGZ)
if(WIN32)
  set(_package_system win32)
  set(CPACK_GENERATOR ZIP)
endif()

# The staged tree, less what a run of the program from it leaves in its
# start directory (the log, the shell settings file a tester wrote, the
# temporary files of a save).
install(DIRECTORY ${KESTROVA_STAGE_DIR}/ DESTINATION . COMPONENT program USE_SOURCE_PERMISSIONS
  PATTERN "debug.out" EXCLUDE
  PATTERN "Kestrova.INI" EXCLUDE
  PATTERN "*.tmp" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/docs/player-readme.txt DESTINATION . RENAME README.txt COMPONENT program)

# The run-time DLLs the Windows program needs beside it, as the build
# publishes them (none when the property is empty).
function(kestrova_package_runtime_dlls)
  get_property(_dlls GLOBAL PROPERTY KESTROVA_WIN32_RUNTIME_DLLS)
  if(_dlls)
    install(FILES ${_dlls} DESTINATION . COMPONENT program)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_package_runtime_dlls)

set(CPACK_PACKAGE_NAME Kestrova)
set(CPACK_PACKAGE_VENDOR Kestrova)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_SYSTEM_NAME ${_package_system})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/KestrovaCPackProject.cmake)
set(CPACK_ARCHIVE_PROGRAM_FILE_NAME Kestrova-${PROJECT_VERSION}-${_package_system})
set(CPACK_ARCHIVE_SDK_FILE_NAME Kestrova-SDK-${PROJECT_VERSION}-${_package_system})
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES OFF)
include(CPack)

# The test of the packages (cmake/TestPackages.cmake): both archives made,
# the program unpacked into an empty folder and played, the example module
# built against the unpacked SDK.
function(kestrova_add_package_test)
  if(NOT KESTROVA_BUILD_TESTS)
    return()
  endif()
  kestrova_nested_build_settings(_forward _cross _display_lock)
  get_property(_dlls GLOBAL PROPERTY KESTROVA_WIN32_RUNTIME_DLLS)
  set(_dll_names)
  foreach(_dll IN LISTS _dlls)
    get_filename_component(_name ${_dll} NAME)
    list(APPEND _dll_names ${_name})
  endforeach()
  string(REPLACE ";" "|" _dll_names "${_dll_names}")
  kestrova_target_path(_work_seen ${CMAKE_BINARY_DIR}/package-test)
  add_test(NAME packages
    COMMAND ${CMAKE_COMMAND}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DCPACK=${CMAKE_CPACK_COMMAND}
      -DWORK_DIR=${CMAKE_BINARY_DIR}/package-test
      -DWORK_DIR_SEEN=${_work_seen}
      -DGENERATOR=${CMAKE_GENERATOR}
      "-DFORWARD=${_forward}"
      -DCROSS=${_cross}
      -DSYSTEM=${_package_system}
      -DVERSION=${PROJECT_VERSION}
      "-DRUNTIME_DLLS=${_dll_names}"
      "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
      -P ${PROJECT_SOURCE_DIR}/cmake/TestPackages.cmake)
  # The unpacked program opens its window (headless natively): it takes
  # turns on the display.
  set_tests_properties(packages PROPERTIES TIMEOUT 300 RESOURCE_LOCK ${_display_lock}
    ENVIRONMENT "KESTROVA_VIDEO=headless")
  kestrova_wine_session(packages)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kestrova_add_package_test)
