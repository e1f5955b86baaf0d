# `cpack -G DEB` in a build directory makes rttyoff_<version>_<arch>.deb from
# what `cmake --install` puts in place, under /usr. The version is the
# project's; the library dependencies are read off the binaries by
# dpkg-shlibdeps, all but ncurses' terminfo library, which the program loads
# itself only to draw on a terminal (platform/host/posix/terminfo_library.cpp)
# and dpkg-shlibdeps cannot see: its symbols there are all of the library's
# version 6.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rttyoff)
# The maintainer is the authors the licence names.
set(CPACK_PACKAGE_VENDOR "The rttyoff authors")
set(CPACK_PACKAGE_CONTACT "The rttyoff authors <authors@rttyoff.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "take a model 525 or 535 receiver out of RTTY output mode")
set(CPACK_PACKAGE_DESCRIPTION
  "rttyoff sends a model 525 or 535 communications receiver the three short
commands that switch off its RTTY output mode, over a serial port (COM1 or
COM2, wired to a host serial device), says so on an 80 x 25 text screen, and
ends. The station settings and the screen choice are kept in two small files
of the working directory, so a configured station runs unattended, from a
systemd unit or cron at boot.

rttyoff-receiver-sim, a pretend receiver on a pseudo-terminal, shows the bytes
and timing the program puts on the line. Examples of a systemd unit and a udev
rule that switch the receiver at boot and when its USB adapter appears are in
/usr/share/doc/rttyoff/examples.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by the program only when a run needs them, so dpkg-shlibdeps does
# not see them: ncurses' terminfo library and libtelnet.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libtinfo6 (>= 6), libtelnet2 (>= 0.21)")

include(CPack)
