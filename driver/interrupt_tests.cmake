# Ctrl-Break and its signals at every phase of a run, and the terminal's
# faults (no usable terminal type, resizes, hang-up, a closed output pipe),
# on the real binary.
rttyoff_add_test(interrupt_e2e_tests REAL_TIME
  SOURCES interrupt_e2e_test.cpp terminal_faults_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(interrupt_e2e_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(interrupt_e2e_tests rttyoff)
