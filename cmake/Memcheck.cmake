# rttyoff_memcheck_tests(<test target>): registers the end-to-end cases of a
# test program a second time, the real binary under valgrind's memcheck
# (ctest -L memcheck). Call it in the folder that made the target. Nothing
# happens without valgrind or in the sanitizer build, which valgrind cannot run.
find_program(RTTYOFF_VALGRIND valgrind)

# A memory error or a definitely lost block ends the program with 99, which no
# case expects. ncurses and terminfo keep their tables reachable until the
# end, so only definite leaks count.
set(RTTYOFF_MEMCHECK_LAUNCHER
  "${RTTYOFF_VALGRIND} --tool=memcheck -q --error-exitcode=99 --leak-check=full"
  "--show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes"
  "--suppressions=${CMAKE_CURRENT_LIST_DIR}/memcheck.supp")
list(JOIN RTTYOFF_MEMCHECK_LAUNCHER " " RTTYOFF_MEMCHECK_LAUNCHER)

# With -q valgrind writes only what it found, on the program's standard error,
# which the harness passes on to the test's log: any line of valgrind's fails
# the case, also one that reads no exit code or kills the program. The cases
# run side by side: under valgrind nothing measures an upper time bound.
function(rttyoff_memcheck_tests target)
  if(NOT RTTYOFF_TESTS OR NOT RTTYOFF_VALGRIND OR RTTYOFF_SANITIZE)
    return()
  endif()
  gtest_discover_tests(${target} TEST_PREFIX "memcheck." DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 600 LABELS memcheck
      ENVIRONMENT "RTTYOFF_TEST_LAUNCHER=${RTTYOFF_MEMCHECK_LAUNCHER}"
      FAIL_REGULAR_EXPRESSION "==[0-9]+==")
endfunction()
