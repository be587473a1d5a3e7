# SPDX-License-Identifier: MIT
# What `cmake --install` puts where, and the Debian package CPack makes of it. Included
# by the top level once the kestrafin executable exists.

include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/Icons.cmake)

install(TARGETS kestrafin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/org.orrendal.Kestrafin.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/org.orrendal.Kestrafin.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size IN LISTS KESTRAFIN_ICON_SIZES)
  install(FILES ${KESTRAFIN_ICON_DIR}/kestrafin-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrafin.png)
endforeach()
install(FILES ${KESTRAFIN_ICON_SVG} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/kestrafin.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrafin)
set(CPACK_PACKAGE_CONTACT "Orrendal <kestrafin@orrendal.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Use a serial game pad as a keyboard")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Runtime dependencies come from the binary's libraries, not from a hand-kept list.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
set(CPACK_STRIP_FILES ON)
include(CPack)
