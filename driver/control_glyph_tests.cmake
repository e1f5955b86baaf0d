# Control characters and the PC's upper half typed into the interview reach
# the terminal only as glyphs: the real binary's raw pseudo-terminal output,
# looked at byte by byte.
rttyoff_add_test(control_glyph_e2e_tests SOURCES control_glyph_e2e_test.cpp
  LIBS rttyoff_term_harness rttyoff_receiver_sim rttyoff_file_testing rttyoff_platform)
target_compile_definitions(control_glyph_e2e_tests PRIVATE RTTYOFF_BINARY="$<TARGET_FILE:rttyoff>")
add_dependencies(control_glyph_e2e_tests rttyoff)
