# The end-to-end suites of this folder once more under valgrind's memcheck.
foreach(suite rttyoff_e2e_tests interrupt_e2e_tests serial_faults_e2e_tests network_line_e2e_tests control_glyph_e2e_tests
    process_e2e_tests
    terminal_e2e_tests)
  if(TARGET ${suite})
    rttyoff_memcheck_tests(${suite})
  endif()
endforeach()
