# cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P check_layers_test.cmake
#
# The layer check against small trees: a tree whose every include runs down passes; each case
# adds one file to it that breaks the stack, and the check must fail and name that file.
cmake_minimum_required(VERSION 3.20)

# A clean tree: each folder includes itself, and every folder above layer 1 the layers below.
function(write_clean_tree root)
  file(REMOVE_RECURSE ${root})
  foreach(folder console match scan torus state list screen input app tools tests bench desktop)
    file(WRITE ${root}/${folder}/CMakeLists.txt "")
    file(WRITE ${root}/${folder}/own.h "#pragma once\n")
  endforeach()
  file(WRITE ${root}/scan/a.cpp "#include \"scan/own.h\"\n#include <unistd.h>\n")
  file(WRITE ${root}/state/a.h "#include \"state/own.h\"\n#include \"match/own.h\"\n")
  file(WRITE ${root}/list/a.cpp "#include \"state/own.h\"\n#include \"scan/own.h\"\n")
  file(WRITE ${root}/screen/a.cpp "  #  include \"list/own.h\"\n#include \"torus/own.h\"\n")
  file(WRITE ${root}/app/a.cpp
    "#include \"input/own.h\"\n#include \"screen/own.h\"\n#include \"console/own.h\"\n")
  # What lies outside the product may include anything.
  file(WRITE ${root}/tools/a.cpp "#include \"app/own.h\"\n")
  file(WRITE ${root}/tests/a.cpp "#include \"app/own.h\"\n")
  # A folder that builds nothing is no layer's.
  file(WRITE ${root}/docs/notes.h "#include \"app/own.h\"\n")
endfunction()

function(run_check root out_result out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

set(failures 0)
set(root ${WORK}/tree)

write_clean_tree(${root})
run_check(${root} result text)
if(NOT result EQUAL 0)
  message("a clean tree fails:\n${text}")
  math(EXPR failures "${failures} + 1")
endif()

# Each case: the file added, its text, and what the check must say.
set(cases
  "list/up.h|#include \"screen/own.h\"|upward include: list/up.h includes screen/own.h"
  "screen/deep/up.cpp|#include \"input/own.h\"|upward include: screen/deep/up.cpp includes input/own.h"
  "input/up.cpp|#include \"app/own.h\"|upward include: input/up.cpp includes app/own.h"
  "state/up.h|#include \"list/own.h\"|upward include: state/up.h includes list/own.h"
  "scan/side.cpp|#include \"console/own.h\"|upward include: scan/side.cpp includes console/own.h"
  "torus/side.cpp|#include \"match/own.h\"|upward include: torus/side.cpp includes match/own.h"
  "match/up.c|#include \"state/own.h\"|upward include: match/up.c includes state/own.h"
  "app/out.cpp|#include \"tests/own.h\"|include from outside the product: app/out.cpp includes tests/own.h"
  "extra/CMakeLists.txt||folder in no layer: extra/")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 path)
  list(GET fields 1 line)
  list(GET fields 2 expected)
  write_clean_tree(${root})
  file(WRITE ${root}/${path} "${line}\n")
  run_check(${root} result text)
  string(FIND "${text}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message("${path} (${line}): expected a failure saying \"${expected}\", got ${result}:\n${text}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
file(REMOVE_RECURSE ${root})

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the layer check went wrong")
endif()
