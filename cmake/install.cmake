# Install rules: `make install` (cmake --install) lays the program out as a
# Debian package does. Every destination is relative to the prefix, so
# `cmake --install --prefix P` and DESTDIR both move the whole tree.
# The reverse-DNS name of the desktop entry, the metainfo and the icons: the
# project's home, github.com/quorvane98.
set(QUORVANE_APP_ID io.github.quorvane98.quorvane98)

install(TARGETS quorvane98 RUNTIME DESTINATION ${QUORVANE_INSTALL_GAMESDIR})
install(TARGETS s3mtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quorvane98-curses quorvane98-recorder quorvane98-window LIBRARY DESTINATION ${QUORVANE_MODULE_DIR})

install(FILES ${CMAKE_SOURCE_DIR}/docs/man/quorvane98.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/docs/man/s3mtool.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

install(FILES ${CMAKE_SOURCE_DIR}/dist/${QUORVANE_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/dist/${QUORVANE_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
foreach(size ${QUORVANE_ICON_SIZES})
  install(FILES ${QUORVANE_ICON_DIR}/${size}x${size}/apps/quorvane98.png
          RENAME ${QUORVANE_APP_ID}.png
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
