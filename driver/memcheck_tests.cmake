# The end-to-end suites once more, the real binary under valgrind's memcheck
# (ctest -L memcheck). Not in the sanitizer build: valgrind cannot run it.
find_program(RTTYOFF_VALGRIND valgrind)
if(NOT RTTYOFF_VALGRIND OR RTTYOFF_SANITIZE)
  return()
endif()

# A memory error or a definitely lost block ends the program with 99, which no
# case expects. ncurses and terminfo keep their tables reachable until the
# end, so only definite leaks count.
set(memcheck_launcher
  "${RTTYOFF_VALGRIND} --tool=memcheck -q --error-exitcode=99 --leak-check=full"
  "--show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes"
  "--suppressions=${CMAKE_CURRENT_SOURCE_DIR}/memcheck.supp")
list(JOIN memcheck_launcher " " memcheck_launcher)

# Every *_e2e_tests program defined so far, in any folder.
set(folders ${PROJECT_SOURCE_DIR})
set(suites "")
while(folders)
  list(POP_FRONT folders folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  list(FILTER targets INCLUDE REGEX "_e2e_tests$")
  list(APPEND suites ${targets})
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  list(APPEND folders ${subfolders})
endwhile()

# With -q valgrind writes only what it found, on the program's standard error,
# which the harness passes on to the test's log: any line of valgrind's fails
# the case, also one that reads no exit code or kills the program. The cases
# run side by side: under valgrind nothing measures an upper time bound.
foreach(suite IN LISTS suites)
  if(TARGET ${suite})
    gtest_discover_tests(${suite} TEST_PREFIX "memcheck." DISCOVERY_TIMEOUT 30
      PROPERTIES TIMEOUT 600 LABELS memcheck
        ENVIRONMENT "RTTYOFF_TEST_LAUNCHER=${memcheck_launcher}"
        FAIL_REGULAR_EXPRESSION "==[0-9]+==")
  endif()
endforeach()
