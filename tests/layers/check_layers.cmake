# cmake -DROOT=<source tree> -P check_layers.cmake
#
# Holds the product folders to the layer stack: every `#include "folder/..."` of a file must
# name its own layer or one below it. Prints each upward include and fails when there is one.
#
#   1  console/  match/  scan/      (each only itself)
#   2  app/state.h, app/mode.h, app/view.h  (the program-wide state: only themselves)
#   3  list/
#   4  screen/
#   5  input/
#   6  app/ (the rest)
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

set(state_headers "app/state.h" "app/mode.h" "app/view.h")
# What each layer may include, by folder (state: the state headers).
set(allowed_console console)
set(allowed_match match)
set(allowed_scan scan)
set(allowed_state state)
set(allowed_list console match scan state list)
set(allowed_screen console match scan state list screen)
set(allowed_input console match scan state list screen input)
set(allowed_app console match scan state list screen input app)

# The layer an included path belongs to.
function(layer_of path out)
  list(FIND state_headers "${path}" is_state)
  if(NOT is_state EQUAL -1)
    set(${out} state PARENT_SCOPE)
    return()
  endif()
  string(REGEX MATCH "^[a-z]+" folder "${path}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

set(violations 0)
foreach(folder console match scan list screen input app)
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(source ${sources})
    layer_of("${source}" own)
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "^(console|match|scan|list|screen|input|app)/")
        continue()
      endif()
      layer_of("${included}" theirs)
      list(FIND allowed_${own} ${theirs} ok)
      if(ok EQUAL -1)
        message("upward include: ${source} includes ${included} (layer ${theirs} over ${own})")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) against the layers")
endif()
message("every include keeps to the layers")
