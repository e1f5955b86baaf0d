# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake: fails when an include
# crosses the layers the tree is built in. Tests (*_test.cpp) may include
# anything.
#   - driver/, settings/, serial/ and ui/ include of the platform only its
#     face (platform/dos/) and the start-up, and nothing of testing/ or tools/;
#   - a platform room includes only the rooms below it, in this order from
#     the bottom: runtime, pc, console, host, terminal, dos, the start-up;
#   - the host's backends, host/posix/ and host/windows/, include nothing
#     of each other;
#   - of the system's modules the platform includes only the headers that
#     hold their rules for the station, with no state (what --show and
#     --setup apply), and only in the start-up;
#   - nothing of the program includes testing/ or tools/.
cmake_policy(SET CMP0057 NEW)  # if(... IN_LIST ...)
set(rooms runtime pc console host terminal dos)
set(station_rules driver/receiver_models.h settings/config_record.h settings/station_answers.h
  settings/station_settings.h ui/io_error_messages.h ui/monitor_file.h)

function(room_of path result)
  set(room "")
  if(path MATCHES "^platform/([a-z]+)/")
    set(room ${CMAKE_MATCH_1})
  elseif(path MATCHES "^platform/[^/]+$")
    set(room start_up)
  endif()
  set(${result} ${room} PARENT_SCOPE)
endfunction()

function(floor_of room result)
  if(room STREQUAL "start_up")
    set(${result} 99 PARENT_SCOPE)
  else()
    list(FIND rooms ${room} floor)
    set(${result} ${floor} PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/driver/*.cpp ${SOURCE_DIR}/driver/*.h
  ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
  ${SOURCE_DIR}/serial/*.cpp ${SOURCE_DIR}/serial/*.h
  ${SOURCE_DIR}/ui/*.cpp ${SOURCE_DIR}/ui/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
set(crossings "")
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cpp$")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^#include \"")
  room_of(${source} room)
  set(backend "")
  if(source MATCHES "^platform/host/(posix|windows)/")
    set(backend ${CMAKE_MATCH_1})
  endif()
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" included "${line}")
    if(included MATCHES "^(testing|tools|tests)/")
      list(APPEND crossings "${source} -> ${included} (test support or a tool)")
    elseif(source MATCHES "^platform/host/(posix|windows)/" AND included MATCHES "^platform/host/(posix|windows)/"
        AND NOT CMAKE_MATCH_1 STREQUAL backend)
      list(APPEND crossings "${source} -> ${included} (another host's backend)")
    elseif(room AND included MATCHES "^(driver|settings|serial|ui)/"
        AND (NOT room STREQUAL "start_up" OR NOT included IN_LIST station_rules))
      list(APPEND crossings "${source} -> ${included} (the system's modules, from the platform)")
    elseif(NOT room AND included MATCHES "^platform/" AND NOT included MATCHES "^platform/(dos/|start_up\\.h$)")
      list(APPEND crossings "${source} -> ${included} (behind the platform's face)")
    elseif(room AND included MATCHES "^platform/")
      room_of(${included} other)
      floor_of(${room} floor)
      floor_of(${other} other_floor)
      if(other_floor GREATER floor)
        list(APPEND crossings "${source} -> ${included} (a room above)")
      endif()
    endif()
  endforeach()
endforeach()

if(crossings)
  list(JOIN crossings "\n  " text)
  message(FATAL_ERROR "Includes that cross the layers:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files keep to their layers")
