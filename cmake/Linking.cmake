# How the program is linked. A run lasts half a second, and much of what it
# cost before its first byte was the dynamic loader binding every symbol of
# libstdc++ and libtelnet at start-up (-z now, which the hardening asks for).
# So those are linked into the program, libtelnet from its static archive;
# the rest stay shared:
# - glibc, because getaddrinfo loads its NSS modules at run time, which
#   want the shared libc they were built with; a shared libc also keeps
#   the NEEDED entry that dpkg-shlibdeps and hardening-check read, and
#   lets a preloaded library see the program's calls.
# - zlib (libtelnet's): a copy inside the program is what lintian reports
#   as an embedded library. It is Debian's to patch.
# ncurses' terminfo library (libtinfo) is not linked at all: the program
# loads it only to draw on a terminal (platform/host/posix/terminfo_library.cpp).
# Every target links the same archives, so the tests run what is shipped.
option(RTTYOFF_STATIC_LIBRARIES
  "Link libtelnet and the C++ runtime into the program; glibc and zlib stay shared" ON)

# Libraries that stay shared wherever they are asked for.
set(rttyoff_shared_libraries c dl m pthread z)

# Points the imported target PkgConfig::<prefix> at the static archives
# pkg-config names for it (--static), keeping the shared ones above. The
# further arguments name libraries the archive needs that its pkg-config
# file leaves out (libtelnet's says nothing of zlib).
function(rttyoff_use_static_archives prefix)
  set(items "")
  foreach(name IN LISTS ${prefix}_STATIC_LIBRARIES ARGN)
    if(name IN_LIST rttyoff_shared_libraries)
      list(APPEND items "-l${name}")
      continue()
    endif()
    find_library(rttyoff_archive_${name} NAMES lib${name}.a HINTS ${${prefix}_STATIC_LIBRARY_DIRS})
    if(NOT rttyoff_archive_${name})
      message(FATAL_ERROR "RTTYOFF_STATIC_LIBRARIES needs lib${name}.a (its Debian -dev package)")
    endif()
    list(APPEND items "${rttyoff_archive_${name}}")
  endforeach()
  set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES "${items}")
  message(STATUS "${prefix} linked from: ${items}")
endfunction()

if(RTTYOFF_STATIC_LIBRARIES)
  rttyoff_use_static_archives(LIBTELNET z)
  # Unused sections of the archives (and of the program's own code) are
  # left out, and with them the libc symbols they would have bound.
  target_compile_options(rttyoff_flags INTERFACE -ffunction-sections -fdata-sections)
endif()

# The program itself: the C++ runtime in it too, and what it never calls
# left out.
function(rttyoff_link_program target)
  if(RTTYOFF_STATIC_LIBRARIES)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
  endif()
endfunction()
