# GoogleTest for the Windows test executables, built from Debian's sources
# (package googletest) with the same cross compiler as the code under test:
# no prebuilt GoogleTest library exists for the Windows target.
set(JQ_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${JQ_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${JQ_GOOGLETEST_SOURCE}: install the Debian "
                      "package googletest, or configure with -DJQ_BUILD_TESTS=OFF for jqjob.exe alone")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
# SYSTEM: its headers are not ours to keep free of warnings.
add_subdirectory(${JQ_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(target gtest gtest_main)
  target_compile_options(${target} PRIVATE ${JQ_TEST_COMPILE_OPTIONS})
endforeach()
