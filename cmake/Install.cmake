# SPDX-License-Identifier: MIT
# What `cmake --install` puts where. The Debian package (debian/) is made of the same
# install, and debhelper then compresses, strips and lists it the way Debian does.
# Included by the top level once the kestrafin executable exists.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Icons.cmake)

set(_kestrafin_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/kestrafin)

install(TARGETS kestrafin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/org.orrendal.Kestrafin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.orrendal.Kestrafin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KESTRAFIN_ICON_SIZES)
  install(FILES ${KESTRAFIN_ICON_DIR}/kestrafin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrafin.png)
endforeach()
install(FILES ${KESTRAFIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/kestrafin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES debian/copyright debian/changelog DESTINATION ${_kestrafin_doc_dir})

# The uinput device for the console user, and its module loaded at boot.
install(FILES data/kestrafin-uinput.conf DESTINATION lib/modules-load.d RENAME kestrafin.conf)
# udev reads packaged rules only from its own directory, which udev.pc names (/lib/udev
# on Debian 12, /usr/lib/udev once /usr is merged). Under a prefix other than /usr, as in
# `--prefix ~/.local`, the rule stays inside the prefix.
pkg_get_variable(KESTRAFIN_UDEV_DIR udev udevdir)
if(NOT KESTRAFIN_UDEV_DIR)
  set(KESTRAFIN_UDEV_DIR /lib/udev)
  message(STATUS "udev.pc not found: a /usr install puts the udev rule in ${KESTRAFIN_UDEV_DIR}/rules.d")
endif()
install(CODE "
  if(CMAKE_INSTALL_PREFIX MATCHES \"^/usr/?$\")
    set(_kestrafin_rules_dir \"${KESTRAFIN_UDEV_DIR}/rules.d\")
  else()
    set(_kestrafin_rules_dir \"\${CMAKE_INSTALL_PREFIX}/lib/udev/rules.d\")
  endif()
  file(INSTALL \"${PROJECT_SOURCE_DIR}/data/60-kestrafin-uinput.rules\"
    DESTINATION \"\${_kestrafin_rules_dir}\"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
