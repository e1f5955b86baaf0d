# Serial devices that misbehave, on the real binary (a device that goes away
# mid-run, a flooding receiver, devices that cannot be had), and a flood that
# fills the driver's ring, in process.
rttyoff_add_test(serial_faults_e2e_tests REAL_TIME
  SOURCES serial_faults_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing)
target_compile_definitions(serial_faults_e2e_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(serial_faults_e2e_tests rttyoff)

rttyoff_add_test(serial_faults_tests SOURCES serial_faults_test.cpp LIBS rttyoff_driver rttyoff_testing)
