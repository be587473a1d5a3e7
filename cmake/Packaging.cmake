# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian package CPack makes of it. Included
# by the top level once the kestrafin executable exists.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Icons.cmake)

find_program(KESTRAFIN_GZIP gzip REQUIRED)
find_program(KESTRAFIN_OBJCOPY NAMES objcopy REQUIRED)

set(_kestrafin_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kestrafin)
set(_kestrafin_generated ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_kestrafin_generated})

# Debian installs manual pages and changelogs compressed; -n leaves the name and time
# out of the header so that the same source gives the same bytes.
set(_kestrafin_compressed)
foreach(pair IN ITEMS "data/kestrafin.1|kestrafin.1.gz" "data/debian/changelog|changelog.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 output)
  add_custom_command(OUTPUT ${_kestrafin_generated}/${output}
    COMMAND ${KESTRAFIN_GZIP} -9n --stdout ${PROJECT_SOURCE_DIR}/${source}
      > ${_kestrafin_generated}/${output}
    DEPENDS ${PROJECT_SOURCE_DIR}/${source}
    COMMENT "Compressing ${source}")
  list(APPEND _kestrafin_compressed ${_kestrafin_generated}/${output})
endforeach()
add_custom_target(kestrafin_compressed_docs ALL DEPENDS ${_kestrafin_compressed})

install(TARGETS kestrafin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# strip leaves the compiler's version strings; Debian packages carry no .comment.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${KESTRAFIN_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kestrafin>\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")

install(FILES data/org.orrendal.Kestrafin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.orrendal.Kestrafin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KESTRAFIN_ICON_SIZES)
  install(FILES ${KESTRAFIN_ICON_DIR}/kestrafin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrafin.png)
endforeach()
install(FILES ${KESTRAFIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_kestrafin_generated}/kestrafin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/debian/copyright ${_kestrafin_generated}/changelog.gz DESTINATION ${_kestrafin_doc_dir})
install(FILES data/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
  RENAME kestrafin)

# The uinput device for the console user, and its module loaded at boot.
install(FILES data/kestrafin-uinput.conf DESTINATION lib/modules-load.d RENAME kestrafin.conf)
# Debian 12's udev takes packaged rules from /lib/udev/rules.d (the udevdir of its
# udev.pc, and where lintian checks them). Under a prefix other than /usr, as in
# `--prefix ~/.local`, the rule stays inside the prefix.
install(CODE "
  string(REGEX REPLACE \"/usr/?$\" \"\" _kestrafin_udev_root \"\${CMAKE_INSTALL_PREFIX}\")
  file(INSTALL \"${PROJECT_SOURCE_DIR}/data/60-kestrafin-uinput.rules\"
    DESTINATION \"\${_kestrafin_udev_root}/lib/udev/rules.d\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrafin)
set(CPACK_PACKAGE_CONTACT "Orrendal <kestrafin@orrendal.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use a serial game pad as a keyboard")
set(CPACK_PACKAGE_DESCRIPTION
  "Kestrafin makes an eight-button game pad on a serial line act as a keyboard.
Every sample the pad sends is shown on a picture of the pad and typed as the
keys A, B, S, T, U, D, L and R into the window that has the focus.

It works with home-built pads on USB-serial adapters and microcontroller
boards, uses no CPU while the pad is idle, and releases every key it holds
when the cable is pulled or the program ends.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://orrendal.org/kestrafin)
# Runtime dependencies come from the binary's libraries, not from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window on Wayland; without it Qt falls back to X11 with a warning at every start.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, qt6-wayland")
# Loads uinput and applies the udev rule at install time.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/data/debian/postinst)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_STRIP_FILES ON)
# Directories CPack creates itself would otherwise follow the builder's umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
include(CPack)
