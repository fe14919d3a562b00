# Fails when a folder of the sources includes a folder above it, so the layers stay one way down,
# and when a header hands <sqlite3.h> on to its includers.
# Run as: cmake -DSOURCE_DIR=<the src folder> -P CheckLayers.cmake
#
# The layers, bottom up. A folder may include its own layer and the layers below it: the core
# (platform, store, ingest, sources), then ui, the Qt foundation the windows share, then views and
# support side by side, then app. A folder missing from this table fails the check until it is
# given its place.
set(layer_platform 0)
set(layer_store 1)
set(layer_ingest 2)
set(layer_sources 3)
set(layer_ui 4)
set(layer_views 5)
set(layer_support 5)
set(layer_app 6)
# The core (platform, store, ingest, sources) builds without Qt.
set(highest_core_layer 3)

if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "SOURCE_DIR must name the src folder")
endif()

set(faults 0)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(NOT DEFINED layer_${folder})
    message(SEND_ERROR "${file}: the folder ${folder} has no place in the layers")
    math(EXPR faults "${faults} + 1")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS includes)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
      set(included "${CMAKE_MATCH_1}")
      if(NOT included MATCHES "^([A-Za-z0-9_]+)/")
        message(SEND_ERROR "${file}: \"${included}\" does not start with its folder")
        math(EXPR faults "${faults} + 1")
      elseif(NOT DEFINED layer_${CMAKE_MATCH_1})
        message(SEND_ERROR "${file}: \"${included}\" is in no layer")
        math(EXPR faults "${faults} + 1")
      elseif(layer_${CMAKE_MATCH_1} GREATER layer_${folder})
        message(SEND_ERROR "${file}: ${folder}/ must not include \"${included}\", a layer above it")
        math(EXPR faults "${faults} + 1")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(Q[A-Za-z]*)[/>]" AND NOT layer_${folder} GREATER highest_core_layer)
      message(SEND_ERROR "${file}: the core must not include Qt (${CMAKE_MATCH_1})")
      math(EXPR faults "${faults} + 1")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<sqlite3\\.h>" AND file MATCHES "\\.hp?p?$")
      message(SEND_ERROR "${file}: a header forward-declares sqlite3 and sqlite3_stmt instead of including <sqlite3.h>")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) break the layers")
endif()
list(LENGTH files checked)
message(STATUS "layers hold in ${checked} files")
