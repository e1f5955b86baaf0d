# DOS file services and the time of day.
target_sources(rttyoff_platform_core PRIVATE
  dos_errors.cpp
  dos_host_faults.cpp
  dos_host_io.cpp
  dos_names.cpp
  dos_record_file.cpp
  dos_staged_file.cpp
  dos_text_file.cpp
  time_of_day.cpp
)

if(RTTYOFF_TESTS)
  # Test support for any test that works on real files: a scratch directory
  # that is the current directory while it lives, and forked children.
  add_library(rttyoff_file_testing STATIC scratch_directory.cpp)
  target_link_libraries(rttyoff_file_testing PUBLIC rttyoff_platform_core)

  rttyoff_add_test(files_tests
    SOURCES
      dos_errors_test.cpp
      dos_record_file_test.cpp
      dos_staged_file_test.cpp
      dos_text_file_test.cpp
      time_of_day_test.cpp
    LIBS rttyoff_file_testing)
endif()
