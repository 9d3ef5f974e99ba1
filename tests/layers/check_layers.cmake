# cmake -DROOT=<source tree> -P check_layers.cmake
#
# Holds the product folders to the layer stack, by folder alone: every `#include "folder/..."`
# of a file must name its own folder, or a folder of a lower layer; the folders of layer 1 name
# only themselves. Prints each include against the layers, and each folder of the tree that
# builds something but is in no layer, and fails when there is one.
#
#   1  console/  match/  scan/  torus/   (each only itself)
#   2  state/
#   3  list/
#   4  screen/
#   5  input/
#   6  app/
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "usage: cmake -DROOT=<source tree> -P check_layers.cmake")
endif()

set(layer_1 console match scan torus)
set(layer_2 state)
set(layer_3 list)
set(layer_4 screen)
set(layer_5 input)
set(layer_6 app)
set(top_layer 6)
# Folders with a CMakeLists.txt that are not part of the product: they may include any layer,
# and no product file includes them.
set(outside tools tests bench desktop)

set(product "")
foreach(layer RANGE 1 ${top_layer})
  foreach(folder ${layer_${layer}})
    set(layer_of_${folder} ${layer})
    list(APPEND product ${folder})
  endforeach()
endforeach()

set(violations 0)

# A folder that builds something must be placed: a new library folder is held to the layers
# from its first file.
file(GLOB children LIST_DIRECTORIES true RELATIVE ${ROOT} ${ROOT}/*)
foreach(child ${children})
  if(EXISTS ${ROOT}/${child}/CMakeLists.txt)
    list(FIND product ${child} in_product)
    list(FIND outside ${child} is_outside)
    if(in_product EQUAL -1 AND is_outside EQUAL -1)
      message("folder in no layer: ${child}/")
      math(EXPR violations "${violations} + 1")
    endif()
  endif()
endforeach()

foreach(folder ${product})
  set(own ${layer_of_${folder}})
  file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp
    ${ROOT}/${folder}/*.c)
  foreach(source ${sources})
    file(STRINGS ${ROOT}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" included "${line}")
      if(NOT included MATCHES "^([A-Za-z0-9_.-]+)/")
        continue()
      endif()
      set(theirs ${CMAKE_MATCH_1})
      if(theirs STREQUAL folder)
        continue()
      endif()
      if(DEFINED layer_of_${theirs})
        set(layer ${layer_of_${theirs}})
        if(own EQUAL 1 OR layer GREATER_EQUAL own)
          message("upward include: ${source} includes ${included} "
            "(${theirs}/, layer ${layer}, from ${folder}/, layer ${own})")
          math(EXPR violations "${violations} + 1")
        endif()
      elseif(IS_DIRECTORY ${ROOT}/${theirs})
        message("include from outside the product: ${source} includes ${included}")
        math(EXPR violations "${violations} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations GREATER 0)
  message(FATAL_ERROR "${violations} include(s) or folder(s) against the layers")
endif()
message("every include keeps to the layers")
