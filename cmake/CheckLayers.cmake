# cmake -DSOURCE_DIR=<tree> -P CheckLayers.cmake: fails when an include
# crosses the layers of cmake/Layers.cmake. Tests (*_test.cpp) may include
# anything. Beside the order of the layers:
#   - driver/, settings/, serial/ and ui/ include of the platform only its
#     face (platform/dos/) and the start-up's declaration;
#   - the folders of one layer (the two hosts) include nothing of each other;
#   - the platform includes nothing of the system's modules;
#   - the station's rules (station/) include nothing of the program, and
#     every file may include them;
#   - no file outside a host's folder includes a header of that host's
#     system, but inside an #if;
#   - every platform file lies in a folder of the list;
#   - nothing of the program includes testing/, tools/ or tests/.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/Layers.cmake)

# The layer of `path` (its index from the top) and the folder of it that
# holds the path, by the longest listed folder; -1 outside the platform.
function(layer_of path layer_out folder_out)
  set(best_length -1)
  set(best_layer -1)
  set(best_folder "")
  set(index 0)
  foreach(layer IN LISTS RTTYOFF_PLATFORM_LAYERS)
    string(REPLACE "|" ";" folders "${layer}")
    foreach(folder IN LISTS folders)
      string(LENGTH "${folder}" length)
      if(path MATCHES "^${folder}/[^/]+$" AND length GREATER best_length)
        set(best_length ${length})
        set(best_layer ${index})
        set(best_folder ${folder})
      endif()
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${layer_out} ${best_layer} PARENT_SCOPE)
  set(${folder_out} "${best_folder}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/driver/*.cpp ${SOURCE_DIR}/driver/*.h
  ${SOURCE_DIR}/settings/*.cpp ${SOURCE_DIR}/settings/*.h
  ${SOURCE_DIR}/serial/*.cpp ${SOURCE_DIR}/serial/*.h
  ${SOURCE_DIR}/ui/*.cpp ${SOURCE_DIR}/ui/*.h
  ${SOURCE_DIR}/${RTTYOFF_STATION_RULES_FOLDER}/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
set(crossings "")
foreach(source IN LISTS sources)
  if(source MATCHES "_test\\.cpp$")
    continue()
  endif()
  layer_of(${source} layer folder)
  if(source MATCHES "^platform/" AND layer EQUAL -1)
    list(APPEND crossings "${source} (in no layer of cmake/Layers.cmake)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^#(include [\"<]|if|endif)")
  set(depth 0)  # of the #if, #ifdef and #ifndef around the line
  foreach(line IN LISTS lines)
    if(line MATCHES "^#if")
      math(EXPR depth "${depth} + 1")
      continue()
    elseif(line MATCHES "^#endif")
      math(EXPR depth "${depth} - 1")
      continue()
    endif()
    string(REGEX REPLACE "^#include [\"<]([^\">]+)[\">].*" "\\1" included "${line}")
    if(line MATCHES "^#include <")
      if(depth GREATER 0)
        continue()
      elseif(included IN_LIST RTTYOFF_POSIX_ONLY_HEADERS AND NOT folder STREQUAL "platform/host/posix")
        list(APPEND crossings "${source} -> <${included}> (a header of POSIX only)")
      elseif(included IN_LIST RTTYOFF_WINDOWS_ONLY_HEADERS AND NOT folder STREQUAL "platform/host/windows")
        list(APPEND crossings "${source} -> <${included}> (a header of Windows only)")
      endif()
      continue()
    endif()
    if(included MATCHES "^(testing|tools|tests)/")
      list(APPEND crossings "${source} -> ${included} (test support or a tool)")
    elseif(source MATCHES "^${RTTYOFF_STATION_RULES_FOLDER}/")
      if(NOT included MATCHES "^${RTTYOFF_STATION_RULES_FOLDER}/")
        list(APPEND crossings "${source} -> ${included} (the station's rules, on the program)")
      endif()
    elseif(included MATCHES "^${RTTYOFF_STATION_RULES_FOLDER}/")
      continue()
    elseif(layer EQUAL -1)
      if(included MATCHES "^platform/" AND NOT included MATCHES "^platform/(dos/|host/start_up\\.h$)")
        list(APPEND crossings "${source} -> ${included} (behind the platform's face)")
      endif()
    elseif(included MATCHES "^(driver|settings|serial|ui)/")
      list(APPEND crossings "${source} -> ${included} (the system's modules, from the platform)")
    elseif(included MATCHES "^platform/")
      layer_of(${included} other_layer other_folder)
      if(other_layer EQUAL -1)
        list(APPEND crossings "${source} -> ${included} (in no layer of cmake/Layers.cmake)")
      elseif(other_layer LESS layer)
        list(APPEND crossings "${source} -> ${included} (a layer above)")
      elseif(other_layer EQUAL layer AND NOT other_folder STREQUAL folder)
        list(APPEND crossings "${source} -> ${included} (the other folder of the same layer)")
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
