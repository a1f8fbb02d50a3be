# Read by cpack for each run (CPACK_PROJECT_CONFIG_FILE): each archive holds
# one folder named as the archive. Run cpack once per component:
#   cpack --config CPackConfig.cmake                              the program
#   cpack --config CPackConfig.cmake -D CPACK_COMPONENTS_ALL=sdk  the SDK
if(CPACK_COMPONENTS_ALL STREQUAL "sdk")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_SDK_FILE_NAME})
elseif(CPACK_COMPONENTS_ALL STREQUAL "program")
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_ARCHIVE_PROGRAM_FILE_NAME})
else()
  message(FATAL_ERROR "Kestrova packages: one component at a time (CPACK_COMPONENTS_ALL program or sdk)")
endif()
