# `cmake --install <build> --prefix <p>` puts the program in bin/, its man
# pages in share/man/man1 and its documentation in share/doc/rttyoff, with
# the examples in share/doc/rttyoff/examples. The
# receiver simulator installs itself from tools/receiver_sim.
include(GNUInstallDirs)

install(TARGETS rttyoff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the project's version and a date; the date follows
# SOURCE_DATE_EPOCH when it is set, so a rebuilt package is the same.
string(TIMESTAMP RTTYOFF_MAN_DATE "%Y-%m-%d" UTC)
set(RTTYOFF_MAN_PAGES rttyoff.1 rttyoff-receiver-sim.1)

# A file of the tree copied into the build folder (CONFIGURE: with its
# @VARIABLES@ filled in) and compressed as Debian ships man pages and large
# documents (-n: no name or time stamp inside); `installed` is set to what
# is to be installed, the plain copy where there is no gzip.
find_program(RTTYOFF_GZIP gzip)
function(rttyoff_compressed_copy installed source copy)
  cmake_parse_arguments(ARG "CONFIGURE" "" "" ${ARGN})
  if(ARG_CONFIGURE)
    configure_file(${source} ${copy} @ONLY)
  else()
    configure_file(${source} ${copy} COPYONLY)
  endif()
  if(NOT RTTYOFF_GZIP)
    set(${installed} ${copy} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(name ${copy} NAME)
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${RTTYOFF_GZIP} -9nkf ${copy}
    DEPENDS ${copy}
    COMMENT "Compressing ${name}"
    VERBATIM)
  set(${installed} ${copy}.gz PARENT_SCOPE)
endfunction()

set(installed_pages "")
foreach(page IN LISTS RTTYOFF_MAN_PAGES)
  rttyoff_compressed_copy(installed ${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${PROJECT_BINARY_DIR}/man/${page}
    CONFIGURE)
  list(APPEND installed_pages ${installed})
endforeach()
add_custom_target(rttyoff_man_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documentation a Debian package carries: the copyright in the
# machine-readable format, the changelog kept in the tree (changelog.gz, as
# for a package without a Debian revision) and the README, compressed as
# Debian compresses documents of more than a few kilobytes.
set(RTTYOFF_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/debian/changelog)
file(STRINGS ${RTTYOFF_CHANGELOG} changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^rttyoff \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog has no entry for ${PROJECT_VERSION} on top: ${changelog_head}")
endif()
set(installed_documents "")
foreach(document IN ITEMS ${RTTYOFF_CHANGELOG} ${PROJECT_SOURCE_DIR}/README.md)
  get_filename_component(name ${document} NAME)
  rttyoff_compressed_copy(installed ${document} ${PROJECT_BINARY_DIR}/doc/${name})
  list(APPEND installed_documents ${installed})
endforeach()
add_custom_target(rttyoff_documents ALL DEPENDS ${installed_documents})
install(FILES ${installed_documents} ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Examples for running at boot and when the receiver's adapter appears: a
# systemd unit and a udev rule, each with its instructions in its comments.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/examples/rttyoff.service
  ${PROJECT_SOURCE_DIR}/packaging/examples/90-rttyoff.rules
  DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
