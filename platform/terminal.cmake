# The ncurses terminal console, its test probe and its end-to-end tests.
target_sources(rttyoff_platform PRIVATE
  terminal_colours.cpp
  terminal_console.cpp
  terminal_final_screen.cpp
  terminal_glyphs.cpp
  terminal_keys.cpp
  terminal_scroll_region.cpp
  terminal_signals.cpp
  terminal_type.cpp
  terminal_window.cpp
)
target_link_libraries(rttyoff_platform PRIVATE PkgConfig::NCURSESW)

if(RTTYOFF_TESTS)
  # Draws test patterns and echoes keys, for the tests to look at in a terminal.
  add_executable(rttyoff_terminal_probe terminal_probe_main.cpp)
  target_link_libraries(rttyoff_terminal_probe PRIVATE rttyoff_platform rttyoff_flags)

  rttyoff_add_test(terminal_console_tests
    SOURCES terminal_console_test.cpp terminal_glyphs_test.cpp
    LIBS rttyoff_term_harness rttyoff_platform)
  target_compile_definitions(terminal_console_tests PRIVATE
    RTTYOFF_TERMINAL_PROBE="$<TARGET_FILE:rttyoff_terminal_probe>")
  add_dependencies(terminal_console_tests rttyoff_terminal_probe)
endif()
