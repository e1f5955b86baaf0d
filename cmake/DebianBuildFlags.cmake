# Debian's build flags, hardening included: the stack protector,
# _FORTIFY_SOURCE, full RELRO (relro and now) and PIE, as dpkg-buildflags
# gives them with every hardening feature on. They are asked of
# dpkg-buildflags, never written here, and are on by default in a Release
# build (the package's) wherever it is installed.
find_program(RTTYOFF_DPKG_BUILDFLAGS dpkg-buildflags)
if(RTTYOFF_DPKG_BUILDFLAGS AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT RTTYOFF_SANITIZE)
  set(debian_flags_default ON)
else()
  set(debian_flags_default OFF)
endif()
option(RTTYOFF_DEBIAN_BUILD_FLAGS "Build with Debian's flags from dpkg-buildflags, hardening included"
  ${debian_flags_default})

if(RTTYOFF_DEBIAN_BUILD_FLAGS)
  if(NOT RTTYOFF_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "RTTYOFF_DEBIAN_BUILD_FLAGS needs dpkg-buildflags (Debian package dpkg-dev)")
  endif()
  # Run from the source tree, so that -ffile-prefix-map takes its path out of the binaries.
  foreach(kind CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${RTTYOFF_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE debian_${kind} OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
    endif()
  endforeach()
  # CMake has no CPPFLAGS of its own; the preprocessor's flags go with the compilers'.
  string(APPEND CMAKE_C_FLAGS " ${debian_CFLAGS} ${debian_CPPFLAGS}")
  string(APPEND CMAKE_CXX_FLAGS " ${debian_CXXFLAGS} ${debian_CPPFLAGS}")
  string(APPEND CMAKE_EXE_LINKER_FLAGS " ${debian_LDFLAGS}")
  message(STATUS "Debian build flags: ${debian_CXXFLAGS} ${debian_CPPFLAGS} | ${debian_LDFLAGS}")
endif()
