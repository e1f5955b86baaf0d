# How the program is linked. A run lasts half a second, and much of what it
# cost before its first byte was the dynamic loader binding every symbol of
# the shared libraries at start-up (-z now, which the hardening asks for).
# So the C++ runtime is linked into the program, and the program links no
# other library than glibc:
# - glibc stays shared, because getaddrinfo loads its NSS modules at run
#   time, which want the shared libc they were built with; a shared libc
#   also keeps the NEEDED entry that dpkg-shlibdeps and hardening-check
#   read, and lets a preloaded library see the program's calls.
# - ncurses' terminfo library (libtinfo) and libtelnet (with the zlib it
#   links) are loaded, shared, only by a run that needs them: to draw on a
#   terminal, and for an rfc2217:// port (platform/host/posix/
#   terminfo_library.cpp and telnet_library.cpp). A copy of any of them
#   inside the program is what lintian reports as an embedded library:
#   they are Debian's to patch.
option(RTTYOFF_STATIC_LIBRARIES
  "Link the C++ runtime into the program and leave out what it never calls" ON)

if(RTTYOFF_STATIC_LIBRARIES)
  # Unused sections of the program's own code are left out, and with them
  # the libc symbols they would have bound.
  target_compile_options(rttyoff_flags INTERFACE -ffunction-sections -fdata-sections)
endif()

# The program itself: the C++ runtime in it too, and what it never calls
# left out.
function(rttyoff_link_program target)
  if(RTTYOFF_STATIC_LIBRARIES)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc -Wl,--gc-sections -Wl,--as-needed)
  endif()
endfunction()
