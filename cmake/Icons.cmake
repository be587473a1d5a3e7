# SPDX-License-Identifier: MIT
# The program's icon in every size is rendered from one drawing, data/icons/kestrafin.svg,
# so the menu, the icon theme and the window never drift apart.
#
# Defines:
#   KESTRAFIN_ICON_SIZES  the square sizes rendered, in pixels
#   KESTRAFIN_ICON_DIR    where kestrafin-<size>.png land in the build tree
#   kestrafin_icons       a library that compiles the window icons into whatever links it,
#                         as the Qt resources ":/icons/kestrafin-<size>.png"

find_program(KESTRAFIN_RSVG_CONVERT rsvg-convert REQUIRED
  DOC "Renders the SVG icon (Debian: librsvg2-bin)")
# Only for the 32 px window icon, which keeps to 16 colours.
find_program(KESTRAFIN_IMAGEMAGICK_CONVERT convert REQUIRED
  DOC "ImageMagick's convert, to reduce the 32 px icon's palette (Debian: imagemagick)")

set(KESTRAFIN_ICON_SVG ${PROJECT_SOURCE_DIR}/data/icons/kestrafin.svg)
set(KESTRAFIN_ICON_SIZES 16 24 32 48 64 128)
set(KESTRAFIN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
file(MAKE_DIRECTORY ${KESTRAFIN_ICON_DIR})

set(_kestrafin_icon_pngs)
foreach(size IN LISTS KESTRAFIN_ICON_SIZES)
  set(png ${KESTRAFIN_ICON_DIR}/kestrafin-${size}.png)
  if(size EQUAL 32)
    # Smooth edges give a 32 px rendering about a hundred colours; the palette is reduced
    # afterwards rather than giving up anti-aliasing at every size. -strip keeps the
    # file free of time stamps so that builds stay reproducible.
    add_custom_command(OUTPUT ${png}
      COMMAND ${KESTRAFIN_RSVG_CONVERT} --width=${size} --height=${size}
        --output=${png}.full ${KESTRAFIN_ICON_SVG}
      COMMAND ${KESTRAFIN_IMAGEMAGICK_CONVERT} ${png}.full -strip -colors 16 PNG8:${png}
      COMMAND ${CMAKE_COMMAND} -E rm -f ${png}.full
      DEPENDS ${KESTRAFIN_ICON_SVG}
      COMMENT "Rendering the ${size} px icon with 16 colours"
      VERBATIM)
  else()
    add_custom_command(OUTPUT ${png}
      COMMAND ${KESTRAFIN_RSVG_CONVERT} --width=${size} --height=${size}
        --output=${png} ${KESTRAFIN_ICON_SVG}
      DEPENDS ${KESTRAFIN_ICON_SVG}
      COMMENT "Rendering the ${size} px icon"
      VERBATIM)
  endif()
  list(APPEND _kestrafin_icon_pngs ${png})
endforeach()
add_custom_target(kestrafin_icon_files ALL DEPENDS ${_kestrafin_icon_pngs})

# rcc runs here, beside the rules that render the pictures. The object file goes onto the
# link line of every executable that links kestrafin_icons, however indirectly: inside a
# static library nothing would refer to it and the linker would drop it, and the window
# would have no icon.
configure_file(${PROJECT_SOURCE_DIR}/data/icons/icons.qrc ${KESTRAFIN_ICON_DIR}/icons.qrc COPYONLY)
qt_add_resources(_kestrafin_icon_sources ${KESTRAFIN_ICON_DIR}/icons.qrc)
add_library(kestrafin_icon_objects OBJECT ${_kestrafin_icon_sources})
target_link_libraries(kestrafin_icon_objects PRIVATE Qt6::Core)
add_library(kestrafin_icons INTERFACE)
target_link_libraries(kestrafin_icons INTERFACE Qt6::Core $<TARGET_OBJECTS:kestrafin_icon_objects>)
# The pictures are made once, by their own target; rcc only reads them.
add_dependencies(kestrafin_icon_objects kestrafin_icon_files)
