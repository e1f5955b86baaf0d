# The terminal handed back and taken again on the real binary: where the
# shell carries on after the end, the run stopped and continued as a job,
# and windows of any size.
rttyoff_add_test(terminal_e2e_tests
  SOURCES job_control_e2e_test.cpp shell_resume_e2e_test.cpp window_size_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(terminal_e2e_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(terminal_e2e_tests rttyoff)
