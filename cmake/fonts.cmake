# The font files the program loads by name, installed beside every executable (in
# CMAKE_RUNTIME_OUTPUT_DIRECTORY) at build time from Debian's fonts-pc and fonts-pc-extra
# packages. Each name gets the packaged font closest in cell size and look; docs/fonts.md has
# the table and the cell sizes. A missing source file is reported and skipped: the program
# then falls back to its built-in 8x16 font.

set(BRIMLOW_FONT_SOURCE_DIR /usr/share/fonts/pc CACHE PATH "Where the Px_*.ttf fonts are")

# Pairs: a name the program asks for (each file of the font table, app/fonts.h, once), the
# packaged file it is installed from.
set(BRIMLOW_FONT_MAP
  MxPlus_ToshibaTxL2_8x16.ttf   Px_ToshibaLCD_8x16.ttf
  Mx437_FMTowns_re_8x16.ttf     Px_IBM_VGA8.ttf
  Mx437_FMTowns_re_8x16-2x.ttf  Px_IBM_VGA8-2x.ttf
  Mx437_CL_Stingray_8x16.ttf    Px_Verite_8x16.ttf
  Px437_DOS-V_re_JPN12.ttf      Px_TandyNew_225.ttf
  Px437_CompaqThin_8x16.ttf     Px_CompaqThin_8x16.ttf
  Px437_Cordata_PPC-400.ttf     Px_Wyse700a-2y.ttf
  Mx437_ToshibaTxL2_8x8.ttf     Px_ToshibaLCD_8x8.ttf
  Px437_Portfolio_6x8.ttf       Px_ATI_SmallW_6x8.ttf
  Mx437_DOS-V_re_JPN24.ttf      Px_VGA_SquarePx.ttf
)

set(_brimlow_font_outputs)
set(_brimlow_font_missing)
list(LENGTH BRIMLOW_FONT_MAP _n)
math(EXPR _last "${_n} - 1")
foreach(_i RANGE 0 ${_last} 2)
  math(EXPR _j "${_i} + 1")
  list(GET BRIMLOW_FONT_MAP ${_i} _name)
  list(GET BRIMLOW_FONT_MAP ${_j} _source)
  set(_from ${BRIMLOW_FONT_SOURCE_DIR}/${_source})
  set(_to ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${_name})
  if(EXISTS ${_from})
    add_custom_command(OUTPUT ${_to}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_from} ${_to}
      DEPENDS ${_from}
      COMMENT "Installing font ${_name}"
      VERBATIM)
    list(APPEND _brimlow_font_outputs ${_to})
  else()
    list(APPEND _brimlow_font_missing ${_source})
  endif()
endforeach()
if(_brimlow_font_missing)
  message(WARNING "Font files not found in ${BRIMLOW_FONT_SOURCE_DIR} (install fonts-pc and "
                  "fonts-pc-extra): ${_brimlow_font_missing}. The built-in font stands in.")
endif()
add_custom_target(brimlow_fonts ALL DEPENDS ${_brimlow_font_outputs})
