# The Windows build: rttyoff.exe from the same sources, with the Windows
# backends of platform/host/windows, cross-built with Debian's mingw-w64
# (cmake/toolchains/mingw-w64-x86_64.cmake) and tested under Wine.
# Nothing of ncurses or termios is built here.

# The suites run under Wine, each in one Wine process: GoogleTest is built
# for Windows from the sources Debian's googletest package ships.
set(RTTYOFF_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources (Debian package googletest)")
find_program(RTTYOFF_WINE wine)
if(RTTYOFF_TESTS STREQUAL "AUTO")
  if(EXISTS ${RTTYOFF_GOOGLETEST_SOURCE}/CMakeLists.txt AND RTTYOFF_WINE)
    set(RTTYOFF_TESTS ON)
  else()
    message(STATUS "GoogleTest's sources or Wine missing: building rttyoff.exe only")
    set(RTTYOFF_TESTS OFF)
  endif()
elseif(RTTYOFF_TESTS)
  if(NOT EXISTS ${RTTYOFF_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "The Windows tests need GoogleTest's sources in ${RTTYOFF_GOOGLETEST_SOURCE} (Debian package googletest)")
  endif()
  if(NOT RTTYOFF_WINE)
    message(FATAL_ERROR "The Windows tests run under Wine (Debian packages wine and wine64)")
  endif()
endif()

if(RTTYOFF_TESTS)
  enable_testing()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${RTTYOFF_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

  # Every Windows test runs in this build's own Wine prefix, made once
  # before the first of them, its COM1 and COM2 wired to paths that do
  # not exist, and its wineserver ended after the last.
  set(RTTYOFF_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  add_test(NAME windows_wine_prefix
    COMMAND ${PROJECT_SOURCE_DIR}/tools/wine/prefix ${RTTYOFF_WINE_PREFIX})
  set_tests_properties(windows_wine_prefix PROPERTIES
    FIXTURES_SETUP wine_prefix LABELS "windows" TIMEOUT 600)
  add_test(NAME windows_wine_prefix_end
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${RTTYOFF_WINE_PREFIX} sh -c "wineserver -k 2>/dev/null || true")
  set_tests_properties(windows_wine_prefix_end PROPERTIES
    FIXTURES_CLEANUP wine_prefix LABELS "windows")
endif()

# rttyoff_add_wine_test(name LABEL label SOURCES... LIBS...) builds one
# GoogleTest program for Windows and runs it whole under Wine, as one test:
# each Wine process takes seconds to start.
function(rttyoff_add_wine_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gtest gtest_main rttyoff_flags)
  add_test(NAME ${name}
    COMMAND ${PROJECT_SOURCE_DIR}/tools/wine/run ${RTTYOFF_WINE_PREFIX} $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES
    FIXTURES_REQUIRED wine_prefix LABELS "windows;${ARG_LABEL}" TIMEOUT 300)
endfunction()


# The in-process suites of the portable code, built for Windows: each
# folder's rttyoff_add_unit_test programs (cmake/Tests.cmake on POSIX) go
# into one GoogleTest program for the folder, run whole under Wine as one
# test (rttyoff_windows_suites, after the folders are read). The programs
# that stand on POSIX are left out: a pseudo-terminal as the line, the TZ
# variable, faults injected as POSIX's error numbers.
set(RTTYOFF_POSIX_ONLY_TESTS receiver_line_test time_of_day_test file_faults_test)

function(rttyoff_add_unit_test name)
  cmake_parse_arguments(ARG "REAL_TIME" "" "LIBS" ${ARGN})
  if(NOT RTTYOFF_TESTS OR name IN_LIST RTTYOFF_POSIX_ONLY_TESTS)
    return()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" suite ${folder})
  set_property(GLOBAL APPEND PROPERTY RTTYOFF_WINDOWS_SUITES ${suite})
  set_property(GLOBAL APPEND PROPERTY RTTYOFF_WINDOWS_SUITE_${suite}_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp)
  set_property(GLOBAL APPEND PROPERTY RTTYOFF_WINDOWS_SUITE_${suite}_LIBS ${ARG_LIBS})
endfunction()

function(rttyoff_windows_suites)
  get_property(suites GLOBAL PROPERTY RTTYOFF_WINDOWS_SUITES)
  list(REMOVE_DUPLICATES suites)
  foreach(suite IN LISTS suites)
    get_property(sources GLOBAL PROPERTY RTTYOFF_WINDOWS_SUITE_${suite}_SOURCES)
    get_property(libs GLOBAL PROPERTY RTTYOFF_WINDOWS_SUITE_${suite}_LIBS)
    list(REMOVE_DUPLICATES libs)
    rttyoff_add_wine_test(${suite}_tests_windows LABEL unit SOURCES ${sources} LIBS ${libs})
  endforeach()
endfunction()

# The end-to-end tests run rttyoff.exe under Wine in a pseudo-terminal,
# with the pretend receiver and libvterm: programs of the build machine,
# built by a build of this project for it, below this one
# (tests/e2e/windows/), and run here with the rest.

function(rttyoff_windows_end_to_end)
  if(NOT RTTYOFF_TESTS)
    return()
  endif()
  include(ExternalProject)
  set(host_build ${CMAKE_BINARY_DIR}/host)
  ExternalProject_Add(rttyoff_wine_e2e
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${host_build}
    CMAKE_ARGS
      -DCMAKE_BUILD_TYPE=RelWithDebInfo
      -DRTTYOFF_TESTS=ON
      -DRTTYOFF_WERROR=${RTTYOFF_WERROR}
      -DRTTYOFF_WINDOWS_PROGRAM=$<TARGET_FILE:rttyoff>
      -DRTTYOFF_COM_PROBE=$<TARGET_FILE:rttyoff-com-probe>
      -DRTTYOFF_WINE_E2E_PREFIX=${CMAKE_BINARY_DIR}/wine-e2e-prefix
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${host_build} --target wine_e2e_tests wine_line_e2e_tests
    INSTALL_COMMAND ""
    BUILD_ALWAYS TRUE
    DEPENDS rttyoff rttyoff-com-probe)
  # Their tests are this build's: ctest here takes in the host build's list
  # once it is there, and fails a test of its own while it is not.
  set(wine_e2e_list ${host_build}/tests/e2e/windows/CTestTestfile.cmake)
  file(WRITE ${CMAKE_BINARY_DIR}/wine_e2e_tests.cmake "
if(EXISTS \"${wine_e2e_list}\")
  include(\"${wine_e2e_list}\")
else()
  add_test(windows_e2e_not_built \"${CMAKE_COMMAND}\" -E false)
  set_tests_properties(windows_e2e_not_built PROPERTIES LABELS \"windows;e2e\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_BINARY_DIR}/wine_e2e_tests.cmake)
endfunction()
