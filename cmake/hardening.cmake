# Debian's hardening flags (dpkg-buildflags with hardening=+all) for the optimised builds: the
# release build that scripts/run.sh and scripts/package.sh make, and the RelWithDebInfo build
# the tests run in and package from. Left out of Debug builds (_FORTIFY_SOURCE needs an
# optimising compiler) and of the sanitizer, thread-sanitizer and fuzz builds, whose own
# instrumentation they would only disturb.
#
# From dpkg-buildflags only the hardening flags are taken: its -O2 and -g are left to the
# build type (Release keeps -O3), and its -ffile-prefix-map to the packager. What it gives on
# Debian 12: -fstack-protector-strong -Wformat -Werror=format-security, -D_FORTIFY_SOURCE=2
# (and -Wdate-time), -Wl,-z,relro -Wl,-z,now; to these -fstack-clash-protection and
# -fcf-protection are added (below). Position-independent executables come from CMake (-fPIE,
# -pie), whatever the compiler's own default. Without dpkg-buildflags the same flags are set
# directly.
option(BRIMLOW_HARDEN "Debian's hardening flags in the optimised builds without sanitizers" ON)

set(BRIMLOW_HARDENED OFF)
if(BRIMLOW_HARDEN AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug" AND NOT BRIMLOW_SANITIZE
   AND NOT BRIMLOW_TSAN AND NOT BRIMLOW_FUZZ)
  set(BRIMLOW_HARDENED ON)
endif()

if(BRIMLOW_HARDENED)
  find_program(BRIMLOW_DPKG_BUILDFLAGS dpkg-buildflags)
  # brimlow_buildflags(KIND VAR): dpkg-buildflags --get KIND, as a list, without the flags
  # that are not hardening ones.
  function(brimlow_buildflags kind var)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${BRIMLOW_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
    endif()
    separate_arguments(flags UNIX_COMMAND "${text}")
    list(FILTER flags EXCLUDE REGEX "^-O|^-g|^-ffile-prefix-map=|^-fdebug-prefix-map=")
    set(${var} ${flags} PARENT_SCOPE)
  endfunction()

  if(BRIMLOW_DPKG_BUILDFLAGS)
    brimlow_buildflags(CPPFLAGS harden_cpp)
    brimlow_buildflags(CFLAGS harden_c)
    brimlow_buildflags(CXXFLAGS harden_cxx)
    brimlow_buildflags(LDFLAGS harden_ld)
  else()
    set(harden_cpp -Wdate-time -D_FORTIFY_SOURCE=2)
    set(harden_c -fstack-protector-strong -Wformat -Werror=format-security)
    set(harden_cxx ${harden_c})
    set(harden_ld -Wl,-z,relro -Wl,-z,now)
  endif()

  # Stack clash protection and control-flow protection (endbr64 landing pads) come with
  # hardening=+all from dpkg 1.22 on; Debian 12's dpkg-buildflags predates them, so they are
  # added where the compiler has them (hardening-check asks for both).
  include(CheckCCompilerFlag)
  set(extra_checks -fstack-clash-protection BRIMLOW_HAVE_STACK_CLASH_PROTECTION
                   -fcf-protection BRIMLOW_HAVE_CF_PROTECTION)
  while(extra_checks)
    list(POP_FRONT extra_checks flag result)
    if(NOT flag IN_LIST harden_cxx)
      check_c_compiler_flag(${flag} ${result})
      if(${result})
        list(APPEND harden_c ${flag})
        list(APPEND harden_cxx ${flag})
      endif()
    endif()
  endwhile()

  foreach(flag ${harden_cpp})
    add_compile_options(${flag})
  endforeach()
  foreach(flag ${harden_c})
    add_compile_options($<$<COMPILE_LANGUAGE:C>:${flag}>)
  endforeach()
  foreach(flag ${harden_cxx})
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:${flag}>)
  endforeach()
  add_link_options(${harden_ld})

  include(CheckPIESupported)
  check_pie_supported(LANGUAGES C CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)

  string(JOIN " " shown ${harden_cpp} ${harden_cxx} ${harden_ld} -fPIE -pie)
  message(STATUS "Hardening flags: ${shown}")
endif()
