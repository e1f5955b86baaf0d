# `cmake --install <build> --prefix <p>` puts the program in bin/ and its man
# pages in share/man/man1. The receiver simulator installs itself from
# tools/receiver_sim.
include(GNUInstallDirs)

install(TARGETS rttyoff RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The pages carry the project's version and a date; the date follows
# SOURCE_DATE_EPOCH when it is set, so a rebuilt package is the same.
string(TIMESTAMP RTTYOFF_MAN_DATE "%Y-%m-%d" UTC)
set(RTTYOFF_MAN_PAGES rttyoff.1 rttyoff-receiver-sim.1)

# Debian ships man pages gzip-compressed (-n: no name or time stamp inside).
find_program(RTTYOFF_GZIP gzip)
set(installed_pages "")
foreach(page IN LISTS RTTYOFF_MAN_PAGES)
  set(configured ${PROJECT_BINARY_DIR}/man/${page})
  configure_file(${PROJECT_SOURCE_DIR}/docs/man/${page}.in ${configured} @ONLY)
  if(RTTYOFF_GZIP)
    add_custom_command(OUTPUT ${configured}.gz
      COMMAND ${RTTYOFF_GZIP} -9nkf ${configured}
      DEPENDS ${configured}
      COMMENT "Compressing the man page ${page}"
      VERBATIM)
    list(APPEND installed_pages ${configured}.gz)
  else()
    list(APPEND installed_pages ${configured})
  endif()
endforeach()
add_custom_target(rttyoff_man_pages ALL DEPENDS ${installed_pages})
install(FILES ${installed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
