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
