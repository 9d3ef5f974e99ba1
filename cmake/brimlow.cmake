# Shared build helpers.

# Warnings for the project's own targets.
# GCC 12 reports a false -Wrestrict on some string concatenations, such as
# `":" + std::to_string(n)`, at -O3 (its bug 105329). Where it arose, the code appends
# instead (the tests through tests/joined.h), so a Release build prints no warning; a new case
# stays a visible warning rather than failing a Release build that the tests (built at -O2,
# where it does not arise) would not catch.
function(brimlow_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    $<$<CXX_COMPILER_ID:GNU>:-Wno-error=restrict>)
endfunction()

# brimlow_library(NAME SOURCES ... [LIBS ...]): a static library of ours.
function(brimlow_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_INCLUDE" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  brimlow_warnings(${name})
endfunction()

# brimlow_test(NAME LABEL unit|integration|e2e SOURCES ... [LIBS ...]): a GoogleTest
# executable whose cases are registered in CTest with the label.
function(brimlow_test name)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  brimlow_warnings(${name})
  gtest_discover_tests(${name} PROPERTIES LABELS ${A_LABEL} DISCOVERY_TIMEOUT 60)
endfunction()

# Adds every immediate sub-folder that has a CMakeLists.txt, so areas can be added
# without editing a shared list.
function(brimlow_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
