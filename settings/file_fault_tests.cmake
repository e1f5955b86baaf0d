# File faults and killed runs. The start-up's file steps in-process, with
# faults injected through the file services' test seam; the real program in
# a terminal against real files on full, read-only and odd disks, and with
# files that are devices nobody writes to, ended by a break; and the real
# program killed at every system call of a run.
rttyoff_add_test(file_fault_startup_tests
  SOURCES file_faults_test.cpp
  LIBS rttyoff_settings rttyoff_testing)

rttyoff_add_test(file_fault_program_tests
  SOURCES file_faults_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(file_fault_program_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(file_fault_program_tests rttyoff)
rttyoff_memcheck_tests(file_fault_program_tests)

rttyoff_add_test(file_wait_break_tests
  SOURCES file_wait_break_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(file_wait_break_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(file_wait_break_tests rttyoff)
rttyoff_memcheck_tests(file_wait_break_tests)

# Not under a memory checker: a ptrace sweep of system calls means nothing there.
rttyoff_add_test(killed_run_tests
  SOURCES killed_run_e2e_test.cpp
  LIBS rttyoff_file_testing)
target_compile_definitions(killed_run_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(killed_run_tests rttyoff)
