# COM1 wired to serial ports on the network, on the real binary, against a
# real ser2net (the cases that need it skip, saying so, where it is not installed).
rttyoff_add_test(network_line_e2e_tests REAL_TIME
  SOURCES network_line_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(network_line_e2e_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(network_line_e2e_tests rttyoff)
