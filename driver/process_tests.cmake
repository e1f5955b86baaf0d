# The program as a process, on the real binary: its command line, its exit
# statuses, and standard streams closed or stalled when it starts.
rttyoff_add_test(process_e2e_tests REAL_TIME
  SOURCES command_line_e2e_test.cpp exit_status_e2e_test.cpp standard_streams_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(process_e2e_tests PRIVATE
  RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>" RTTYOFF_VERSION="${PROJECT_VERSION}")
add_dependencies(process_e2e_tests rttyoff)
