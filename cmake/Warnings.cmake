# Project-wide compiler flags, applied to every target through rttyoff_flags.
add_library(rttyoff_flags INTERFACE)
target_compile_options(rttyoff_flags INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
  -Wcast-align -Woverloaded-virtual -Wimplicit-fallthrough -Wformat=2)
if(RTTYOFF_WERROR)
  target_compile_options(rttyoff_flags INTERFACE -Werror)
endif()
if(RTTYOFF_SANITIZE)
  target_compile_options(rttyoff_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(rttyoff_flags INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(rttyoff_flags INTERFACE ${PROJECT_SOURCE_DIR})

# rttyoff_add_test(name [REAL_TIME] SOURCES... LIBS...) builds one GoogleTest program and
# registers its cases. REAL_TIME cases measure host time, so they run one at a time.
function(rttyoff_add_test name)
  cmake_parse_arguments(ARG "REAL_TIME" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main rttyoff_flags)
  if(ARG_REAL_TIME)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 300)
  endif()
endfunction()
