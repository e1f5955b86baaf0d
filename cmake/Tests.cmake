# How a test is registered, one way for each kind; ctest's labels tell them
# apart (ctest -L unit, -L e2e, -L memcheck, -L fuzz). A test program is
# one source file and takes its name: NAME.cpp builds the target NAME.
#
#   rttyoff_add_unit_test(NAME [REAL_TIME] LIBS ...)
#     beside the code it tests, in process; label unit.
#   rttyoff_add_e2e_test(NAME [REAL_TIME] [NO_MEMCHECK] LIBS ...)
#     in tests/e2e/, the real binary (RTTYOFF_BINARY) and the pretend
#     receiver (RTTYOFF_RECEIVER_BINARY); label e2e. Its cases run once more
#     with the binary under valgrind's memcheck (label memcheck), unless
#     NO_MEMCHECK, without valgrind, or in the sanitizer build, which
#     valgrind cannot run.
#
#   rttyoff_add_vm_test(NAME LIBS ...)
#     in tests/vm/, the real binary in a small Linux guest under QEMU, on the
#     kernel's own serial drivers; label vm, run by their own stage
#     (ctest --preset vm), after the guest is built (the fixture vm_guest).
#
# REAL_TIME cases measure host time, so they run one at a time. A ctest
# name is the case's GoogleTest name (memcheck's with "memcheck." in front),
# without the printed parameter: it stays the same from build to build.
find_program(RTTYOFF_VALGRIND valgrind)

# A memory error or a definitely lost block ends the program with 99, which no
# case expects. terminfo keeps its descriptions reachable until the end, so
# only definite leaks count.
set(RTTYOFF_MEMCHECK_LAUNCHER
  "${RTTYOFF_VALGRIND} --tool=memcheck -q --error-exitcode=99 --leak-check=full"
  "--show-leak-kinds=definite --errors-for-leak-kinds=definite --track-origins=yes"
  "--suppressions=${CMAKE_CURRENT_LIST_DIR}/memcheck.supp")
list(JOIN RTTYOFF_MEMCHECK_LAUNCHER " " RTTYOFF_MEMCHECK_LAUNCHER)

function(rttyoff_test_program name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main rttyoff_flags)
endfunction()

function(rttyoff_discover name label real_time)
  set(serial "")
  if(real_time)
    set(serial RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 300 LABELS ${label} ${serial})
endfunction()

function(rttyoff_add_unit_test name)
  cmake_parse_arguments(ARG "REAL_TIME" "" "LIBS" ${ARGN})
  rttyoff_test_program(${name} LIBS ${ARG_LIBS})
  rttyoff_discover(${name} unit "${ARG_REAL_TIME}")
endfunction()

# With -q valgrind writes only what it found, on the program's standard error,
# which the harness passes on to the test's log: any line of valgrind's fails
# the case, also one that reads no exit code or kills the program. The cases
# run side by side: under valgrind nothing measures an upper time bound.
function(rttyoff_add_e2e_test name)
  cmake_parse_arguments(ARG "REAL_TIME;NO_MEMCHECK" "" "LIBS" ${ARGN})
  rttyoff_test_program(${name} LIBS ${ARG_LIBS} rttyoff_e2e_support)
  target_compile_definitions(${name} PRIVATE
    RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>"
    RTTYOFF_RECEIVER_BINARY="$<TARGET_FILE:rttyoff-receiver>"
    RTTYOFF_RECEIVER_MAN_PAGE="${PROJECT_SOURCE_DIR}/docs/man/rttyoff-receiver-sim.1.in"
    RTTYOFF_VERSION="${PROJECT_VERSION}")
  add_dependencies(${name} rttyoff rttyoff-receiver)
  rttyoff_discover(${name} e2e "${ARG_REAL_TIME}")
  if(ARG_NO_MEMCHECK OR NOT RTTYOFF_VALGRIND OR RTTYOFF_SANITIZE)
    return()
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES TEST_PREFIX "memcheck." DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 600 LABELS memcheck
      ENVIRONMENT "RTTYOFF_TEST_LAUNCHER=${RTTYOFF_MEMCHECK_LAUNCHER}"
      FAIL_REGULAR_EXPRESSION "==[0-9]+==")
endfunction()

# Each case boots a guest of its own; they may run side by side, since
# every line they measure is paced by its own guest.
function(rttyoff_add_vm_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  rttyoff_test_program(${name} LIBS ${ARG_LIBS} rttyoff_vm_testing rttyoff_e2e_support)
  target_compile_definitions(${name} PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
  add_dependencies(${name} rttyoff)
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 300 LABELS vm FIXTURES_REQUIRED vm_guest)
endfunction()
